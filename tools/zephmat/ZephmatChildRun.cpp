// Child processes through posix_spawnp.
#include "ZephmatChildRun.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "ZephmatSignals.h"

extern char** environ;

std::string ZephmatExecutable() {
  std::error_code ec;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string("zephmat") : path.string();
}

int RunChild(const std::vector<std::string>& arguments, int output, std::string& error) {
  if (arguments.empty()) {
    error = "no program to run";
    return -1;
  }
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // Nothing to read; both output streams into output.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
  // The child starts with the signals as they come: none held, and a
  // write past the file size limit ending it unless it says otherwise.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  int started = 0;
  {
    // A signal that ends the run hands itself on to the child: between the
    // start and the child being set it waits.
    const ZephmatSignals::Held held;
    posix_spawnattr_setsigmask(&attributes, &held.Before());
    started = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    if (started == 0) ZephmatSignals::SetChild(pid);
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) {
    error = "cannot run " + arguments[0] + ": " + std::strerror(started);
    return -1;
  }
  // The child is waited for without being reaped, so that its number
  // stays its own until the signal handler no longer hands signals on to
  // it.
  siginfo_t info {};
  int waited = 0;
  while ((waited = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT)) < 0 && errno == EINTR) {
  }
  const int waitError = errno;
  {
    const ZephmatSignals::Held held;
    ZephmatSignals::SetChild(0);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (waited < 0) {
    error = std::string("cannot wait for ") + arguments[0] + ": " + std::strerror(waitError);
    return -1;
  }
  return status;
}
