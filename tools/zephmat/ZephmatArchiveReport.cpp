// The import run as a child zephmat whose JSON report and extracted files
// stay in a private folder until the report is done with.
#include "ZephmatArchiveReport.h"

#include <fstream>

#include "ZephmatChildRun.h"

int ZephmatArchiveReport::Run(const ZephmatImportOptions& options, std::string& error) {
  if (!_folder.Make("zephmat-export", error)) return 1;
  const std::string reportFile = _folder.Path() + "/report.json";
  std::vector<std::string> arguments = {ZephmatExecutable(), "--json", reportFile, "--extract-dir",
                                        _folder.Path() + "/files"};
  if (!options.settingsDir.empty()) arguments.insert(arguments.end(), {"--settings", options.settingsDir});
  if (!options.occurrencesFile.empty()) arguments.insert(arguments.end(), {"--occurrences", options.occurrencesFile});
  // After "--" an archive whose name starts with a dash is still the archive.
  arguments.insert(arguments.end(), {"--", options.archive});
  const int code = RunChild(arguments, error);
  if (code < 0) return 1;
  // An archive with entries that cannot be read exits 1 with its report
  // written: what could be read is still exported. Any other failure left
  // no report, and its message is printed already.
  std::error_code ec2;
  if (code != 0 && (code != 1 || !std::filesystem::is_regular_file(reportFile, ec2))) return code;
  std::ifstream in(reportFile);
  _report = nlohmann::json::parse(in, nullptr, false);
  if (_report.is_discarded() || !_report.is_object()) {
    error = "the import's report cannot be read";
    return 1;
  }
  return 0;
}
