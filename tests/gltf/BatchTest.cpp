// zephmat batch over 40 generated archives, two of them damaged and one
// missing, four at a time through GNU parallel: the summary, --resume, an
// interrupted run resumed, and parallel's local login.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "QORTestHostEnvironment.h"
#include "QORTestSupport.h"
#include "ZephmatArchives.h"
#include "ZephmatBatchRun.h"


using nlohmann::json;

namespace {

constexpr int ArchiveCount = 40;

class BatchTest : public ::testing::Test, protected qortest::HostEnvironment {
protected:
  qortest::ScopedEnv parallelOptions{"PARALLEL", nullptr};
  std::vector<std::string> archives;
  std::map<std::string, int> expectedExit;  // what zephmat alone answers for each

  // The name of archive i; 5's has a blank and a quote, which must reach
  // zephmat as they are.
  static std::string Name(int i) { return i == 5 ? "archive 5 'odd'.zeph" : "archive" + std::to_string(i) + ".zeph"; }

  // Archive 7 and 23 are damaged (not a zip, a zip cut short), 31 is missing.
  void SetUp() override {
    std::filesystem::create_directories(dir.file("in"));
    std::ofstream list(dir.file("list.txt"));
    for (int i = 1; i <= ArchiveCount; ++i) {
      const std::string path = dir.file("in/" + Name(i));
      if (i == 7) {
        qortest::WriteFile(path, std::string("not a zip archive at all"));
      } else if (i == 23) {
        qortest::WriteZip(path, qortest::BasicArchive("[0.5,0.5,0.5]"));
        std::filesystem::resize_file(path, 40);
      } else if (i != 31) {
        const double shade = i / static_cast<double>(ArchiveCount);
        qortest::WriteZip(path, qortest::BasicArchive("[" + std::to_string(shade) + ",0.2,0.3]", i % 3 == 0));
      }
      // Relative names are read from the list's folder.
      list << "in/" << Name(i) << "\n";
      archives.push_back(path);
    }
    for (int i : {1, 3, 5, 7, 23, 31}) {
      const std::string& path = archives[i - 1];
      expectedExit[path] = qortest::Zephmat({path, "--json", dir.file("direct.json")}).exitCode;
    }
    ASSERT_EQ(expectedExit[archives[0]], 0);
    ASSERT_EQ(expectedExit[archives[4]], 0);
    ASSERT_NE(expectedExit[archives[6]], 0);
    ASSERT_NE(expectedExit[archives[22]], 0);
    ASSERT_NE(expectedExit[archives[30]], 0);
  }

  qortest::Run Batch(const std::string& out, std::vector<std::string> more = {}) {
    std::vector<std::string> arguments = {"batch", dir.file("list.txt"), "--out", out, "--jobs", "4"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return qortest::Zephmat(arguments, dir.file("batch.err"));
  }

  static std::vector<json> Summary(const std::string& out) { return qortest::BatchSummary(out); }

  // The sequence numbers in parallel's job log, one per job run.
  static std::vector<int> JobLogSeqs(const std::string& out) {
    std::vector<int> seqs;
    std::ifstream in(out + "/joblog.tsv");
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line))
      if (!line.empty()) seqs.push_back(std::stoi(line.substr(0, line.find('\t'))));
    return seqs;
  }

  // Every archive once, in list order, with the exit code zephmat gives it
  // alone and, when imported, the counts of its report.
  void ExpectCompleteSummary(const std::string& out) {
    const auto lines = Summary(out);
    ASSERT_EQ(lines.size(), archives.size());
    for (size_t i = 0; i < lines.size(); ++i) {
      const json& line = lines[i];
      SCOPED_TRACE(archives[i]);
      EXPECT_EQ(line["path"], archives[i]);
      ASSERT_TRUE(line["exit_code"].is_number());
      if (expectedExit.count(archives[i])) {
        EXPECT_EQ(line["exit_code"], expectedExit[archives[i]]);
      }
      const bool bad = i + 1 == 7 || i + 1 == 23 || i + 1 == 31;
      EXPECT_EQ(line["exit_code"] != 0, bad);
      EXPECT_TRUE(line["time"].is_number());
      if (bad) {
        // zephmat's own message, naming the archive.
        ASSERT_TRUE(line["message"].is_string());
        EXPECT_NE(line["message"].get<std::string>().find(archives[i]), std::string::npos) << line["message"];
        continue;
      }
      EXPECT_FALSE(line.contains("message")) << line.dump();
      const bool shared = (i + 1) % 3 == 0;
      EXPECT_EQ(line["elements"], shared ? 2 : 1);
      EXPECT_EQ(line["materials"], 1);
      EXPECT_EQ(line["failures"], 0);
    }
  }
};

TEST_F(BatchTest, EveryArchiveOnceThenResumeRunsNothing) {
  const std::string out = dir.file("out");
  const qortest::Run first = Batch(out);
  EXPECT_EQ(first.exitCode, 1) << first.out;  // three archives failed
  EXPECT_NE(first.out.find("archives: 40, imported: 37, failed: 3"), std::string::npos) << first.out;
  // The failed archives by name, with zephmat's reason.
  for (int i : {7, 23, 31})
    EXPECT_NE(first.out.find("failed: " + archives[i - 1] + " (exit "), std::string::npos) << first.out;
  ExpectCompleteSummary(out);
  EXPECT_EQ(JobLogSeqs(out).size(), archives.size());

  const auto reportTime = std::filesystem::last_write_time(out + "/reports/1.json");
  const qortest::Run again = Batch(out, {"--resume"});
  EXPECT_EQ(again.exitCode, 1) << again.out;
  EXPECT_EQ(JobLogSeqs(out).size(), archives.size()) << "--resume ran a job again";
  EXPECT_EQ(std::filesystem::last_write_time(out + "/reports/1.json"), reportTime);
  ExpectCompleteSummary(out);
}

