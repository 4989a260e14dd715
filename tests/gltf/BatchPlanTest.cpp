// zephmat batch --resume by archive: archives added, removed and changed
// between a run and its resumption each keep or get their own result; a
// plan that cannot be matched is refused; a killed batch leaves no GNU
// parallel behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "QORTestHostEnvironment.h"
#include "QORTestSupport.h"
#include "ZephmatArchives.h"
#include "ZephmatBatchRun.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// What an archive holds, told by its report: element 1 alone, or element 1
// and 2 sharing the material; or no zip at all.
enum class Content { One, Two, NotAZip };

class BatchPlanTest : public ::testing::Test, protected qortest::HostEnvironment {
protected:
  qortest::ScopedEnv parallelOptions{"PARALLEL", nullptr};
  std::map<std::string, Content> content;  // by path, what is there now
  std::vector<std::string> listed;

  void Write(const std::string& name, Content kind) {
    const std::string path = dir.file("in/" + name);
    fs::create_directories(dir.file("in"));
    if (kind == Content::NotAZip)
      qortest::WriteFile(path, std::string("not a zip archive"));
    else
      qortest::WriteZip(path, qortest::BasicArchive("[0.5,0.5,0.5]", kind == Content::Two));
    content[path] = kind;
  }

  void List(const std::vector<std::string>& names) {
    std::ofstream list(dir.file("list.txt"), std::ios::trunc);
    listed.clear();
    for (const std::string& name : names) {
      list << "in/" << name << "\n";
      listed.push_back(dir.file("in/" + name));
    }
  }

