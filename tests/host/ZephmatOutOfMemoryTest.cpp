// zephmat under address-space limits on a small archive whose materials
// reflect one large image: whatever runs out, the host either completes or
// exits 1 with "out of memory" and what it was doing; it never aborts.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "QORTestSupport.h"

namespace {

using qortest::TextEntry;

// 8192 x 8192 transparent black pixels: 256 MiB decoded, a few KB once
// zipped.
qortest::Bytes LargeBlackPNG() {
  constexpr int kSide = 8192;
  return qortest::EncodePNG(kSide, kSide, 4, qortest::Bytes(static_cast<size_t>(kSide) * kSide * 4, 0));
}

// Each reflectivity is written into the alpha of the material's own copy of
// the image.
std::string ReflectingFeature(const std::string& reflectivity) {
  return "<Domain><F Alias=\"RenderingFeature\">"
         "<P Name=\"AmbientCoef\" Value=\"0.1\"/><P Name=\"AmbientColor\" Value=\"[0.1,0.2,0.3]\"/>"
         "<P Name=\"DiffuseCoef\" Value=\"0.5\"/><P Name=\"DiffuseColor\" Value=\"[0.4,0.5,0.6]\"/>"
         "<P Name=\"SpecularCoef\" Value=\"0.5\"/><P Name=\"SpecularColor\" Value=\"[1,1,1]\"/>"
         "<P Name=\"SpecularExponent\" Value=\"1\"/><P Name=\"Transparency\" Value=\"0\"/>"
         "<P Name=\"Reflectivity\" Value=\"" +
         reflectivity +
         "\"/>"
         "<P Name=\"ReflectionImage\" Value=\"urn:a:QORRepImage.zeph#7\"/></F></Domain>";
}

TEST(ZephmatOutOfMemory, CompletesOrSaysWhereItRanOut) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer reserves more address space than the limit";
#else
  // Four materials reflecting the same image, each in a face of its own.
  std::string references = "<Refs>";
  std::string product = "<P>";
  std::vector<QORZephArchive::Entry> entries;
  for (int i = 1; i <= 4; ++i) {
    const std::string n = std::to_string(i);
    references += "<QORMaterialRef><QORMatReference id=\"" + n + "\"/><MaterialDomain associatedFile=\"urn:a:D" + n +
                  ".zeph\"/></QORMaterialRef>";
    product += "<Face><MaterialId id=\"urn:a:QORMaterialRef.zeph#" + n + "\"/></Face>";
    entries.push_back(TextEntry("D" + n + ".zeph", ReflectingFeature("0." + n)));
  }
  entries.push_back(TextEntry("QORMaterialRef.zeph", references + "</Refs>"));
  entries.push_back(TextEntry("Product.xml", product + "</P>"));
  entries.push_back(TextEntry(
      "QORRepImage.zeph",
      "<R><QORRepImage><QORRepresentationImage id=\"7\" associatedFile=\"urn:a:big.png\"/></QORRepImage></R>"));
  entries.push_back(qortest::BinaryEntry("big.png", LargeBlackPNG()));
  qortest::TempDir dir;
  const std::string archive = qortest::WriteZip(dir.file("big.zeph"), entries);

  // From too little for the host and one image to more than it needs.
  for (const char* limit : {"300000", "700000", "1100000"}) {
    const std::string errors = dir.file("errors.txt");
    const std::string command = std::string("ulimit -v ") + limit + "; QORTemp='" + dir.path() + "' '" + ZEPHMAT_FILE +
                                "' '" + archive + "' >/dev/null 2>'" + errors + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "limit " << limit << " KB: status " << status;
    const qortest::Bytes bytes = qortest::ReadFile(errors);
    const std::string message(bytes.begin(), bytes.end());
    if (WEXITSTATUS(status) == 0) continue;
    EXPECT_EQ(WEXITSTATUS(status), 1) << "limit " << limit << " KB";
    EXPECT_EQ(message.rfind("zephmat: out of memory while ", 0), 0u) << "limit " << limit << " KB: " << message;
  }
#endif
}

}  // namespace