TEST_F(BatchTest, NewRunInTheSameFolderKeepsNoOldReport) {
  const std::string out = dir.file("out");
  ASSERT_EQ(Batch(out).exitCode, 1);
  // Archive 1 is damaged now: its old report must not count for it.
  qortest::WriteFile(archives[0], std::string("damaged since"));
  EXPECT_EQ(Batch(out).exitCode, 1);
  const auto lines = Summary(out);
  ASSERT_EQ(lines.size(), archives.size());
  EXPECT_NE(lines[0]["exit_code"], 0);
  EXPECT_FALSE(lines[0].contains("elements"));
  EXPECT_FALSE(qortest::FileExists(out + "/reports/1.json"));
}

struct Interruption {
  std::string name;
  int signal;
  bool toGroup;  // sent to zephmat's process group, as a terminal sends Ctrl-C
};
void PrintTo(const Interruption& value, std::ostream* out) { *out << value.name; }

class BatchInterruptTest : public BatchTest, public ::testing::WithParamInterface<Interruption> {};

TEST_P(BatchInterruptTest, InterruptedRunResumes) {
  const std::string out = dir.file("out");
  // Jobs started 50 ms apart, so that the run is still going when the
  // signal comes.
  qortest::ScopedEnv slow{"PARALLEL", "--delay 0.05"};
  const pid_t pid = qortest::StartZephmat({"batch", dir.file("list.txt"), "--out", out, "--jobs", "4"},
                                          dir.file("interrupted.out"), GetParam().toGroup);
  ASSERT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (JobLogSeqs(out).size() < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  kill(GetParam().toGroup ? -pid : pid, GetParam().signal);
  EXPECT_EQ(qortest::WaitFor(pid), 128 + GetParam().signal);

  const auto done = JobLogSeqs(out);
  ASSERT_GE(done.size(), 3u);
  ASSERT_LT(done.size(), archives.size()) << "the run finished before it was interrupted";
  // The running jobs were let finish: none was cut off by a signal.
  std::ifstream jobLog(out + "/joblog.tsv");
  std::string logLine;
  std::getline(jobLog, logLine);
  while (std::getline(jobLog, logLine)) {
    std::stringstream fields(logLine);
    std::string field;
    for (int i = 0; i < 8; ++i) std::getline(fields, field, '\t');
    EXPECT_EQ(field, "0") << logLine;
  }
  // The summary is written, the jobs that had started are in it, and the
  // output says how to go on.
  const auto lines = Summary(out);
  ASSERT_EQ(lines.size(), archives.size());
  const auto notRun = std::count_if(lines.begin(), lines.end(), [](const json& line) { return line["exit_code"].is_null(); });
  EXPECT_EQ(static_cast<size_t>(notRun), archives.size() - done.size());
  std::ifstream printed(dir.file("interrupted.out"));
  const std::string text((std::istreambuf_iterator<char>(printed)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("interrupted: " + std::to_string(notRun) + " not run; rerun with --resume"), std::string::npos)
      << text;

  qortest::ScopedEnv fast{"PARALLEL", nullptr};
  const qortest::Run resumed = Batch(out, {"--resume"});
  EXPECT_EQ(resumed.exitCode, 1) << resumed.out;
  // Each archive ran exactly once over the two runs.
  const auto runs = qortest::BatchJobsRun(out);
  EXPECT_EQ(runs.size(), archives.size());
  for (const auto& [job, count] : runs) EXPECT_EQ(count, 1) << "job " << job;
  ExpectCompleteSummary(out);
}

INSTANTIATE_TEST_SUITE_P(Signals, BatchInterruptTest,
                         ::testing::Values(Interruption{"TermToZephmat", SIGTERM, false},
                                           Interruption{"CtrlCToItsProcessGroup", SIGINT, true}),
                         [](const auto& info) { return info.param.name; });

TEST_F(BatchTest, LocalLoginThroughSshLoginFile) {
  // ":" is GNU parallel's name for this machine, reached without ssh.
  qortest::WriteFile(dir.file("logins"), std::string("2/:\n"));
  const std::string out = dir.file("out");
  const qortest::Run run = Batch(out, {"--sshloginfile", dir.file("logins")});
  EXPECT_EQ(run.exitCode, 1) << run.out;
  ExpectCompleteSummary(out);
}

TEST_F(BatchTest, FolderInputAndUnusableInput) {
  // A folder: its archives in name order; the missing one is not there.
  const std::string out = dir.file("out");
  const qortest::Run run = qortest::Zephmat({"batch", dir.file("in"), "--out", out, "--jobs", "4"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(Summary(out).size(), archives.size() - 1);

  EXPECT_EQ(qortest::Zephmat({"batch", dir.file("no-such-list"), "--out", out}).exitCode, 1);
  EXPECT_EQ(qortest::Zephmat({"batch", dir.file("list.txt")}).exitCode, 2);  // no --out
  EXPECT_EQ(qortest::Zephmat({"batch", dir.file("list.txt"), "--out", out, "--jobs", "0"}).exitCode, 2);
}

}  // namespace
