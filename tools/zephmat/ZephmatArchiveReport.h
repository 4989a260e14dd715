// The report of one archive, made by running zephmat's import in a child
// process with the files kept: what export and preview build on.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ZephmatPrivateFolder.h"

struct ZephmatImportOptions {
  std::string archive;
  std::string settingsDir;
  std::string occurrencesFile;
};

class ZephmatArchiveReport {
public:
  ZephmatArchiveReport() = default;
  ZephmatArchiveReport(const ZephmatArchiveReport&) = delete;
  ZephmatArchiveReport& operator=(const ZephmatArchiveReport&) = delete;

  // Runs the import. Returns 0 with the report read (also when the archive
  // was not read in full: the report says so), else the import's exit code
  // (its message already printed) or 1 with error set.
  int Run(const ZephmatImportOptions& options, std::string& error);

  const nlohmann::json& Json() const { return _report; }

private:
  // The report and the extracted files, removed with the report.
  ZephmatPrivateFolder _folder;
  nlohmann::json _report;
};
