// zephmat batch and what comes from outside: folder and archive names that
// look like GNU parallel's replacement strings stay names, names that
// cannot be carried fail alone, a failed archive's message is zephmat's
// own line, and usage errors are zephmat's messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "QORTestHostEnvironment.h"
#include "QORTestSupport.h"
#include "ZephmatArchives.h"
#include "ZephmatBatchRun.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Every file and folder under root, relative to it.
std::set<std::string> Tree(const std::string& root) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    names.insert(fs::relative(entry.path(), root).string());
  return names;
}

struct OutName {
  std::string name;  // the test's name
  std::string out;   // the folder given to --out
};
void PrintTo(const OutName& value, std::ostream* out) { *out << value.name; }

class BatchOutsideTextTest : public ::testing::TestWithParam<OutName>, protected qortest::HostEnvironment {};

// Archive names that parallel would expand, in a folder whose name it
// would expand too: each stays the name it is, no Perl runs, and nothing
// is written outside the folder named.
TEST_P(BatchOutsideTextTest, NamesAreNeverTemplates) {
  const std::vector<std::string> names = {"{}.zeph", "{.}.zeph", "{#}.zeph", "x{= qx(touch CANARY) =}.zeph",
                                          "-dash $(touch CANARY).zeph"};
  const std::string in = dir.file("case/in");
  fs::create_directories(in);
  for (const std::string& name : names) qortest::WriteZip(in + "/" + name, qortest::BasicArchive("[0.5,0.5,0.5]"));
  const std::string out = dir.file("case/" + GetParam().out);

  const qortest::Run run = qortest::Zephmat({"batch", in, "--out", out, "--jobs", "2"}, dir.file("err"));
  EXPECT_EQ(run.exitCode, 0) << run.out;

  std::set<std::string> outside;
  for (const std::string& name : Tree(dir.file("case")))
    if (name.rfind("in", 0) != 0 && name.rfind(GetParam().out, 0) != 0) outside.insert(name);
  EXPECT_TRUE(outside.empty()) << "written outside the folders: " << *outside.begin();
  for (const std::string& name : Tree(dir.path())) EXPECT_NE(fs::path(name).filename(), "CANARY") << name;
  EXPECT_FALSE(qortest::FileExists("CANARY"));

  const auto lines = qortest::BatchSummary(out);
  ASSERT_EQ(lines.size(), names.size());
  std::set<std::string> paths;
  for (const json& line : lines) {
    EXPECT_EQ(line["exit_code"], 0) << line.dump();
    paths.insert(line["path"].get<std::string>());
    // The report lies in OUT and names its own archive.
    const std::string report = line["report"];
    EXPECT_EQ(report.rfind(out + "/reports/", 0), 0u) << report;
    EXPECT_EQ(qortest::ReportArchive(report), line["path"]);
  }
  for (const std::string& name : names) EXPECT_TRUE(paths.count(in + "/" + name)) << name;
}

INSTANTIATE_TEST_SUITE_P(OutFolders, BatchOutsideTextTest,
                         ::testing::Values(OutName{"PerlExpression", "out{= qx(touch CANARY) =}"},
                                           OutName{"WholeArgument", "o{}"}, OutName{"NoExtension", "o{.}"},
                                           OutName{"SequenceNumber", "o{#}"}, OutName{"FirstColumn", "o{1}"},
                                           OutName{"ShellSubstitution", "o$(touch CANARY)"}),
                         [](const auto& info) { return info.param.name; });

class BatchNamesTest : public ::testing::Test, protected qortest::HostEnvironment {};

// A name that is not UTF-8 and one with a line feed fail, each with its
// reason and the first in its escaped form; the others run.
TEST_F(BatchNamesTest, NamesThatCannotBeCarriedFailAlone) {
  const std::string in = dir.file("in");
  fs::create_directories(in);
  const std::string notUtf8 = in + "/latin1 \xE9t\xE9.zeph";
  const std::string lineFeed = in + "/two\nlines.zeph";
  for (const std::string& path : {in + "/a.zeph", notUtf8, lineFeed, in + "/z.zeph"})
    qortest::WriteZip(path, qortest::BasicArchive("[0.5,0.5,0.5]"));
  const std::string out = dir.file("out");

  const qortest::Run run = qortest::Zephmat({"batch", in, "--out", out}, dir.file("err"));
  EXPECT_EQ(run.exitCode, 1) << run.out;
  EXPECT_NE(run.out.find("archives: 4, imported: 2, failed: 2"), std::string::npos) << qortest::Printable(run.out);

  const auto lines = qortest::BatchSummary(out);
  ASSERT_EQ(lines.size(), 4u);
  // In name order: "a", "latin1 ...", "two\nlines", "z".
  EXPECT_EQ(lines[0]["exit_code"], 0);
  EXPECT_EQ(lines[3]["exit_code"], 0);
  const json& latin = lines[1];
  EXPECT_EQ(latin["path"], in + "/latin1 \\xE9t\\xE9.zeph");
  EXPECT_EQ(latin["path_escaped"], true);
  EXPECT_EQ(latin["exit_code"], 1);
  EXPECT_NE(latin["message"].get<std::string>().find("not UTF-8"), std::string::npos) << latin.dump();
  const json& twoLines = lines[2];
  EXPECT_EQ(twoLines["path"], lineFeed);
  EXPECT_FALSE(twoLines.contains("path_escaped"));
  EXPECT_EQ(twoLines["exit_code"], 1);
  EXPECT_NE(twoLines["message"].get<std::string>().find("line feed"), std::string::npos) << twoLines.dump();
}

