// The summary of a batch: summary.jsonl, one row per archive in listing
// order, put together from the rows that each job wrote when it ended, and
// the lines a person reads.
#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "ZephmatBatchPlan.h"

// The files of job number id in OUT: "reports" (.json), "rows" (.json),
// "logs" (.err).
std::filesystem::path BatchJobFile(const std::filesystem::path& out, const char* folder, int id);

// The row that job id wrote for the archive at path; false when there is
// none, or it is not that archive's.
bool ReadBatchRow(const std::filesystem::path& out, int id, const std::string& path, nlohmann::json& row);
bool WriteBatchRow(const std::filesystem::path& out, int id, const nlohmann::json& row);

struct ZephmatJobRecord {
  int exitCode = 0;  // 128 + the signal when one ended the job
  double runtime = 0;
};

// parallel's job log from byte offset from on, by sequence number; a job
// run again keeps its last line, lines cut short are skipped.
std::map<int, ZephmatJobRecord> ReadBatchJobLog(const std::filesystem::path& path, std::streamoff from = 0);

struct ZephmatBatchTotals {
  size_t archives = 0;
  int imported = 0;
  int notRun = 0;
  long long elements = 0, materials = 0, failures = 0;
  std::map<int, int> byExitCode;    // failed archives by exit code
  std::vector<std::string> failed;  // "PATH (exit N): message", in listing order
};

// Writes OUT/summary.jsonl from the archives' rows. False when the summary
// cannot be written.
bool WriteBatchSummary(const std::vector<ZephmatBatchArchive>& archives, const std::filesystem::path& out,
                       ZephmatBatchTotals& totals);

// The short summary: counts, totals, the failed archives (the first few).
void PrintBatchTotals(const ZephmatBatchTotals& totals, const std::filesystem::path& out, std::ostream& stream);
