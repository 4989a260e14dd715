// The summary of a batch, read back from GNU parallel's job log and the
// jobs' reports and logs: summary.jsonl and the lines a person reads.
#pragma once

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

struct ZephmatJobRecord {
  int exitCode = 0;  // 128 + the signal when one ended the job
  double runtime = 0;
};

// parallel's job log by sequence number; a job run again keeps its last
// line, lines cut short are skipped.
std::map<int, ZephmatJobRecord> ReadBatchJobLog(const std::filesystem::path& path);

struct ZephmatBatchTotals {
  size_t archives = 0;
  int imported = 0;
  int notRun = 0;
  long long elements = 0, materials = 0, failures = 0;
  std::map<int, int> byExitCode;  // failed jobs by exit code
  std::vector<std::string> failed;  // "PATH (exit N): message", in list order
};

// Writes OUT/summary.jsonl, one line per archive (job n is archive n), from
// OUT/joblog.tsv, OUT/reports/N.json and OUT/logs/N.err. False when the
// summary cannot be written.
bool WriteBatchSummary(const std::vector<std::string>& archives, const std::filesystem::path& out,
                       ZephmatBatchTotals& totals);

// The short summary: counts, totals, the failed archives (the first few).
void PrintBatchTotals(const ZephmatBatchTotals& totals, const std::filesystem::path& out, std::ostream& stream);
