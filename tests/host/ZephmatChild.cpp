/*
 * Starts zephmat by fork and exec, waits for it, and can catch both its output streams while a
 * file size limit holds. The limited run makes two pipes, gives their write ends to the child,
 * reads until both streams end, and only then waits for the exit code. The descriptors opened here
 * are close-on-exec, so the child keeps only their copies on its standard streams.
 */
#include "ZephmatChild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace qortest {

pid_t StartZephmat(const std::vector<std::string>& arguments, const ZephmatStart& start) {
  // Everything the child needs is made before the fork: between the fork
  // and the exec it only calls the system.
  std::vector<std::string> words{ZEPHMAT_FILE};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int nowhere = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (nowhere < 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    // An ignored signal stays ignored across an exec, so each is reset here. SIGKILL and SIGSTOP
    // refuse the call, which does no harm as they cannot be ignored.
    for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &plain, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Only the soft limit changes; a value above the hard limit makes setrlimit fail, and the
    // child ends with 126.
    limit.rlim_cur = start.fileSizeLimit;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    ::dup2(nowhere, STDIN_FILENO);
    ::dup2(start.out >= 0 ? start.out : nowhere, STDOUT_FILENO);
    ::dup2(start.err >= 0 ? start.err : nowhere, STDERR_FILENO);
    ::execve(ZEPHMAT_FILE, argv.data(), environ);
    ::_exit(127);
  }
  ::close(nowhere);
  return child;
}

int WaitForZephmat(pid_t child) {
  int status = 0;
  pid_t waited;
  while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
  }
  if (waited != child) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // SIGTERM, 15, gives 1015, which no exit code can equal, as those end at 255.
  if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
  return -1;
}

HostRun ZephmatUnderFileSizeLimit(const std::vector<std::string>& arguments, rlim_t bytes) {
  HostRun run;
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return run;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return run;
  }
  // The parent's write ends are closed right after this; while one stayed open, its pipe would
  // never report its end.
  const pid_t child = StartZephmat(arguments, {bytes, out[1], err[1]});
  ::close(out[1]);
  ::close(err[1]);
  // Both pipes are drained together, so that neither fills up and stalls
  // the child.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open = child > 0 ? 2 : 0;
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // poll passes over a negative descriptor, so a finished stream is not read again while the
        // other goes on.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  ::close(out[0]);
  ::close(err[0]);
  if (child > 0) run.exitCode = WaitForZephmat(child);
  return run;
}

}  // namespace qortest
