// One archive of a batch: the child import, its reason and its summary row.
#include "ZephmatBatchJob.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "ZephmatChildRun.h"


using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The report's members stand one a line with an indent of two, and a line
// feed inside a string is always written as \n: this text can only be the
// top level's member.
constexpr const char* kArchiveMember = "{\n  \"archive\": ";
constexpr const char* kSummaryMember = "\n  \"summary\": ";
constexpr size_t kTailBytes = 64 * 1024;

std::string ReadRange(std::ifstream& in, std::streamoff from, size_t count) {
  std::string bytes(count, '\0');
  in.clear();
  in.seekg(from);
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

// One JSON value at the start of text (what follows it is left unread).
json ValueAt(const std::string& text, size_t at) {
  std::istringstream stream(text.substr(at));
  json value;
  try {
    stream >> value;
  } catch (const json::exception&) {
    return json();
  }
  return value;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WriteRow(const std::string& path, const json& row, std::string& error) {
  // Renamed into place: a row is there whole or not at all, whatever
  // stops the job.
  const std::string written = path + ".new";
  {
    std::ofstream out(written, std::ios::trunc);
    out << row.dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
    out.close();
    if (!out) {
      error = "cannot write " + written;
      return false;
    }
  }
  if (std::rename(written.c_str(), path.c_str()) != 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

int Fail(const std::string& message) {
  std::cerr << "zephmat: " << message << "\n";
  return 1;
}

}  // namespace

bool ReadReportCounts(const fs::path& report, ZephmatReportCounts& counts) {
  std::ifstream in(report, std::ios::binary);
  if (!in.is_open()) return false;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size <= 0) return false;

  const std::string head = ReadRange(in, 0, std::min<size_t>(static_cast<size_t>(size), kTailBytes));
  const std::string archiveMember(kArchiveMember);
  if (head.compare(0, archiveMember.size(), archiveMember) != 0) return false;
  const json archive = ValueAt(head, archiveMember.size());
  if (!archive.is_string()) return false;
  counts.archive = archive.get<std::string>();

  // The summary stands near the end; long warnings after it may push it
  // out of the tail, and then the whole file is searched.
  const size_t tailStart = static_cast<size_t>(size) > kTailBytes ? static_cast<size_t>(size) - kTailBytes : 0;
  std::string tail = ReadRange(in, static_cast<std::streamoff>(tailStart), static_cast<size_t>(size) - tailStart);
  size_t at = tail.rfind(kSummaryMember);
  if (at == std::string::npos && tailStart > 0) {
    tail = ReadRange(in, 0, static_cast<size_t>(size));
    at = tail.rfind(kSummaryMember);
  }
  if (at == std::string::npos) return false;
  const json summary = ValueAt(tail, at + std::strlen(kSummaryMember));
  if (!summary.is_object()) return false;
  for (const char* key : {"elements", "failures", "materials_handed_out", "materials_cache_only"})
    if (!summary.contains(key) || !summary[key].is_number_integer()) return false;
  counts.elements = summary["elements"].get<long long>();
  counts.failures = summary["failures"].get<long long>();
  counts.materials = summary["materials_handed_out"].get<long long>() + summary["materials_cache_only"].get<long long>();
  return true;
}

std::string ZephmatReason(const std::string& errorText) {
  std::istringstream lines(errorText);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("zephmat: ", 0) == 0 && line.rfind("zephmat: warning: ", 0) != 0) return line;
  }
  return {};
}

int RunBatchJob(const ZephmatBatchJobOptions& options) {
  // On a machine that shares nothing with the one that runs the batch, the
  // folders of the results are not there yet.
  std::error_code ec;
  for (const std::string& file : {options.report, options.row, options.log}) {
    const fs::path folder = fs::path(file).parent_path();
    if (!folder.empty()) fs::create_directories(folder, ec);
  }
  fs::remove(options.row, ec);
  fs::remove(options.report, ec);

  const int log = open(options.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (log < 0) return Fail("cannot write " + options.log + ": " + std::strerror(errno));
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  std::vector<std::string> import{ZephmatExecutable(), "--json", options.report};
  if (options.noWorkAhead) import.push_back("--no-work-ahead");
  import.insert(import.end(), {"--", options.archive});
  const int status = RunChild(import, log, error);
  close(log);
  if (status < 0) return Fail(error);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);

  json row = {{"archive", options.archive}, {"exit_code", exitCode}, {"time", seconds}};
  ZephmatReportCounts counts;
  if (exitCode != 0) {
    std::string message = ZephmatReason(ReadText(options.log));
    if (message.empty())
      message = "zephmat: " + options.archive +
                (WIFSIGNALED(status) ? ": the import was ended by signal " + std::to_string(WTERMSIG(status))
                                     : ": the import ended with exit " + std::to_string(exitCode) + " and no reason");
    row["message"] = message;
  } else if (ReadReportCounts(options.report, counts) && counts.archive == options.archive) {
    row["elements"] = counts.elements;
    row["materials"] = counts.materials;
    row["failures"] = counts.failures;
  } else {
    // An import that says it delivered must have left its report.
    row["exit_code"] = 1;
    row["message"] = "zephmat: " + options.archive + ": the import left no report at " + options.report;
  }
  if (!WriteRow(options.row, row, error)) return Fail(error);
  return row["exit_code"].get<int>();
}
