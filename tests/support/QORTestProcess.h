// Running a program from a test through the shell: its exit code and its
// standard output caught whole.
#pragma once

#include <string>
#include <vector>

namespace qortest {

struct Run {
  int exitCode = -1;
  std::string out;
};

// text quoted for the shell as one word.
std::string Quote(const std::string& text);
// Runs the shell command line, collecting standard output; standard error
// goes to the file (or is dropped).
Run Shell(const std::string& command, const std::string& errorFile = "/dev/null");
// Runs program with the arguments, each passed as it is.
Run RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& errorFile = "/dev/null");

}  // namespace qortest
