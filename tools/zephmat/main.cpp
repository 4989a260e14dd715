// zephmat ARCHIVE: imports the rendering materials of a Zeph archive the way
// the platform does and reports what every material holds; zephmat export,
// preview and batch build on that report.
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "QORApplication.h"
#include "QORGraphicMaterial.h"
#include "QORRefPtr.h"
#include "QORSettingRepository.h"
#include "QORTrace.h"
#include "QORWorkAhead.h"
#include "QORZephArchive.h"
#include "QORZephImportUtilities.h"
#include "ZephmatBeside.h"
#include "ZephmatChecks.h"
#include "ZephmatCommands.h"
#include "ZephmatDescriptionTrees.h"
#include "ZephmatImport.h"
#include "ZephmatOptions.h"
#include "ZephmatPlugin.h"
#include "ZephmatReport.h"
#include "ZephmatShow.h"
#include "ZephmatSignals.h"
#include "ZephmatTempFolder.h"

namespace {

constexpr int kExitReadInFull = 0;
constexpr int kExitUnusableInput = 1;
constexpr int kExitSomeElementFailed = 3;

// Lines of occurrence ids, a tab, a count. Returns false on a line that is
// neither blank nor of that form.
bool ReadOccurrences(const std::string& path, std::string& error) {
  // A folder opens as a stream that reads as empty: refuse it outright.
  std::error_code ec;
  std::ifstream in;
  if (std::filesystem::is_regular_file(path, ec)) in.open(path);
  if (!in.is_open()) {
    error = "cannot read the occurrences file " + path + ": " +
            (std::filesystem::exists(path, ec) ? "not a readable regular file" : "No such file or directory");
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
  return kExitUnusableInput;
}

void Warn(const std::string& message) { std::cerr << "zephmat: warning: " << message << "\n"; }

// Colour only for a terminal that is not asked to do without.
bool UseColour() {
  const char* noColour = std::getenv("NO_COLOR");
  if (noColour && *noColour) return false;
  const char* term = std::getenv("TERM");
  if (term && std::string(term) == "dumb") return false;
  return isatty(STDOUT_FILENO) == 1;
}

// The first element whose import ran out of memory, as "ENTRY PATH"; empty
// when none did.
std::string OutOfMemoryElement(const ZephmatImportResult& result) {
  for (const ZephmatElementResult& element : result.elements)
    if (element.result == E_OUTOFMEMORY) return std::string(element.entry) + " " + std::string(element.path);
  return {};
}

// What the run keeps to the process's end, never freed (see Run).
template <typename T>
T* KeepToExit(T* kept) {
  static std::vector<const void*>* const keptToExit = new std::vector<const void*>;
  keptToExit->push_back(kept);
  return kept;
}

// libzip converts every entry's time with mktime, and without TZ the C
// library looks at /etc/localtime again on every call; naming that same
// file once makes it read the zone once, with the same times.
void NameTheLocalZone() {
  const char* zone = std::getenv("TZ");
  if (!zone) setenv("TZ", ":/etc/localtime", 0);
}

int Run(int argc, char** argv, std::string& stage) {
  ZephmatOptions options;
  if (int code = RunZephmatCommand(argc, argv, options); code >= 0) return code;
  // export and preview import as the report does, then write the scene.
  const bool scene = options.command == "export" || options.command == "preview";
  if (!scene) {
    if (int code = ParseZephmatOptions(argc, argv, options); code >= 0) return code;
  }

  if (options.trace) QORTrace::Enable("QORRmaImport", 9);
  if (!options.settingsDir.empty()) QORSettingRepository::SetSettingsDirectory(options.settingsDir.c_str());

  std::string error;
  // Everything that could keep the run from delivering is checked before
  // the import starts.
  if (!CheckArchivePath(options.archive, error)) return Fail(error);
  const bool jsonToFile = !options.jsonFile.empty() && options.jsonFile != "-";
  if (jsonToFile && !CheckOutputFile(options.jsonFile, error)) return Fail(error);
  if (scene && !CheckSceneOutput(options, error)) return Fail(error);
  if (!options.occurrencesFile.empty() && !ReadOccurrences(options.occurrencesFile, error)) return Fail(error);

  std::vector<std::string> warnings = CheckBudgets();
  for (const std::string& warning : warnings) Warn(warning);

  NameTheLocalZone();
  stage = "loading the plug-in";
  QORApplication application("zephmat");
  ZephmatPlugin plugin;
  if (!plugin.Load(error)) return Fail(error);

  stage = "opening " + options.archive;
  QORRefPtr<QORIZephImportManager> manager;
  if (QORZephArchive::Open(options.archive.c_str(), manager.out(), &error) < 0 || !manager)
    return Fail("cannot read " + options.archive + ": " + error);
  if (manager->GetEntryCount() == 0)
    return Fail("cannot read " + options.archive + ": the zip archive holds no entries");

  ZephmatTempFolder temp;
  if (!temp.Prepare(options.extractDir, error)) return Fail(error);

  stage = "importing " + options.archive;
  // The result and the report live to the process's end: freeing
  // their hundreds of thousands of strings at the exit only costs time.
  // They stay reachable through KeepToExit, so leak checkers do not count
  // them.
  ZephmatImportResult& result = *KeepToExit(new ZephmatImportResult);
  {
    // Entries may be read, and textures decoded, ahead on a second thread
    // while the import runs; the temporary folder's variable is set before
    // and unset after.
    std::optional<QORWorkAhead::Scope> workAhead;
    if (!options.noWorkAhead) workAhead.emplace();
    QORZephImportScope scope(manager.get());
    ImportArchive(*manager, *plugin.Streaming(), result);
  }
  // What the plug-in could not use of its settings and resources, and what
  // it did instead, as it told the diagnostics (each once).
  for (const QORDiagnostic& warning : QORDiagnostics::TakeWarnings()) {
    warnings.push_back(warning.message);
    Warn(warning.message);
  }
  if (const std::string where = OutOfMemoryElement(result); !where.empty()) {
    application.ProcessIdle();  // the cache gives back what it holds
    manager.reset();
    QORZephImportUtilities::ClearOccurrences();
    return Fail("out of memory while importing " + where);
  }
  stage = "writing the report";

  // The table needs each material's kind alone, show the descriptions as
  // JSON trees, export and preview those trees too but made off this thread
  // from the descriptions recorded, the JSON report their text.
  const ZephmatReportInput::Materials materials = options.command == "show" ? ZephmatReportInput::Descriptions
                                                  : scene                   ? ZephmatReportInput::Recorded
                                                  : options.jsonFile.empty() ? ZephmatReportInput::Kinds
                                                                             : ZephmatReportInput::Texts;
  // The extracted files are listed (the folder read, nothing else) while
  // the report is built from the results and the materials.
  ZephmatReport* built = nullptr;
  std::vector<std::string> extracted;
  ZephmatRunBeside([&] { extracted = temp.WrittenFiles(); },
                   [&] {
                     built = KeepToExit(new ZephmatReport(
                         {options.archive, &result, plugin.CacheKeys(), plugin.CacheMaterials(), materials}));
                   });
  ZephmatReport& report = *built;
  report.SetExtracted(std::move(extracted));
  report.SetWarnings(warnings);

  // The platform's next idle moment: the cache gives its references back.
  // The table's rows need neither the flush nor what it frees (the report
  // holds what they show), so they are printed meanwhile on a thread of
  // their own, and its last lines, which count what the flush freed, after
  // it. Not with the trace on: its lines on standard error keep their
  // place among the table's.
  const bool tableBeside = options.command != "show" && !scene && options.jsonFile.empty() && !options.trace;
  const auto flush = [&] {
    const int aliveBefore = QORGraphicMaterial::GetAliveCount();
    application.ProcessIdle();
    report.SetFreedByFlush(aliveBefore - QORGraphicMaterial::GetAliveCount());
  };
  if (tableBeside)
    ZephmatRunBeside([&] { report.PrintTableRows(std::cout); }, flush);
  else
    flush();
  // The scene's trees are made while this thread goes on with the archive's
  // names and the scene; they stay, like the report, to the process's end,
  // their threads joined however the run ends. Begun after the flush: their
  // allocations would share the arenas of the import's threads, whose
  // textures the flush frees, and the two waited on each other's locks.
  ZephmatDescriptionTrees* const trees = scene ? KeepToExit(new ZephmatDescriptionTrees(report)) : nullptr;
  struct JoinTrees {
    ZephmatDescriptionTrees* trees;
    ~JoinTrees() {
      if (trees) trees->Join();
    }
  } joinTrees{trees};
  // The archive's trees, like the report, go with the process: freeing
  // them one by one only costs time.
  QORIZephImportManager* const archive = KeepToExit(manager.release());
  QORZephImportUtilities::ClearOccurrences();

  if (options.command == "show") {
    PrintShow(report.ToJson(), options.keys, UseColour(), std::cout);
  } else if (scene) {
    // The extracted files are still there: the scene copies or reads them.
    if (!WriteScene(options, report, *trees, *archive, error)) return Fail(error);
  } else if (tableBeside) {
    report.PrintTableEnd(std::cout);
  } else if (options.jsonFile.empty()) {
    report.PrintTable(std::cout);
  } else if (options.jsonFile == "-") {
    report.WriteJson(std::cout);
    std::cout << "\n";
  } else {
    std::ofstream out(options.jsonFile, std::ios::trunc);
    report.WriteJson(out);
    out << "\n";
    out.close();
    if (!out) {
      // A report cut short (a full disk, a file-size limit) is not left
      // behind as if it were one; what is at the name when it is not a
      // regular file (a pipe, a device) is the reader's.
      const int cause = errno;
      std::error_code ec;
      if (std::filesystem::is_regular_file(std::filesystem::symlink_status(options.jsonFile, ec)))
        std::filesystem::remove(options.jsonFile, ec);
      return Fail("cannot write " + options.jsonFile + ": " + QORErrnoText(cause));
    }
  }

  for (const auto& problem : result.damagedEntries)
    std::cerr << "zephmat: " << options.archive << ": " << problem.message
              << (problem.cause.empty() ? "" : ": " + problem.cause) << "\n";
  if (!report.ArchiveReadInFull()) return kExitUnusableInput;
  if (options.strict && report.FailedElements() > 0) {
    std::cerr << "zephmat: " << report.FailedElements() << " of " << result.elements.size()
              << " elements gave no material\n";
    return kExitSomeElementFailed;
  }
  return kExitReadInFull;
}

}  // namespace

// Running out of memory is unusable input too (an archive asking for more
// than the machine gives): exit 1 with what was being done, never an abort.
// So is what the system refuses past the checks made for it, a thread it
// will not start above all (the steps that spread their work over threads
// give up and let every thread they started end).
int main(int argc, char** argv) {
  // No fast bins: a run frees millions of small strings, and with fast bins
  // every larger allocation first sweeps them all back together
  // (malloc_consolidate), which cost more than the bins saved.
  mallopt(M_MXFAST, 0);
  ZephmatSignals::Install();
  std::string stage = "starting";
  try {
    return Run(argc, argv, stage);
  } catch (const std::bad_alloc&) {
    return Fail("out of memory while " + stage);
  } catch (const std::system_error& failure) {
    return Fail("the system refused a request while " + stage + ": " + failure.what());
  }
}
