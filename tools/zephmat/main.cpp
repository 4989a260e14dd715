// zephmat ARCHIVE: imports the rendering materials of a Zeph archive the way
// the platform does and reports what every material holds.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "QORApplication.h"
#include "QORGraphicMaterial.h"
#include "QORSettingRepository.h"
#include "QORTrace.h"
#include "QORZephArchive.h"
#include "QORZephImportUtilities.h"
#include "ZephmatImport.h"
#include "ZephmatOptions.h"
#include "ZephmatPlugin.h"
#include "ZephmatReport.h"
#include "ZephmatTempFolder.h"

namespace {

constexpr int ExitUnusableInput = 1;

// Lines of occurrence ids, a tab, a count. Returns false on a line that is
// neither blank nor of that form.
bool ReadOccurrences(const std::string& path, std::string& error) {
  // A folder opens as a stream that reads as empty: refuse it outright.
  std::error_code ec;
  std::ifstream in;
  if (std::filesystem::is_regular_file(path, ec)) in.open(path);
  if (!in.is_open()) {
    error = "cannot read the occurrences file " + path;
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const size_t tab = line.rfind('\t');
    int count = 0;
    std::istringstream countText(tab == std::string::npos ? "" : line.substr(tab + 1));
    if (tab == std::string::npos || tab == 0 || !(countText >> count) || !countText.eof()) {
      error = path + ":" + std::to_string(number) + ": expected occurrence ids, a tab and a count";
      return false;
    }
    QORZephImportUtilities::SetOccurrence(QORUnicodeString(line.substr(0, tab)), count);
  }
  return true;
}

int Fail(const std::string& message) {
  std::cerr << "zephmat: " << message << "\n";
  return ExitUnusableInput;
}

}  // namespace

int main(int argc, char** argv) {
  ZephmatOptions options;
  if (int code = ParseZephmatOptions(argc, argv, options); code >= 0) return code;

  if (options.trace) QORTrace::Enable("QORRmaImport", 9);
  if (!options.settingsDir.empty()) QORSettingRepository::SetSettingsDirectory(options.settingsDir.c_str());

  std::string error;
  if (!options.occurrencesFile.empty() && !ReadOccurrences(options.occurrencesFile, error)) return Fail(error);

  QORApplication application("zephmat");
  ZephmatPlugin plugin;
  if (!plugin.Load(error)) return Fail(error);

  QORIZephImportManager* manager = nullptr;
  if (QORZephArchive::Open(options.archive.c_str(), manager, &error) < 0 || !manager)
    return Fail("cannot read " + options.archive + ": " + error);

  ZephmatTempFolder temp;
  if (!temp.Prepare(options.extractDir, error)) {
    manager->Release();
    return Fail(error);
  }

  ZephmatImportResult result;
  {
    QORZephImportScope scope(manager);
    ImportArchive(*manager, *plugin.Streaming(), result);
  }

  ZephmatReport report({options.archive, &result, plugin.CacheKeys(), plugin.CacheMaterials()});
  report.SetExtracted(temp.WrittenFiles());

  // The platform's next idle moment: the cache gives its references back.
  const int aliveBefore = QORGraphicMaterial::GetAliveCount();
  application.ProcessIdle();
  report.SetFreedByFlush(aliveBefore - QORGraphicMaterial::GetAliveCount());
  manager->Release();

  if (options.jsonFile.empty()) {
    report.PrintTable(std::cout);
  } else if (options.jsonFile == "-") {
    std::cout << report.ToJson().dump(2) << "\n";
  } else {
    std::ofstream out(options.jsonFile, std::ios::trunc);
    out << report.ToJson().dump(2) << "\n";
    if (!out) return Fail("cannot write " + options.jsonFile);
  }
  QORZephImportUtilities::ClearOccurrences();
  return 0;
}
