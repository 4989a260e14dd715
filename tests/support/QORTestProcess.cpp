// Programs run through popen(3).
#include "QORTestProcess.h"

#include <sys/wait.h>

#include <cstdio>

namespace qortest {

std::string Quote(const std::string& text) {
  std::string quoted = "'";
  // A single quote cannot stand inside single quotes, so each one closes the word, adds an escaped
  // quote and reopens it: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

Run Shell(const std::string& command, const std::string& errorFile) {
  Run run;
  FILE* pipe = popen((command + " 2>" + Quote(errorFile)).c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  const int status = pclose(pipe);
  // A shell that did not exit normally gives -1, the same value as when popen fails.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

Run RunProgram(const std::string& program, const std::vector<std::string>& arguments, const std::string& errorFile) {
  std::string command = Quote(program);
  for (const auto& argument : arguments) command += " " + Quote(argument);
  return Shell(command, errorFile);
}

}  // namespace qortest
