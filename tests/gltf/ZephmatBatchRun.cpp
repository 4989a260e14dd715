// A batch's folder read back, and processes watched through /proc.
#include "ZephmatBatchRun.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

extern char** environ;

using nlohmann::json;

namespace qortest {

// A missing file gives no lines; a line that is not JSON, an empty one included, throws.
std::vector<json> BatchSummary(const std::string& out) {
  std::vector<json> lines;
  std::ifstream in(out + "/summary.jsonl");
  std::string line;
  while (std::getline(in, line)) lines.push_back(json::parse(line));
  return lines;
}

std::map<int, int> BatchJobsRun(const std::string& out) {
  std::map<int, int> runs;
  std::ifstream in(out + "/joblog.tsv");
  std::string line;
  std::getline(in, line);  // the header
  const std::regex row("/rows/([0-9]+)\\.json");
  while (std::getline(in, line)) {
    // The eighth field is the signal that ended the job: a job cut off did
    // not run.
    std::stringstream fields(line);
    std::string field;
    // The work is in the condition: seven fields are read and dropped, and field is left holding
    // the eighth.
    for (int i = 0; i < 8 && std::getline(fields, field, '\t'); ++i) {
    }
    std::smatch match;
    // The exit code is not looked at, so a job that ended by itself with an error still counts.
    // Two such rows naming /rows/12.json give runs[12] = 2.
    if (field == "0" && std::regex_search(line, match, row)) ++runs[std::stoi(match[1].str())];
  }
  return runs;
}

std::string ReportArchive(const std::string& report) {
  std::ifstream in(report);
  // With exceptions off, a missing or malformed report parses to a discarded value, which is no
  // object, so the result is "".
  const json parsed = json::parse(in, nullptr, false);
  return parsed.is_object() ? parsed.value("archive", "") : "";
}

pid_t StartZephmat(const std::vector<std::string>& arguments, const std::string& outputFile, bool ownGroup) {
  std::vector<std::string> words = {ZEPHMAT_FILE};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not change before the spawn.
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (ownGroup) {
    // Group 0 makes the child's own pid its group number, so a signal sent to -pid reaches the
    // whole group.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  }
  pid_t pid = 0;
  const int started = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return started == 0 ? pid : -1;
}

int WaitFor(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // SIGTERM, 15, gives 143, the same as an exit code of 143.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

pid_t FirstChild(pid_t pid) {
  // Lists only the children started by the process's main thread, whose thread number is the pid.
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  pid_t child = 0;
  return in >> child ? child : 0;
}

bool Running(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  // pid (name) STATE ...: the name may hold blanks and parentheses.
  const size_t close = line.rfind(')');
  // In "12 (a) b) S 1" the last closing parenthesis ends the name, and the state stands two
  // characters on.
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

}  // namespace qortest
