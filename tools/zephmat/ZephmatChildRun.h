// Runs another program (or zephmat itself) as a child process with an
// argument vector, no shell in between.
#pragma once

#include <string>
#include <vector>

// The path of the running zephmat, for running it again.
std::string ZephmatExecutable();

// Runs the program and waits. Returns its exit code, 128 + the signal
// number when a signal ended it, or -1 when it could not be started
// (error says why). Standard streams are shared with this process.
int RunChild(const std::vector<std::string>& arguments, std::string& error);
