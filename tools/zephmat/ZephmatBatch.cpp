// The batch: the archive list and GNU parallel over it.
#include "ZephmatBatch.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "ZephmatBatchSummary.h"
#include "ZephmatChildRun.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

volatile sig_atomic_t parallelPid = 0;

// Ctrl-C reaches parallel by itself (same process group); a signal sent to
// zephmat alone is handed on, so parallel stops starting jobs, lets the
// running ones finish and writes them to its job log.
void ForwardSignal(int signal) {
  if (parallelPid > 0) kill(parallelPid, signal);
}

bool IsArchiveName(const fs::path& path) {
  std::string extension = path.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".zeph" || extension == ".zip";
}

bool ListArchives(const std::string& input, std::vector<std::string>& archives, std::string& error) {
  std::error_code ec;
  if (fs::is_directory(input, ec)) {
    for (const auto& entry : fs::directory_iterator(input, ec))
      if (entry.is_regular_file(ec) && IsArchiveName(entry.path())) archives.push_back(fs::absolute(entry.path()).string());
    if (ec) {
      error = "cannot list " + input + ": " + ec.message();
      return false;
    }
    std::sort(archives.begin(), archives.end());
    return true;
  }
  std::ifstream in;
  if (fs::is_regular_file(input, ec)) in.open(input);
  if (!in.is_open()) {
    error = "cannot read the archive list " + input;
    return false;
  }
  // Relative names are taken from the list's folder, so a list works from
  // anywhere (and on other machines that share the files).
  const fs::path base = fs::absolute(fs::path(input)).parent_path();
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const fs::path path(line);
    archives.push_back((path.is_absolute() ? path : base / path).lexically_normal().string());
  }
  return true;
}

int RunParallel(const std::vector<std::string>& arguments, std::string& error) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  struct sigaction forward {}, oldInt{}, oldTerm{};
  forward.sa_handler = ForwardSignal;
  sigemptyset(&forward.sa_mask);
  sigaction(SIGTERM, &forward, &oldTerm);
  sigaction(SIGINT, &forward, &oldInt);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  int status = 0;
  if (started == 0) {
    parallelPid = pid;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    parallelPid = 0;
  }
  sigaction(SIGTERM, &oldTerm, nullptr);
  sigaction(SIGINT, &oldInt, nullptr);
  if (started != 0) {
    error = std::string("cannot run GNU parallel (") + std::strerror(started) + "); install the package \"parallel\"";
    return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace

int RunBatch(const ZephmatBatchOptions& options) {
  std::string error;
  std::vector<std::string> archives;
  if (!ListArchives(options.input, archives, error)) {
    std::cerr << "zephmat: " << error << "\n";
    return 1;
  }
  for (const auto& archive : archives) {
    if (archive.find('\n') != std::string::npos) {
      std::cerr << "zephmat: an archive name holds a line feed: " << archive << "\n";
      return 1;
    }
  }
  std::error_code ec;
  const fs::path out = fs::absolute(options.out);
  for (const char* folder : {"reports", "logs"}) {
    // A new batch starts from empty folders: a report left by an earlier
    // batch in the same place must not stand for a job that failed now.
    if (!options.resume) fs::remove_all(out / folder, ec);
    fs::create_directories(out / folder, ec);
    if (!fs::is_directory(out / folder, ec)) {
      std::cerr << "zephmat: cannot make the folder " << (out / folder).string() << "\n";
      return 1;
    }
  }
  const fs::path listFile = out / "archives.txt";
  const fs::path jobLog = out / "joblog.tsv";
  {
    std::ofstream list(listFile, std::ios::trunc);
    for (const auto& archive : archives) list << archive << "\n";
    if (!list) {
      std::cerr << "zephmat: cannot write " << listFile.string() << "\n";
      return 1;
    }
  }

  // GNU parallel's --resume takes a job as done when the job log or the
  // results folder shows it. A job cut off by an interruption has results
  // files but no log line: drop them, so that it runs again.
  if (options.resume) {
    const auto logged = ReadBatchJobLog(jobLog);
    for (size_t seq = 1; seq <= archives.size(); ++seq) {
      if (logged.count(static_cast<int>(seq))) continue;
      const std::string base = (out / "logs" / std::to_string(seq)).string();
      for (const char* suffix : {"", ".err", ".seq"}) fs::remove(base + suffix, ec);
    }
  }

  if (!archives.empty()) {
    // -q: parallel quotes the command's words itself, so no name reaches a
    // shell unquoted. {#} is the archive's line in the list, which --resume
    // relies on as well.
    std::vector<std::string> arguments = {"parallel", "--will-cite", "--joblog", jobLog.string()};
    if (options.jobs > 0) arguments.insert(arguments.end(), {"--jobs", std::to_string(options.jobs)});
    if (options.resume) arguments.push_back("--resume");
    // The bar draws on a terminal; written to a file or a pipe it is noise.
    if (!options.noBar && isatty(STDERR_FILENO)) arguments.push_back("--bar");
    if (!options.sshLoginFile.empty()) arguments.insert(arguments.end(), {"--sshloginfile", options.sshLoginFile});
    // --results: each job's standard output and error in logs/N and logs/N.err.
    arguments.insert(arguments.end(), {"--results", (out / "logs" / "{#}").string()});
    arguments.insert(arguments.end(), {"--arg-file", listFile.string(), "-q", ZephmatExecutable(), "--json",
                                       (out / "reports" / "{#}.json").string(), "--", "{}"});
    const int code = RunParallel(arguments, error);
    if (code < 0) {
      std::cerr << "zephmat: " << error << "\n";
      return 1;
    }
  }

  ZephmatBatchTotals totals;
  const bool written = WriteBatchSummary(archives, out, totals);
  PrintBatchTotals(totals, out, std::cout);
  if (!written) {
    std::cerr << "zephmat: cannot write " << (out / "summary.jsonl").string() << "\n";
    return 1;
  }
  return totals.failed.empty() && totals.notRun == 0 ? 0 : 1;
}
