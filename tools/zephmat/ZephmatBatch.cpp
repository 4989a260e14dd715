// The batch: the plan, GNU parallel over the archives still to import, and
// the summary.
#include "ZephmatBatch.h"

#include <unistd.h>

#include <fstream>
#include <iostream>
#include <set>
#include <vector>

#include "QORWorkAhead.h"
#include "ZephmatBatchParallel.h"
#include "ZephmatBatchPlan.h"
#include "ZephmatBatchSummary.h"
#include "ZephmatChildRun.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Whether jobs imports at once (0: GNU parallel's one per processor) take
// every processor this process may run on.
bool ImportsFillTheProcessors(int jobs) {
  if (jobs <= 0) return true;
  return static_cast<unsigned>(jobs) >= QORWorkAhead::GetProcessorCount();
}

constexpr const char* kJobLogHeader = "Seq\tHost\tStarttime\tJobRuntime\tSend\tReceive\tExitval\tSignal\tCommand\n";
// The words of one job in the job list: zephmat, the archive, its report,
// its row, its log.
constexpr int kWordsPerJob = 5;

int Fail(const std::string& message) {
  std::cerr << "zephmat: " << message << "\n";
  return 1;
}

// The earlier plan that --resume carries on from; false (with the reason)
// when OUT holds one that cannot be matched.
bool EarlierPlan(const fs::path& out, const std::string& input, ZephmatBatchPlan& plan, std::string& error) {
  std::error_code ec;
  const fs::path file = out / "plan.jsonl";
  if (!fs::exists(file, ec)) {
    if (!fs::exists(out / "joblog.tsv", ec)) return true;  // nothing ran here yet: a first run
    error = "cannot resume: " + (out / "joblog.tsv").string() +
            " has no plan beside it, so its jobs cannot be told apart; run without --resume to start afresh";
    return false;
  }
  if (!ReadBatchPlan(file, plan, error)) {
    error = "cannot resume: " + error + "; run without --resume to start afresh";
    return false;
  }
  if (plan.input != EscapedBatchName(input)) {
    error = "cannot resume: " + file.string() + " is the plan of " + plan.input + ", not of " +
            EscapedBatchName(input) + "; run without --resume to start afresh";
    return false;
  }
  return true;
}

void RemoveJobFiles(const fs::path& out, int id) {
  std::error_code ec;
  for (const char* folder : {"reports", "rows", "logs"}) fs::remove(BatchJobFile(out, folder, id), ec);
}

// The printable name of a file under OUT, for messages.
std::string Shown(const fs::path& path) { return EscapedBatchName(path.string()); }

}  // namespace

