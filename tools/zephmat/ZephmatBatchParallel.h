// GNU parallel as the batch's child: in a process group of its own, so
// that Ctrl-C at a terminal reaches zephmat alone and the running imports
// are let finish, and ended by the kernel when zephmat dies, so that it is
// never left running on its own.
#pragma once

#include <string>
#include <vector>

struct ZephmatParallelRun {
  std::vector<std::string> arguments;  // parallel's, without the program name
  std::string folder;                  // its working folder
  std::string logFile;                 // its standard output, and standard error unless keepError
  bool keepError = false;              // standard error stays this process's (for the progress bar)
};

// Runs parallel and waits for it. SIGINT or SIGTERM meanwhile: parallel
// starts no new job and lets the running ones finish (a second one stops
// them); interruptedBy is then the first such signal, else 0. Returns
// parallel's exit code, 128 + the signal that ended it, or -1 when it could
// not be started (error says why).
int RunGnuParallel(const ZephmatParallelRun& run, int& interruptedBy, std::string& error);
