// How a zephmat run meets the signals that can end it. A write past the
// file size limit fails (EFBIG) instead of ending the process, so that it
// is reported as every failed write is. SIGTERM, SIGINT and SIGHUP end the
// run with the exit code 128 + the signal's number, after the child
// zephmat the run waits for has ended and the private folders the run made
// are removed.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

class ZephmatSignals {
public:
  // Once, at the start of the process. A signal the process was started
  // with ignored (nohup, a shell's background job) stays ignored.
  static void Install();

  // While path is registered a signal removes it: a file, or a folder with
  // everything in it (never following a symbolic link). Returns the
  // registration for Forget, or -1 when none is left or the path is too
  // long.
  static int RemoveOnSignal(const std::string& path);
  // Ends a registration, once the path is removed or renamed the usual way.
  static void Forget(int registration);

  // While set (not 0), a signal is first handed on to this child process,
  // and the run waits for it to end.
  static void SetChild(pid_t child);

  // Keeps the three signals from the calling thread while it lives, for
  // steps that must not be cut in two: making a folder and registering
  // it, starting a child and setting it.
  class Held {
  public:
    Held();
    ~Held();
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    // The thread's signal mask before, for a child to start with.
    const sigset_t& Before() const { return _before; }

  private:
    sigset_t _before;
  };
};
