// Runs zephmat as a child process with its output streams in pipes.
#include "ZephmatRun.h"

#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

// Starts the program at ZEPHMAT_FILE either with a pipe for each output stream or on a
// pseudo-terminal, and in both cases reads the output to its end before waiting for the child. The
// exit code is set only when the child exits by itself; after a death by signal it stays at
// HostRun's -1. Separately, report texts pile up in one list for the whole process until
// ValidateKeptReports takes them all and hands them to a single validator run.
extern char** environ;

namespace qortest {

namespace {
std::vector<std::string>& Kept() {
  static std::vector<std::string> kept;
  return kept;
}
}  // namespace

void KeepReport(const std::string& text) { Kept().push_back(text); }

std::string ValidateKeptReports() {
  std::vector<std::string> reports;
  // Emptied before any step that can fail, so reports of one test never reach the next one's
  // validation.
  reports.swap(Kept());
  if (reports.empty()) return {};
  char folder[] = "/tmp/zephmat-reports-XXXXXX";
  if (!mkdtemp(folder)) return "cannot make a folder for the reports";
  std::vector<std::string> arguments{QOR_REPORT_VALIDATOR, QOR_REPORT_SCHEMA};
  for (size_t i = 0; i < reports.size(); ++i) {
    const std::string file = std::string(folder) + "/report" + std::to_string(i) + ".json";
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the validator starts.
    std::ofstream(file) << reports[i];
    arguments.push_back(file);
  }
  std::string command = QOR_SYSTEM_PYTHON;
  for (const auto& argument : arguments) command += " '" + argument + "'";
  // popen reads only standard output, so the validator's error messages are merged into it.
  command += " 2>&1";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = pclose(pipe);
    // An empty result means valid, so a validator that fails silently needs a text of its own. The
    // number is the raw wait status: exit code 1 shows as 256.
    if (status != 0 && out.empty()) out = "the validator failed with status " + std::to_string(status);
  } else {
    out = "cannot run the validator";
  }
  // Starts at 2 because the first two arguments are the validator and the schema, which must not
  // be deleted.
  for (size_t i = 2; i < arguments.size(); ++i) std::remove(arguments[i].c_str());
  rmdir(folder);
  return out;
}

HostRun Zephmat(const std::vector<std::string>& arguments) {
  HostRun run;
  int out[2], err[2];
  if (pipe(out) != 0) return run;
  if (pipe(err) != 0) {
    close(out[0]);
    close(out[1]);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, err[0]);
  std::vector<std::string> words{ZEPHMAT_FILE};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not change from here until the child is
  // started.
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, ZEPHMAT_FILE, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held a write end open, read would never report the end of the stream and the
  // loop below would not finish.
  close(out[1]);
  close(err[1]);
  // Both pipes are drained together, so that neither side can fill up and
  // stall the child.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open = 2;
  while (spawned == 0 && open > 0) {
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else {
        // poll skips a negative descriptor; the pipe itself is still held in out or err and is
        // closed after the loop.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  close(out[0]);
  close(err[0]);
  if (spawned != 0) return run;
  int status = 0;
  if (waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

HostRun ZephmatOnTerminal(const std::vector<std::string>& arguments) {
  HostRun run;
  std::vector<std::string> words{ZEPHMAT_FILE};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int terminal = -1;
  // The child's standard output and standard error both go to the terminal, so everything arrives
  // in out and err stays empty.
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child < 0) return run;
  if (child == 0) {
    execv(ZEPHMAT_FILE, argv.data());
    // Reached only when execv fails. _exit leaves the exit handlers and buffered output copied
    // from the test process alone, and 127 becomes the exit code.
    _exit(127);
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(terminal, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the child has closed its side
    run.out.append(buffer, static_cast<size_t>(n));
  }
  close(terminal);
  int status = 0;
  if (waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

}  // namespace qortest
