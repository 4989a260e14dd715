// A zephmat started from a test as a process of its own, for what the
// usual runs cannot show: how it meets a file size limit and the signals
// that end it. It starts with every signal as the system gives it (none
// ignored or held, whatever this process does with them).
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "ZephmatRun.h"

namespace qortest {

struct ZephmatStart {
  rlim_t fileSizeLimit = RLIM_INFINITY;  // bytes
  int out = -1;                          // its standard output; -1: /dev/null
  int err = -1;                          // its standard error; -1: /dev/null
};

// Starts the zephmat under test; -1 when it cannot be started.
pid_t StartZephmat(const std::vector<std::string>& arguments, const ZephmatStart& start);

// How a child ended: its exit code, or 1000 + the signal that ended it
// (-1 when it cannot be told).
int WaitForZephmat(pid_t child);

// Runs zephmat under a file size limit, its output streams caught whole;
// exitCode is WaitForZephmat's.
HostRun ZephmatUnderFileSizeLimit(const std::vector<std::string>& arguments, rlim_t bytes);

}  // namespace qortest
