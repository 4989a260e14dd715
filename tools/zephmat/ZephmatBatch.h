// zephmat batch: one zephmat process per archive, run through GNU parallel,
// and the summary of the run.
#pragma once

#include <string>

struct ZephmatBatchOptions {
  std::string input;  // a list file or a folder
  std::string out;
  int jobs = 0;       // 0: GNU parallel's default, one per core
  bool resume = false;
  bool noBar = false;
  std::string sshLoginFile;
};

// Runs the batch; returns 0 when every archive was imported, 1 when one
// failed or did not run, or the input could not be used.
int RunBatch(const ZephmatBatchOptions& options);
