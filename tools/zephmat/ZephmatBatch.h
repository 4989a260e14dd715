// zephmat batch: one zephmat job per archive, run through GNU parallel on
// this machine or on others, the plan that ties each result to its archive,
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
  bool transfer = false;  // send each archive to its machine and bring its results back
};

// Runs the batch; returns 0 when every archive was imported, 1 when one
// failed or did not run, or the input could not be used, 128 + the signal
// when SIGINT or SIGTERM interrupted it.
int RunBatch(const ZephmatBatchOptions& options);