// Trace lines come before the reason on standard error; the message is
// still zephmat's own line, naming the archive.
TEST_F(BatchNamesTest, MessageIsZephmatsOwnLine) {
  const std::string in = dir.file("in");
  fs::create_directories(in);
  qortest::WriteFile(in + "/not-a-zip.zeph", std::string("not a zip archive at all"));
  qortest::WriteZip(in + "/cut-short.zeph", qortest::BasicArchive("[0.5,0.5,0.5]"));
  fs::resize_file(in + "/cut-short.zeph", 40);
  qortest::ScopedEnv trace{"QOR_TRACE", "QORRmaImport:9"};

  const std::string out = dir.file("out");
  EXPECT_EQ(qortest::Zephmat({"batch", in, "--out", out}).exitCode, 1);
  const auto lines = qortest::BatchSummary(out);
  ASSERT_EQ(lines.size(), 2u);
  for (const json& line : lines) {
    const std::string message = line["message"];
    EXPECT_EQ(message.rfind("zephmat: ", 0), 0u) << message;
    EXPECT_NE(message.find(line["path"].get<std::string>()), std::string::npos) << message;
  }
  // The trace itself is in the job's log.
  std::ifstream log(out + "/logs/1.err");
  std::string first;
  std::getline(log, first);
  EXPECT_EQ(first.rfind("zephmat: ", 0), std::string::npos) << "the trace was expected first: " << first;
}

struct UsageCase {
  std::string name;
  std::vector<std::string> arguments;
  std::string message;  // the first line of standard error
};
void PrintTo(const UsageCase& value, std::ostream* out) { *out << value.name; }

class ZephmatUsageTest : public ::testing::TestWithParam<UsageCase>, protected qortest::HostEnvironment {};

TEST_P(ZephmatUsageTest, ErrorsAreZephmatMessages) {
  const qortest::Run run = qortest::Zephmat(GetParam().arguments, dir.file("err"));
  EXPECT_EQ(run.exitCode, 2);
  std::ifstream err(dir.file("err"));
  std::string first, second;
  std::getline(err, first);
  std::getline(err, second);
  EXPECT_EQ(first, GetParam().message);
  EXPECT_EQ(second.rfind("Run 'zephmat", 0), 0u) << second;
}

INSTANTIATE_TEST_SUITE_P(
    Usage, ZephmatUsageTest,
    ::testing::Values(
        UsageCase{"JobsZero", {"batch", "in", "--out", "o", "--jobs", "0"},
                  "zephmat: --jobs: \"0\" is not a whole number from 1 to 4096"},
        UsageCase{"JobsNegative", {"batch", "in", "--out", "o", "--jobs", "-1"},
                  "zephmat: --jobs: \"-1\" is not a whole number from 1 to 4096"},
        UsageCase{"JobsWord", {"batch", "in", "--out", "o", "--jobs", "abc"},
                  "zephmat: --jobs: \"abc\" is not a whole number from 1 to 4096"},
        UsageCase{"JobsTooMany", {"batch", "in", "--out", "o", "--jobs", "99999"},
                  "zephmat: --jobs: \"99999\" is not a whole number from 1 to 4096"},
        UsageCase{"BatchWithoutOut", {"batch", "in"}, "zephmat: --out is required"},
        UsageCase{"TransferWithoutLogins", {"batch", "in", "--out", "o", "--transfer"},
                  "zephmat: --transfer requires --sshloginfile"},
        UsageCase{"ImportUnknownOption", {"--bogus", "a.zeph"},
                  "zephmat: The following argument was not expected: --bogus"},
        UsageCase{"ExportWithoutGltf", {"export", "a.zeph"}, "zephmat: --gltf is required"},
        UsageCase{"JobWithoutFiles", {"job", "a.zeph"}, "zephmat: REPORT is required"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
