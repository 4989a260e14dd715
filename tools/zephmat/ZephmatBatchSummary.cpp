// summary.jsonl and the printed summary of a batch.
#include "ZephmatBatchSummary.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr size_t FailuresPrinted = 10;

// The first line of a job's standard error: zephmat's own message.
std::string FirstLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

}  // namespace

// A header, then Seq, Host, Starttime, JobRuntime, Send, Receive, Exitval,
// Signal, Command, tab-separated.
std::map<int, ZephmatJobRecord> ReadBatchJobLog(const fs::path& path) {
  std::map<int, ZephmatJobRecord> jobs;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, '\t')) fields.push_back(field);
    if (fields.size() < 8) continue;
    try {
      const int seq = std::stoi(fields[0]);
      ZephmatJobRecord record;
      record.runtime = std::stod(fields[3]);
      const int signal = std::stoi(fields[7]);
      record.exitCode = signal != 0 ? 128 + signal : std::stoi(fields[6]);
      jobs[seq] = record;
    } catch (const std::exception&) {
      continue;  // a line cut short by a kill
    }
  }
  return jobs;
}

bool WriteBatchSummary(const std::vector<std::string>& archives, const fs::path& out, ZephmatBatchTotals& totals) {
  const auto jobs = ReadBatchJobLog(out / "joblog.tsv");
  std::ofstream summary(out / "summary.jsonl", std::ios::trunc);
  totals.archives = archives.size();
  for (size_t i = 0; i < archives.size(); ++i) {
    const std::string seq = std::to_string(i + 1);
    json line = {{"path", archives[i]}};
    auto job = jobs.find(static_cast<int>(i) + 1);
    if (job == jobs.end()) {
      line["exit_code"] = nullptr;
      ++totals.notRun;
      summary << line.dump() << "\n";
      continue;
    }
    const int exitCode = job->second.exitCode;
    line["exit_code"] = exitCode;
    line["time"] = job->second.runtime;
    if (exitCode != 0) {
      ++totals.byExitCode[exitCode];
      const std::string message = FirstLine(out / "logs" / (seq + ".err"));
      if (!message.empty()) line["message"] = message;
      totals.failed.push_back(archives[i] + " (exit " + std::to_string(exitCode) + ")" +
                              (message.empty() ? "" : ": " + message));
      summary << line.dump() << "\n";
      continue;
    }
    ++totals.imported;
    const fs::path reportFile = out / "reports" / (seq + ".json");
    std::ifstream in(reportFile);
    const json report = json::parse(in, nullptr, false);
    if (report.is_object()) {
      const json& elements = report.value("elements", json::array());
      // The report counts its failing elements itself.
      const long long failing = report.value("summary", json::object()).value("failures", 0LL);
      const size_t materials = report.value("materials", json::object()).size();
      line["elements"] = elements.size();
      line["materials"] = materials;
      line["failures"] = failing;
      line["report"] = reportFile.string();
      totals.elements += static_cast<long long>(elements.size());
      totals.materials += static_cast<long long>(materials);
      totals.failures += failing;
    }
    summary << line.dump() << "\n";
  }
  summary.close();
  return static_cast<bool>(summary);
}

void PrintBatchTotals(const ZephmatBatchTotals& totals, const fs::path& out, std::ostream& stream) {
  stream << "archives: " << totals.archives << ", imported: " << totals.imported << ", failed: " << totals.failed.size();
  if (!totals.byExitCode.empty()) {
    stream << " (";
    bool first = true;
    for (const auto& [code, count] : totals.byExitCode) {
      stream << (first ? "" : ", ") << "exit " << code << ": " << count;
      first = false;
    }
    stream << ")";
  }
  stream << ", not run: " << totals.notRun << "\n"
         << "elements: " << totals.elements << ", materials: " << totals.materials
         << ", failures: " << totals.failures << "\n";
  for (size_t i = 0; i < totals.failed.size() && i < FailuresPrinted; ++i) stream << "failed: " << totals.failed[i] << "\n";
  if (totals.failed.size() > FailuresPrinted)
    stream << "... and " << totals.failed.size() - FailuresPrinted << " more failed\n";
  stream << "summary: " << (out / "summary.jsonl").string() << ", job log: " << (out / "joblog.tsv").string() << "\n";
}
