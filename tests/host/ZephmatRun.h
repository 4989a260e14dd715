// Running zephmat from the host tests: its exit code, its standard output
// and its standard error, each caught whole.
#pragma once

#include <string>
#include <vector>

namespace zephmattest {

struct HostRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs the zephmat under test with the arguments (each passed as it is).
HostRun Zephmat(const std::vector<std::string>& arguments);

}  // namespace zephmattest
