// zephmat job: one archive of a batch, run by GNU parallel on whichever
// machine takes it. It imports the archive in a child zephmat and writes
// the archive's summary row as soon as it is done, so that the batch never
// has to read the reports back to sum them up.
#pragma once

#include <filesystem>
#include <string>

struct ZephmatBatchJobOptions {
  std::string archive;
  std::string report;  // the JSON report
  std::string row;     // the summary row, written last (its presence says the job ended)
  std::string log;     // the child's standard output and error
  bool noWorkAhead = false;  // the import without worker threads
};

// Runs the import and writes the row; returns the import's exit code (128 +
// the signal when one ended it), or 1 when the job could not run it.
int RunBatchJob(const ZephmatBatchJobOptions& options);

// The counts a summary row holds, read from a report that zephmat wrote:
// only its first member (the archive) and its summary are read, never the
// whole file. False when the file is no such report.
struct ZephmatReportCounts {
  std::string archive;
  long long elements = 0, materials = 0, failures = 0;
};
bool ReadReportCounts(const std::filesystem::path& report, ZephmatReportCounts& counts);

// zephmat's own reason in the standard error of a failed run: its first
// line that is not a warning. Lines of other programs (ssh, a shell) never
// stand for it; "" when there is none.
std::string ZephmatReason(const std::string& errorText);
