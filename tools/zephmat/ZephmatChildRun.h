// Runs another program (or zephmat itself) as a child process with an
// argument vector, no shell in between.
#pragma once

#include <string>
#include <vector>

// The path of the running zephmat, for running it again.
std::string ZephmatExecutable();

// Runs the program with nothing on its standard input and both its output
// streams into the descriptor output, and waits; a signal that ends
// zephmat meanwhile is handed on to it first. Returns its wait status, or
// -1 when it could not be started or waited for (error says why).
int RunChild(const std::vector<std::string>& arguments, int output, std::string& error);
