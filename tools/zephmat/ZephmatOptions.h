// What the command line asks of zephmat.
#pragma once

#include <string>

struct ZephmatOptions {
  std::string archive;
  std::string jsonFile;  // empty: print the table; "-": JSON to standard output
  std::string extractDir;
  std::string settingsDir;
  std::string occurrencesFile;
  bool trace = false;
};

// Parses argv. Returns -1 when the import is to run, else the exit code
// (0 after --help or --version, 2 on bad usage, with the message printed).
int ParseZephmatOptions(int argc, char** argv, ZephmatOptions& options);
