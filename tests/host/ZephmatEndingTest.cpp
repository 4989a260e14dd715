// zephmat where writing fails or a signal ends it: under a file size limit
// the files that do not fit are reported as failures and leave nothing
// behind, and SIGTERM, SIGINT and SIGHUP end a run with 128 + the signal's
// number and no private folder left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "QORTestHostEnvironment.h"
#include "QORTestSupport.h"
#include "ZephmatChild.h"

using nlohmann::json;
using qortest::TextEntry;
namespace fs = std::filesystem;

namespace {

using Entries = std::vector<QORZephArchive::Entry>;

const char* const kProperties =
    "<P Name=\"AmbientCoef\" Value=\"0.1\"/><P Name=\"AmbientColor\" Value=\"[0.1,0.2,0.3]\"/>"
    "<P Name=\"DiffuseCoef\" Value=\"0.5\"/><P Name=\"DiffuseColor\" Value=\"[0.4,0.5,0.6]\"/>"
    "<P Name=\"SpecularCoef\" Value=\"0.5\"/><P Name=\"SpecularColor\" Value=\"[1,1,1]\"/>"
    "<P Name=\"SpecularExponent\" Value=\"1\"/><P Name=\"Transparency\" Value=\"0\"/>"
    "<P Name=\"Reflectivity\" Value=\"0.1\"/>";

// Pixels that do not compress: a PNG of them is about as large as they are.
qortest::Bytes NoisePng(int side) {
  qortest::Bytes pixels(static_cast<size_t>(side * side * 3));
  unsigned state = 12345;
  for (auto& byte : pixels) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<unsigned char>(state >> 16);
  }
  return qortest::EncodePNG(side, side, 3, pixels);
}

// One textured material per image, reference n + 1 using image 7 + n, and
// an element for each; then brokenEntries entries that are not well-formed
// XML, each of which zephmat names on standard error once its report is
// written.
Entries Textured(const std::vector<std::pair<std::string, qortest::Bytes>>& images, int brokenEntries = 0) {
  std::string references = "<Refs>", list = "<R><QORRepImage>", product = "<Product>";
  Entries entries;
  for (size_t n = 0; n < images.size(); ++n) {
    const std::string reference = std::to_string(n + 1), image = std::to_string(7 + n), domain = "D" + reference + ".zeph";
    references += "<QORMaterialRef><QORMatReference id=\"" + reference + "\"/><MaterialDomain associatedFile=\"urn:a:" +
                  domain + "\"/></QORMaterialRef>";
    list += "<QORRepresentationImage id=\"" + image + "\" associatedFile=\"urn:a:" + images[n].first + "\"/>";
    product += "<Face><MaterialId id=\"urn:a:QORMaterialRef.zeph#" + reference + "\"/></Face>";
    entries.push_back(TextEntry(domain, std::string("<Domain><F Alias=\"RenderingFeature\">") + kProperties +
                                            "<P Name=\"TextureImage\" Value=\"urn:a:QORRepImage.zeph#" + image +
                                            "\"/><P Name=\"WrappingModeU\" Value=\"1\"/><P Name=\"WrappingModeV\" Value=\"1\"/>"
                                            "</F></Domain>"));
    entries.push_back(qortest::BinaryEntry(images[n].first, images[n].second));
  }
  entries.push_back(TextEntry("QORMaterialRef.zeph", references + "</Refs>"));
  entries.push_back(TextEntry("QORRepImage.zeph", list + "</QORRepImage></R>"));
  entries.push_back(TextEntry("Product.xml", product + "</Product>"));
  for (int n = 0; n < brokenEntries; ++n)
    entries.push_back(TextEntry("broken-" + std::to_string(n) + ".xml", "<a><b></a>"));
  return entries;
}

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) names.insert(entry.path().filename().string());
  return names;
}

class ZephmatEnding : public ::testing::Test, protected qortest::HostEnvironment {};

// An image that does not fit under the limit is no extracted file: its
// material fails with the reason, the file is not left part-written, and
// the others are imported.
TEST_F(ZephmatEnding, FileSizeLimitFailsTheFilesThatDoNotFit) {
  const std::string archive = qortest::WriteZip(
      dir.file("a.zeph"), Textured({{"a.png", NoisePng(2)}, {"big.png", NoisePng(64)}, {"c.png", NoisePng(2)}}));
  const std::string out = dir.file("out");
  const qortest::HostRun run = qortest::ZephmatUnderFileSizeLimit({archive, "--extract-dir", out, "--json", "-"}, 4096);
  ASSERT_EQ(run.exitCode, 0) << "1000 + n: ended by signal n\n" << run.err;
  const json report = json::parse(run.out, nullptr, false);
  ASSERT_TRUE(report.is_object()) << run.out;
  EXPECT_EQ(report["extracted"], json({out + "/a.png", out + "/c.png"}));
  EXPECT_EQ(Names(out), (std::set<std::string>{"a.png", "c.png"}));

  const json& elements = report["elements"];
  ASSERT_EQ(elements.size(), 3u);
  EXPECT_FALSE(elements[0]["material"].is_null());
  EXPECT_TRUE(elements[1]["material"].is_null());
  EXPECT_FALSE(elements[2]["material"].is_null());
  std::set<std::string> rules;
  std::string cause;
  for (const json& reason : elements[1]["reasons"]) {
    rules.insert(reason["rule"].get<std::string>());
    if (reason["rule"] == "file-write") {
      cause = reason.value("cause", "");
      EXPECT_EQ(reason.value("subject", ""), out + "/big.png");
    }
  }
  EXPECT_TRUE(rules.count("file-write") && rules.count("extraction-refused")) << elements[1].dump();
  EXPECT_EQ(cause, std::strerror(EFBIG));
}

