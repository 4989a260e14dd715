// zephmat on small hostile archives, each aimed at one resource: a huge
// XML entry, a list of 400,000 items, a shader of 45,000 parameters asked
// for 90,000 names, 16 materials reflecting one large image. Under a 1 GiB address-space limit each run ends with
// exit 0, 1 or 3; none aborts or runs past its guard.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "QORTestSupport.h"

namespace {

using qortest::TextEntry;
using Entries = std::vector<QORZephArchive::Entry>;

std::string Feature(const std::string& properties) {
  return "<Domain><F Alias=\"RenderingFeature\">" + properties + "</F></Domain>";
}

std::string Property(const std::string& name, const std::string& value) {
  return "<P Name=\"" + name + "\" Value=\"" + value + "\"/>";
}

// The caller supplies D.zeph, the domain that the single reference points to; the face in
// Product.xml makes that material one the product uses.
Entries WithProductAndReference(Entries entries) {
  entries.push_back(TextEntry("QORMaterialRef.zeph",
                              "<Refs><QORMaterialRef><QORMatReference id=\"1\"/>"
                              "<MaterialDomain associatedFile=\"urn:a:D.zeph\"/></QORMaterialRef></Refs>"));
  entries.push_back(TextEntry("Product.xml", "<P><Face><MaterialId id=\"urn:a:QORMaterialRef.zeph#1\"/></Face></P>"));
  return entries;
}

// 64 MiB of empty elements, about 70 KB once deflated.
Entries HugeXmlEntry() {
  // The loop adds four bytes at a time, which makes about 16.8 million elements. The entry is well
  // formed, so it is its size that strains the reader and not a syntax error.
  std::string text = "<r>";
  text.reserve(64u << 20);
  while (text.size() < (64u << 20)) text += "<a/>";
  return WithProductAndReference({TextEntry("D.zeph", Feature("")), TextEntry("Huge.xml", text + "</r>")});
}

// The comma goes before each item but the first: a count of 3 with item 1 gives [1,1,1], and a
// count of 0 gives [].
std::string RepeatedList(int count, const std::string& item) {
  std::string list = "[";
  for (int i = 0; i < count; ++i) list += (i ? "," : "") + item;
  return list + "]";
}

Entries LongList() {
  // Both lists have the same length, and every name is the same p. The names take about 1.6 MB of
  // text and the values 0.8 MB. The shader link has no target, as this archive holds no
  // QORRepImage.zeph.
  return WithProductAndReference({TextEntry(
      "D.zeph", Feature(Property("ISLShaderFloatName", RepeatedList(400000, "'p'")) +
                        Property("ISLShaderFloatValue", RepeatedList(400000, "1")) +
                        Property("ExternalShaderFileLink", "urn:a:QORRepImage.zeph#5")))});
}

Entries ManyUniforms() {
  std::string source;
  std::string names = "[";
  std::string values = "[";
  // The source declares p0 to p44999.
  for (int i = 0; i < 45000; ++i) source += "uniform float p" + std::to_string(i) + ";\n";
  // The names run from p0 to p89999, so the second half match no uniform in the source. Names and
  // values are built together to keep the two lists equally long.
  for (int i = 0; i < 90000; ++i) {
    names += (i ? ",'p" : "'p") + std::to_string(i) + "'";
    values += i ? ",1" : "1";
  }
  return WithProductAndReference(
      {TextEntry("D.zeph", Feature(Property("ExternalShaderFileLink", "urn:a:QORRepImage.zeph#5") +
                                   Property("ISLShaderFloatName", names + "]") +
                                   Property("ISLShaderFloatValue", values + "]"))),
       TextEntry("QORRepImage.zeph",
                 "<R><QORRepImage><QORRepresentationImage id=\"5\" associatedFile=\"urn:a:s.glsl\"/></QORRepImage></R>"),
       TextEntry("s.glsl", source)});
}

// 16 materials reflecting one 4096 x 4096 image, each with a reflectivity
// of its own (so each would hold 64 MiB of pixels of its own, 1 GiB in
// all): a few KB zipped.
Entries ManyMaterialsReflectingOneLargeImage() {
  constexpr int kSide = 4096;
  constexpr int kMaterials = 16;
  // WithProductAndReference writes a single reference, so this archive builds its own reference
  // list and product, with one face for each material.
  Entries entries;
  std::string references = "<Refs>";
  std::string product = "<P>";
  for (int i = 1; i <= kMaterials; ++i) {
    const std::string n = std::to_string(i);
    references += "<QORMaterialRef><QORMatReference id=\"" + n + "\"/><MaterialDomain associatedFile=\"urn:a:D" + n +
                  ".zeph\"/></QORMaterialRef>";
    product += "<Face><MaterialId id=\"urn:a:QORMaterialRef.zeph#" + n + "\"/></Face>";
    // The reflectivity runs from 0.010000 to 0.160000, a different value for each material, while
    // all of them name the same image 7.
    entries.push_back(TextEntry(
        "D" + n + ".zeph",
        Feature(Property("AmbientCoef", "0.1") + Property("AmbientColor", "[0.1,0.2,0.3]") +
                Property("DiffuseCoef", "0.5") + Property("DiffuseColor", "[0.4,0.5,0.6]") +
                Property("SpecularCoef", "0.5") + Property("SpecularColor", "[1,1,1]") +
                Property("SpecularExponent", "1") + Property("Transparency", "0") +
                Property("Reflectivity", std::to_string(i / 100.0)) +
                Property("ReflectionImage", "urn:a:QORRepImage.zeph#7"))));
  }
  entries.push_back(TextEntry("QORMaterialRef.zeph", references + "</Refs>"));
  entries.push_back(TextEntry("Product.xml", product + "</P>"));
  entries.push_back(TextEntry(
      "QORRepImage.zeph",
      "<R><QORRepImage><QORRepresentationImage id=\"7\" associatedFile=\"urn:a:big.png\"/></QORRepImage></R>"));
  // The buffer must hold width times height times 4 bytes, here 67,108,864. Equal bytes throughout
  // are what let the image deflate to so little.
  entries.push_back(qortest::BinaryEntry(
      "big.png", qortest::EncodePNG(kSide, kSide, 4, qortest::Bytes(static_cast<size_t>(kSide) * kSide * 4, 0))));
  return entries;
}

// The entries are held as a function, so an archive is built when its test runs and not when the
// tests are registered; otherwise listing the tests would already build the large ones.
struct HostileCase {
  const char* name;
  std::function<Entries()> entries;
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

class HostileArchive : public ::testing::TestWithParam<HostileCase> {};

// Runs zephmat as a separate process, so that a crash or exhausted memory there ends the child and
// not the test program, and judges it by its exit code alone.
TEST_P(HostileArchive, EndsWithAnExitCodeUnderAGibibyte) {
  qortest::TempDir dir;
  const std::string archive = qortest::WriteZip(dir.file("hostile.zeph"), GetParam().entries());
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  const std::string limit;  // a sanitizer reserves more address space than any limit
#else
  // The shell counts in KiB: 1048576 KiB is 1 GiB. The limit holds for the shell that std::system
  // starts and what it launches, not for the test, which builds the archive beforehand without it.
  const std::string limit = "ulimit -v 1048576; ";
#endif
  // The guard only ends a run that hangs; it measures nothing.
  const std::string command = limit + "QOR_SHADER_MODE=1 QORTemp='" + dir.path() + "' QOR_SETTINGS_DIR='" +
                              dir.path() + "' timeout 120 '" + ZEPHMAT_FILE + "' '" + archive + "' >/dev/null 2>&1";
  // This is a wait status, not an exit code, so it has to be taken apart: WEXITSTATUS has a
  // meaning only once WIFEXITED holds, hence the ASSERT before it.
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  const int code = WEXITSTATUS(status);
  // A run stopped by the guard gives 124, and an abort reported through the shell gives 134; both
  // fail here.
  EXPECT_TRUE(code == 0 || code == 1 || code == 3) << "exit " << code;
}

std::string CaseName(const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; }

// CaseName turns each name into part of the test's name, so a new case needs a unique one without
// spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(SmallArchives, HostileArchive,
                         ::testing::Values(HostileCase{"HugeXmlEntry", HugeXmlEntry}, HostileCase{"LongList", LongList},
                                           HostileCase{"ManyUniforms", ManyUniforms},
                                           HostileCase{"ManyMaterialsReflectingOneLargeImage",
                                                       ManyMaterialsReflectingOneLargeImage}),
                         CaseName);

}  // namespace