int RunBatch(const ZephmatBatchOptions& options) {
  std::string error;
  std::vector<ZephmatBatchArchive> archives;
  if (!ListBatchArchives(options.input, archives, error)) return Fail(error);
  const std::string input = fs::absolute(options.input).lexically_normal().string();
  const fs::path out = fs::absolute(options.out).lexically_normal();
  const std::string zephmat = ZephmatExecutable();
  // The job list is read a line a word.
  if (out.string().find('\n') != std::string::npos) return Fail("the output folder's name holds a line feed");
  if (zephmat.find('\n') != std::string::npos) return Fail("zephmat's own path holds a line feed");

  std::error_code ec;
  fs::create_directories(out, ec);
  if (!fs::is_directory(out, ec)) return Fail("cannot make the folder " + Shown(out));

  ZephmatBatchPlan earlier;
  if (options.resume) {
    if (!EarlierPlan(out, input, earlier, error)) return Fail(error);
  } else {
    // A new batch starts afresh: nothing of an earlier batch in the same
    // place may stand for an archive now.
    for (const char* name : {"reports", "rows", "logs"}) fs::remove_all(out / name, ec);
    for (const char* name : {"plan.jsonl", "joblog.tsv", "summary.jsonl", "jobs.txt", "parallel.log", "archives.txt"})
      fs::remove(out / name, ec);
  }
  for (const char* name : {"reports", "rows", "logs"}) {
    fs::create_directories(out / name, ec);
    if (!fs::is_directory(out / name, ec)) return Fail("cannot make the folder " + Shown(out / name));
  }

  // Re-plan: an archive keeps its job number, and its result, only while
  // it is the same file; a new or changed one gets a number never used in
  // OUT before, so no earlier report can ever stand for it.
  ZephmatBatchPlan plan;
  plan.input = input;
  plan.lastId = earlier.lastId;
  MatchBatchPlan(earlier, archives, plan.lastId, [&](int id) {
    json row;
    for (const ZephmatBatchArchive& before : earlier.archives)
      if (before.id == id) return ReadBatchRow(out, id, before.path, row);
    return false;
  });
  std::set<int> kept;
  for (const ZephmatBatchArchive& archive : archives)
    if (archive.done) kept.insert(archive.id);
  for (const ZephmatBatchArchive& before : earlier.archives)
    if (!kept.count(before.id)) RemoveJobFiles(out, before.id);
  plan.archives = archives;
  if (!WriteBatchPlan(out / "plan.jsonl", plan, error)) return Fail(error);

  std::vector<const ZephmatBatchArchive*> toRun;
  {
    std::ofstream jobs(out / "jobs.txt", std::ios::trunc);
    for (const ZephmatBatchArchive& archive : archives) {
      if (!archive.unfit.empty() || archive.done) continue;
      RemoveJobFiles(out, archive.id);
      toRun.push_back(&archive);
      jobs << zephmat << "\n"
           << archive.path << "\n"
           << BatchJobFile(out, "reports", archive.id).string() << "\n"
           << BatchJobFile(out, "rows", archive.id).string() << "\n"
           << BatchJobFile(out, "logs", archive.id).string() << "\n";
    }
    jobs.close();
    if (!jobs) return Fail("cannot write " + Shown(out / "jobs.txt"));
  }
  const fs::path jobLog = out / "joblog.tsv";
  if (!fs::exists(jobLog, ec)) std::ofstream(jobLog) << kJobLogHeader;
  const std::streamoff jobLogStart = static_cast<std::streamoff>(fs::file_size(jobLog, ec));

  int interruptedBy = 0;
  if (!toRun.empty()) {
    // Nothing that comes from outside (OUT, the archives' names, zephmat's
    // path) is ever part of parallel's command line, where {}, {#} or
    // {= perl =} would be expanded: the job list holds them, kWordsPerJob
    // lines a job, and the command is made of {1} to {5} alone, whose
    // values parallel never expands again. -q quotes each word for the
    // shell. parallel runs in OUT, so its own files need no path either.
    ZephmatParallelRun run;
    run.folder = out.string();
    run.logFile = (out / "parallel.log").string();
    run.arguments = {"--will-cite", "--joblog", "+joblog.tsv"};
    if (options.jobs > 0) run.arguments.insert(run.arguments.end(), {"--jobs", std::to_string(options.jobs)});
    // The bar draws on a terminal; written to a file or a pipe it is noise.
    if (!options.noBar && isatty(STDERR_FILENO)) {
      run.arguments.push_back("--bar");
      run.keepError = true;
    }
    if (!options.sshLoginFile.empty())
      run.arguments.insert(run.arguments.end(), {"--sshloginfile", fs::absolute(options.sshLoginFile).string()});
    if (options.transfer) {
      // The archive goes to the same path on the machine that takes it,
      // the report, row and log come back to theirs here, and all of them
      // are removed there afterwards.
      run.arguments.insert(run.arguments.end(), {"--transferfile", "{2}", "--return", "{3}", "--return", "{4}",
                                                 "--return", "{5}", "--cleanup"});
    }
    run.arguments.insert(run.arguments.end(),
                         {"-N", std::to_string(kWordsPerJob), "--arg-file", "jobs.txt", "-q", "{1}", "job"});
    // With an import running on every processor, the imports' own worker
    // threads would only take processors from each other.
    if (ImportsFillTheProcessors(options.jobs)) run.arguments.push_back("--no-work-ahead");
    run.arguments.insert(run.arguments.end(), {"--", "{2}", "{3}", "{4}", "{5}"});
    const int code = RunGnuParallel(run, interruptedBy, error);
    if (code < 0) return Fail(error);
    // 1 to 101 count the jobs that failed; more means parallel itself did.
    if (code > 101 && interruptedBy == 0)
      std::cerr << "zephmat: GNU parallel ended with exit " << code << "; its messages are in "
                << Shown(out / "parallel.log") << "\n";
  }

  // A job that never got to write its row (ssh failed, zephmat is missing
  // on that machine, the job was killed) is known from the job log alone.
  const auto logged = ReadBatchJobLog(jobLog, jobLogStart);
  for (size_t i = 0; i < toRun.size(); ++i) {
    const ZephmatBatchArchive& archive = *toRun[i];
    json row;
    if (ReadBatchRow(out, archive.id, archive.path, row)) continue;
    const auto record = logged.find(static_cast<int>(i) + 1);
    if (record == logged.end() || record->second.exitCode == 0) continue;
    row = {{"archive", archive.path},
           {"exit_code", record->second.exitCode},
           {"time", record->second.runtime},
           {"message", "zephmat: " + archive.path + ": the job ended with exit " +
                           std::to_string(record->second.exitCode) + " before it wrote its result; see " +
                           Shown(out / "parallel.log")}};
    WriteBatchRow(out, archive.id, row);
  }

  ZephmatBatchTotals totals;
  const bool written = WriteBatchSummary(archives, out, totals);
  PrintBatchTotals(totals, out, std::cout);
  if (!written) return Fail("cannot write " + Shown(out / "summary.jsonl"));
  if (interruptedBy != 0) {
    std::cout << "interrupted: " << totals.notRun << " not run; rerun with --resume\n";
    return 128 + interruptedBy;
  }
  return totals.failed.empty() && totals.notRun == 0 ? 0 : 1;
}