  qortest::Run Batch(std::vector<std::string> more = {}) {
    std::vector<std::string> arguments = {"batch", dir.file("list.txt"), "--out", dir.file("out"), "--jobs", "3"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return qortest::Zephmat(arguments, dir.file("batch.err"));
  }

  // One row per listed archive, in list order, each with the result of
  // what the archive holds now and, when imported, a report of its own.
  std::map<std::string, int> ExpectEveryRowItsOwn() {
    std::map<std::string, int> jobs;
    const auto lines = qortest::BatchSummary(dir.file("out"));
    EXPECT_EQ(lines.size(), listed.size());
    for (size_t i = 0; i < lines.size() && i < listed.size(); ++i) {
      const json& line = lines[i];
      SCOPED_TRACE(line.dump());
      EXPECT_EQ(line["path"], listed[i]);
      jobs[listed[i]] = line["job"].get<int>();
      const Content kind = content[listed[i]];
      if (kind == Content::NotAZip) {
        EXPECT_EQ(line["exit_code"], 1);
        EXPECT_FALSE(line.contains("report"));
        EXPECT_FALSE(qortest::FileExists(dir.file("out/reports/" + std::to_string(jobs[listed[i]]) + ".json")));
        continue;
      }
      EXPECT_EQ(line["exit_code"], 0);
      EXPECT_EQ(line["elements"], kind == Content::Two ? 2 : 1);
      EXPECT_EQ(qortest::ReportArchive(line["report"]), listed[i]);
    }
    return jobs;
  }
};

TEST_F(BatchPlanTest, ResumeAfterArchivesAddedRemovedAndChanged) {
  Write("b2.zeph", Content::One);
  Write("b3.zeph", Content::Two);
  Write("b4.zeph", Content::One);
  Write("b5.zeph", Content::NotAZip);
  Write("b6.zeph", Content::One);
  List({"b2.zeph", "b3.zeph", "b4.zeph", "b5.zeph", "b6.zeph"});
  ASSERT_EQ(Batch().exitCode, 1);
  const auto before = ExpectEveryRowItsOwn();
  const auto reportTime = fs::last_write_time(dir.file("out/reports/" + std::to_string(before.at(dir.file("in/b2.zeph"))) + ".json"));

  // Added at the front (a1, not a zip) and in the middle; b4 removed; b3
  // changed in content, b5 repaired, b6 changed in size only.
  Write("a1.zeph", Content::NotAZip);
  Write("b35.zeph", Content::Two);
  Write("b3.zeph", Content::One);
  Write("b5.zeph", Content::Two);
  Write("b6.zeph", Content::Two);
  fs::remove(dir.file("in/b4.zeph"));
  List({"a1.zeph", "b2.zeph", "b3.zeph", "b35.zeph", "b5.zeph", "b6.zeph"});
  const qortest::Run resumed = Batch({"--resume"});
  EXPECT_EQ(resumed.exitCode, 1) << resumed.out;  // a1 fails
  EXPECT_NE(resumed.out.find("archives: 6, imported: 5, failed: 1"), std::string::npos) << resumed.out;
  const auto after = ExpectEveryRowItsOwn();

  // b2 is unchanged: kept, not run again. Every other listed archive ran
  // under a job number never used before.
  EXPECT_EQ(after.at(dir.file("in/b2.zeph")), before.at(dir.file("in/b2.zeph")));
  EXPECT_EQ(fs::last_write_time(dir.file("out/reports/" + std::to_string(after.at(dir.file("in/b2.zeph"))) + ".json")),
            reportTime);
  for (const char* name : {"a1.zeph", "b3.zeph", "b35.zeph", "b5.zeph", "b6.zeph"})
    for (const auto& [path, job] : before) EXPECT_NE(after.at(dir.file(std::string("in/") + name)), job) << name;
  // Nothing ran twice; what belonged to b4 is gone.
  const auto runs = qortest::BatchJobsRun(dir.file("out"));
  EXPECT_EQ(runs.size(), 5u + 5u);
  for (const auto& [job, count] : runs) EXPECT_EQ(count, 1) << "job " << job;
  EXPECT_FALSE(qortest::FileExists(dir.file("out/reports/" + std::to_string(before.at(dir.file("in/b4.zeph"))) + ".json")));

  // A resumption with nothing changed runs nothing.
  EXPECT_EQ(Batch({"--resume"}).exitCode, 1);
  EXPECT_EQ(qortest::BatchJobsRun(dir.file("out")), runs);
  EXPECT_EQ(ExpectEveryRowItsOwn(), after);
}

struct RefusedPlan {
  std::string name;
  std::string plan;    // written to OUT/plan.jsonl ("" leaves none)
  bool jobLog;         // an OUT/joblog.tsv is there
  std::string reason;  // in the message
};
void PrintTo(const RefusedPlan& value, std::ostream* out) { *out << value.name; }

class BatchRefusedPlanTest : public BatchPlanTest, public ::testing::WithParamInterface<RefusedPlan> {};

TEST_P(BatchRefusedPlanTest, RefusedNeverGuessed) {
  Write("a.zeph", Content::One);
  List({"a.zeph"});
  fs::create_directories(dir.file("out"));
  if (!GetParam().plan.empty()) qortest::WriteFile(dir.file("out/plan.jsonl"), GetParam().plan);
  if (GetParam().jobLog) qortest::WriteFile(dir.file("out/joblog.tsv"), std::string("Seq\tHost\n1\t:\n"));
  const qortest::Run run = Batch({"--resume"});
  EXPECT_EQ(run.exitCode, 1);
  std::ifstream err(dir.file("batch.err"));
  std::string message;
  std::getline(err, message);
  EXPECT_EQ(message.rfind("zephmat: cannot resume: ", 0), 0u) << message;
  EXPECT_NE(message.find(GetParam().reason), std::string::npos) << message;
  EXPECT_NE(message.find("run without --resume"), std::string::npos) << message;
  EXPECT_FALSE(qortest::FileExists(dir.file("out/summary.jsonl")));
}

INSTANTIATE_TEST_SUITE_P(
    Plans, BatchRefusedPlanTest,
    ::testing::Values(RefusedPlan{"JobLogWithoutPlan", "", true, "has no plan beside it"},
                      RefusedPlan{"OtherInput", "{\"input\":\"/elsewhere/list.txt\",\"last_id\":0}\n", false,
                                  "is the plan of /elsewhere/list.txt"},
                      RefusedPlan{"NotJson", "{\"input\":\"x\",\"last_id\":1}\nnot json\n", false,
                                  "plan.jsonl:2: not a line of a batch plan"},
                      RefusedPlan{"JobPastTheLast", "{\"input\":\"x\",\"last_id\":1}\n"
                                                    "{\"id\":7,\"path\":\"/a\",\"size\":1,\"mtime_ns\":1}\n",
                                  false, "plan.jsonl:2: not a line of a batch plan"}),
    [](const auto& info) { return info.param.name; });

// zephmat killed outright: GNU parallel stops its jobs and ends with it,
// and --resume then runs each archive exactly once.
TEST_F(BatchPlanTest, KilledBatchLeavesNoParallelBehind) {
  std::vector<std::string> names;
  for (int i = 0; i < 24; ++i) {
    names.push_back("k" + std::to_string(i) + ".zeph");
    Write(names.back(), Content::One);
  }
  List(names);
  qortest::ScopedEnv slow{"PARALLEL", "--delay 0.1"};
  const pid_t pid = qortest::StartZephmat({"batch", dir.file("list.txt"), "--out", dir.file("out"), "--jobs", "2"},
                                          dir.file("killed.out"));
  ASSERT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  pid_t parallel = 0;
  while (std::chrono::steady_clock::now() < deadline &&
         (qortest::BatchJobsRun(dir.file("out")).size() < 2 || (parallel = qortest::FirstChild(pid)) == 0))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GT(parallel, 0);
  kill(pid, SIGKILL);
  EXPECT_EQ(qortest::WaitFor(pid), 128 + SIGKILL);
  while (qortest::Running(parallel) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(qortest::Running(parallel)) << "GNU parallel outlived zephmat";
  ASSERT_LT(qortest::BatchJobsRun(dir.file("out")).size(), names.size()) << "the run finished before it was killed";

  qortest::ScopedEnv fast{"PARALLEL", nullptr};
  EXPECT_EQ(Batch({"--resume"}).exitCode, 0);
  ExpectEveryRowItsOwn();
  // Every archive has its one result. A job that wrote its row just as
  // parallel was stopped may be missing from the job log, but none ran to
  // its end twice.
  std::map<int, int> finished;
  for (const json& line : qortest::BatchSummary(dir.file("out"))) ++finished[line["job"].get<int>()];
  EXPECT_EQ(finished.size(), names.size());
  for (const auto& [job, count] : qortest::BatchJobsRun(dir.file("out"))) {
    EXPECT_EQ(count, 1) << "job " << job;
    EXPECT_TRUE(finished.count(job)) << "job " << job;
  }
}

}  // namespace