// Export writes its import's report and then its own files under the
// same limit: a failure with its reason, never the end of the process by
// SIGXFSZ. The report fits under the larger limit, the sphere's glTF
// binary does not.
TEST_F(ZephmatEnding, FileSizeLimitFailsTheExportWithAReason) {
  const std::string archive = qortest::WriteZip(dir.file("a.zeph"), Textured({{"tex.png", NoisePng(2)}}));
  for (const rlim_t limit : {rlim_t{512}, rlim_t{16384}}) {
    const qortest::HostRun run =
        qortest::ZephmatUnderFileSizeLimit({"export", archive, "--gltf", dir.file("o.glb")}, limit);
    EXPECT_EQ(run.exitCode, 1) << limit << " bytes; 1000 + n: ended by signal n\n" << run.err;
    EXPECT_NE(run.err.find(std::strerror(EFBIG)), std::string::npos) << limit << " bytes\n" << run.err;
    EXPECT_FALSE(fs::exists(dir.file("o.glb"))) << limit << " bytes";
  }
}

// The report written to a file under the limit: a failure with its
// reason, and no report cut short left at the name.
TEST_F(ZephmatEnding, FileSizeLimitLeavesNoReportCutShort) {
  const std::string archive = qortest::WriteZip(dir.file("a.zeph"), Textured({{"tex.png", NoisePng(2)}}));
  const qortest::HostRun run = qortest::ZephmatUnderFileSizeLimit({archive, "--json", dir.file("r.json")}, 512);
  EXPECT_EQ(run.exitCode, 1) << "1000 + n: ended by signal n\n" << run.err;
  EXPECT_NE(run.err.find(std::strerror(EFBIG)), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir.file("r.json")));
}

struct SignalCase {
  const char* name;
  std::vector<std::string> command;  // the words before the archive
  std::vector<std::string> after;    // the words after it; "@" is the test's folder
  int signal;
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class ZephmatSignal : public ZephmatEnding, public ::testing::WithParamInterface<SignalCase> {};

// The run is caught where it cannot go on by itself: its report is made,
// its extracted files are in its private folder, and it writes the names
// of the broken entries to a pipe of one page that nobody reads.
TEST_P(ZephmatSignal, EndsTheRunAndRemovesThePrivateFolder) {
  const SignalCase& c = GetParam();
  const std::string temp = dir.file("tmp");
  ASSERT_EQ(::mkdir(temp.c_str(), 0700), 0);
  const qortest::ScopedEnv tmpdir("TMPDIR", temp.c_str());
  std::vector<std::string> arguments = c.command;
  arguments.push_back(qortest::WriteZip(dir.file("a.zeph"), Textured({{"tex.png", NoisePng(2)}}, 400)));
  for (std::string word : c.after) {
    if (word[0] == '@') word.replace(0, 1, dir.file("out"));
    arguments.push_back(word);
  }

  int err[2];
  ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
  ::fcntl(err[0], F_SETPIPE_SZ, 4096);
  const pid_t child = qortest::StartZephmat(arguments, {RLIM_INFINITY, -1, err[1]});
  ::close(err[1]);
  ASSERT_GT(child, 0);
  pollfd ready{err[0], POLLIN, 0};
  const int polled = ::poll(&ready, 1, 120000);  // a bound against a hang, not a wait for time to pass
  if (polled <= 0) ::kill(child, SIGKILL);
  ASSERT_GT(polled, 0) << "zephmat wrote nothing to its standard error";

  const std::set<std::string> folders = Names(temp);
  ASSERT_EQ(folders.size(), 1u);
  const std::string folder = temp + "/" + *folders.begin();
  EXPECT_FALSE(Names(folder).empty()) << "the private folder holds the run's files";

  ASSERT_EQ(::kill(child, c.signal), 0);
  EXPECT_EQ(qortest::WaitForZephmat(child), 128 + c.signal);
  ::close(err[0]);
  EXPECT_TRUE(Names(temp).empty()) << folder << " is left";
}

INSTANTIATE_TEST_SUITE_P(
    Signals, ZephmatSignal,
    testing::Values(SignalCase{"ImportTerm", {}, {}, SIGTERM}, SignalCase{"ImportInterrupt", {}, {}, SIGINT},
                    SignalCase{"ImportHangUp", {}, {}, SIGHUP},
                    SignalCase{"ExportTerm", {"export"}, {"--gltf", "@.glb"}, SIGTERM},
                    SignalCase{"PreviewInterrupt", {"preview"}, {"--out", "@"}, SIGINT}),
    [](const testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

}  // namespace
