// summary.jsonl and the printed summary of a batch.
#include "ZephmatBatchSummary.h"

#include <fstream>
#include <sstream>

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Keeps one small JSON row per job and combines the rows into summary.jsonl, running totals and a
// short printed text. A row is stored under its job number but also names its archive, and it is
// accepted only when both agree. The summary pass walks the archives in listing order and fills
// the totals that the printing function then shows, so it has to run first. The job log reader
// stands apart and yields exit codes and run times by sequence number.
constexpr size_t FailuresPrinted = 10;

// Bytes that are not UTF-8, in a message for instance, are replaced instead of making the dump
// throw.
std::string Dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// A name on one printed line.
std::string OneLine(std::string text) {
  // Stepping by 2 passes over the backslash and n just put in: in "a\nb" the break at 1 is
  // replaced and the search goes on at 3.
  for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) text.replace(at, 1, "\\n");
  return text;
}

}  // namespace

// Job 7 gives logs/7.err but rows/7.json and reports/7.json. Only the path is built; the folder is
// not created.
fs::path BatchJobFile(const fs::path& out, const char* folder, int id) {
  const std::string name = std::to_string(id) + (std::string(folder) == "logs" ? ".err" : ".json");
  return out / folder / name;
}

bool ReadBatchRow(const fs::path& out, int id, const std::string& path, json& row) {
  std::ifstream in(BatchJobFile(out, "rows", id));
  if (!in.is_open()) return false;
  std::string line;
  std::getline(in, line);
  // An empty or damaged file gives a discarded value, so the test below returns false and the
  // archive counts as having no row.
  row = json::parse(line, nullptr, false);
  return row.is_object() && row.contains("archive") && row["archive"] == path && row.contains("exit_code") &&
         row["exit_code"].is_number_integer();
}

bool WriteBatchRow(const fs::path& out, int id, const json& row) {
  const fs::path file = BatchJobFile(out, "rows", id);
  // Renaming a finished file into place means that a reader finds a whole row or none, even if the
  // job is killed while writing.
  const fs::path written = file.string() + ".new";
  {
    std::ofstream stream(written, std::ios::trunc);
    stream << Dump(row) << "\n";
    stream.close();
    if (!stream) return false;
  }
  std::error_code ec;
  fs::rename(written, file, ec);
  return !ec;
}

// A header, then Seq, Host, Starttime, JobRuntime, Send, Receive, Exitval,
// Signal, Command, tab-separated.
std::map<int, ZephmatJobRecord> ReadBatchJobLog(const fs::path& path, std::streamoff from) {
  std::map<int, ZephmatJobRecord> jobs;
  std::ifstream in(path);
  // If the file could not be opened, this and the reads fail quietly and the map comes back empty.
  in.seekg(from);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, '\t')) fields.push_back(field);
    // The command is the ninth field and is not used, so tabs inside it do no harm.
    if (fields.size() < 8) continue;
    try {
      const int seq = std::stoi(fields[0]);
      ZephmatJobRecord record;
      record.runtime = std::stod(fields[3]);
      const int signal = std::stoi(fields[7]);
      // A signal takes precedence over the Exitval column: signal 9 is recorded as 137.
      record.exitCode = signal != 0 ? 128 + signal : std::stoi(fields[6]);
      // Stored only after every number has parsed, so a bad line leaves an earlier record of the
      // same job untouched.
      jobs[seq] = record;
    } catch (const std::exception&) {
      continue;  // the header, or a line cut short by a kill
    }
  }
  return jobs;
}

// Counts are added to what totals already holds, so pass a fresh one. Each archive ends up as
// imported, failed or not run.
bool WriteBatchSummary(const std::vector<ZephmatBatchArchive>& archives, const fs::path& out,
                       ZephmatBatchTotals& totals) {
  std::ofstream summary(out / "summary.jsonl", std::ios::trunc);
  totals.archives = archives.size();
  for (const ZephmatBatchArchive& archive : archives) {
    const std::string name = EscapedBatchName(archive.path);
    json line = {{"path", name}};
    // Tells a reader that \xHH in the path stands for a raw byte and is not literal text.
    if (name != archive.path) line["path_escaped"] = true;
    json row;
    if (!archive.unfit.empty()) {
      line["exit_code"] = 1;
      line["message"] = "zephmat: " + name + ": " + archive.unfit;
    } else if (!ReadBatchRow(out, archive.id, archive.path, row)) {
      line["job"] = archive.id;
      // Null, not a number, sets a job without a usable row apart from a failure; it is left out
      // of the failed list and the exit code counts.
      line["exit_code"] = nullptr;
      ++totals.notRun;
      summary << Dump(line) << "\n";
      continue;
    } else {
      line["job"] = archive.id;
      for (const char* key : {"exit_code", "time", "elements", "materials", "failures", "message"})
        if (row.contains(key)) line[key] = row[key];
    }
    // An integer is certain here: unfit names were given 1, and ReadBatchRow refuses rows without
    // an integer exit code.
    const int exitCode = line["exit_code"].get<int>();
    if (exitCode != 0) {
      ++totals.byExitCode[exitCode];
      const std::string message = line.value("message", "");
      totals.failed.push_back(OneLine(name) + " (exit " + std::to_string(exitCode) + ")" +
                              (message.empty() ? "" : ": " + OneLine(message)));
    } else {
      ++totals.imported;
      line["report"] = BatchJobFile(out, "reports", archive.id).string();
      totals.elements += line.value("elements", 0LL);
      totals.materials += line.value("materials", 0LL);
      totals.failures += line.value("failures", 0LL);
    }
    summary << Dump(line) << "\n";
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
  // The test also keeps the unsigned subtraction from wrapping. With 12 failures, 10 are printed
  // and the line says 2 more.
  if (totals.failed.size() > FailuresPrinted)
    stream << "... and " << totals.failed.size() - FailuresPrinted << " more failed\n";
  stream << "summary: " << EscapedBatchName((out / "summary.jsonl").string())
         << ", job log: " << EscapedBatchName((out / "joblog.tsv").string()) << "\n";
}
