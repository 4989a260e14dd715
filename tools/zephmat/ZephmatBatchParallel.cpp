// GNU parallel started with fork and exec: its process group and its
// parent-death signal are set between the two.
#include "ZephmatBatchParallel.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

volatile sig_atomic_t parallelPid = 0;
volatile sig_atomic_t firstSignal = 0;
volatile sig_atomic_t signalCount = 0;

// GNU parallel takes SIGHUP as "start no new job, wait for the running
// ones", SIGTERM as "stop the running jobs now".
void Interrupt(int signal) {
  if (firstSignal == 0) firstSignal = signal;
  signalCount = signalCount + 1;
  if (parallelPid > 0) kill(parallelPid, signalCount == 1 ? SIGHUP : SIGTERM);
}

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void StartChild(char* const* argv, const char* folder, int log, bool keepError, pid_t parent,
                             int report) {
  setpgid(0, 0);
  // A zephmat killed outright takes parallel along: SIGTERM makes it stop
  // its jobs and end.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) _exit(127);
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigemptyset(&plain.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) sigaction(signal, &plain, nullptr);
  const int input = open("/dev/null", O_RDONLY);
  if (input >= 0) dup2(input, STDIN_FILENO);
  dup2(log, STDOUT_FILENO);
  if (!keepError) dup2(log, STDERR_FILENO);
  int failure = 0;
  if (chdir(folder) != 0) {
    failure = errno;
  } else {
    execvp(argv[0], argv);
    failure = errno;
  }
  ssize_t ignored = write(report, &failure, sizeof failure);
  (void)ignored;
  _exit(127);
}

}  // namespace

int RunGnuParallel(const ZephmatParallelRun& run, int& interruptedBy, std::string& error) {
  std::vector<char*> argv;
  std::string program = "parallel";
  argv.push_back(program.data());
  for (const auto& argument : run.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  const int log = open(run.logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (log < 0) {
    error = "cannot write " + run.logFile + ": " + std::strerror(errno);
    return -1;
  }
  // The child writes here why exec failed; a successful exec closes it.
  int failurePipe[2];
  if (pipe2(failurePipe, O_CLOEXEC) != 0) {
    error = std::string("cannot start GNU parallel: ") + std::strerror(errno);
    close(log);
    return -1;
  }

  // Blocked until parallel's pid is known: a signal that comes before is
  // handed on as soon as there is someone to hand it to, and the handlers
  // never run in the child before it resets them.
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  sigaddset(&block, SIGTERM);
  sigprocmask(SIG_BLOCK, &block, &old);
  firstSignal = 0;
  signalCount = 0;
  struct sigaction interrupt {}, oldInt{}, oldTerm{};
  interrupt.sa_handler = Interrupt;
  sigemptyset(&interrupt.sa_mask);
  sigaction(SIGINT, &interrupt, &oldInt);
  sigaction(SIGTERM, &interrupt, &oldTerm);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    sigprocmask(SIG_SETMASK, &old, nullptr);
    StartChild(argv.data(), run.folder.c_str(), log, run.keepError, parent, failurePipe[1]);
  }
  if (pid > 0) {
    // Set here too, so that no signal finds parallel outside its group.
    setpgid(pid, pid);
    parallelPid = pid;
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  close(failurePipe[1]);
  close(log);
  int status = 0;
  int failure = 0;
  if (pid > 0) {
    while (read(failurePipe[0], &failure, sizeof failure) < 0 && errno == EINTR) {
    }
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    parallelPid = 0;
  }
  const int forkError = pid < 0 ? errno : 0;
  close(failurePipe[0]);
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  interruptedBy = firstSignal;
  if (pid < 0 || failure != 0) {
    error = std::string("cannot run GNU parallel (") + std::strerror(pid < 0 ? forkError : failure) +
            "); install the package \"parallel\"";
    return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
