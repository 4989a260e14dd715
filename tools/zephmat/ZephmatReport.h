// The report of an import: as JSON, or as a table that a person reads.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "ZephmatImport.h"

class QORListPtrQORBaseUnknown;
class QORListValQORUnicodeString;

// The report's layout version: raised when a field changes meaning or goes;
// new fields alone do not raise it (docs/report.md).
constexpr int kZephmatReportSchemaVersion = 1;

struct ZephmatReportInput {
  std::string archive;
  const ZephmatImportResult* import = nullptr;
  const QORListValQORUnicodeString* cacheKeys = nullptr;
  const QORListPtrQORBaseUnknown* cacheMaterials = nullptr;
};

class ZephmatReport {
public:
  // Reads every material now (before the idle flush).
  explicit ZephmatReport(const ZephmatReportInput& input);

  void SetExtracted(std::vector<std::string> files) { _extracted = std::move(files); }
  void SetFreedByFlush(int freed) { _freedByFlush = freed; }
  // Things the import went on without (settings, environment image).
  void SetWarnings(std::vector<std::string> warnings) { _warnings = std::move(warnings); }

  // Whether every entry could be read (and parsed, when meant as XML).
  bool ArchiveReadInFull() const { return _damaged.empty(); }
  int FailedElements() const;
  // Materials some element was given, and those only the cache holds.
  int HandedOutMaterials() const { return _handedOut; }
  int CacheOnlyMaterials() const { return static_cast<int>(_materials.size()) - _handedOut; }

  nlohmann::json ToJson() const;
  void PrintTable(std::ostream& out) const;

private:
  std::string _archive;
  std::vector<ZephmatElementResult> _elements;
  std::vector<ZephmatDroppedConnection> _dropped;
  std::vector<ZephmatEntryProblem> _damaged;
  int _entries = 0;
  int _xmlEntries = 0;
  int _handedOut = 0;
  std::vector<std::string> _warnings;
  std::vector<std::string> _elementMaterialIds;  // "" for none
  nlohmann::json _materials = nlohmann::json::object();
  std::vector<std::string> _materialKinds;
  nlohmann::json _cache = nlohmann::json::array();
  std::vector<std::string> _extracted;
  int _freedByFlush = 0;
};

std::string ResultText(HRESULT result);

// One diagnostic as the report writes it.
nlohmann::json ReasonJson(const QORDiagnostic& reason);
