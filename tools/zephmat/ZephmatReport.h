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
  // Read, not copied: it must outlive the report.
  const ZephmatImportResult* import = nullptr;
  const QORListValQORUnicodeString* cacheKeys = nullptr;
  const QORListPtrQORBaseUnknown* cacheMaterials = nullptr;
  // What the report keeps of each material.
  enum Materials {
    Kinds,         // its kind alone: enough for the table
    Descriptions,  // its description as a JSON tree: for ToJson
    Texts,         // its description as text: for WriteJson only
    Recorded,      // its description recorded (ZephmatDescriptionTape): for
                   // trees made off the host thread (export, preview)
  };
  Materials materials = Descriptions;
};

class ZephmatReport {
public:
  // Reads every material now (before the idle flush), for what the input
  // asks.
  explicit ZephmatReport(const ZephmatReportInput& input);

  void SetExtracted(std::vector<std::string> files) { _extracted = std::move(files); }
  void SetFreedByFlush(int freed) { _freedByFlush = freed; }
  // Things the import went on without (settings, environment image).
  void SetWarnings(std::vector<std::string> warnings) { _warnings = std::move(warnings); }

  // Whether every entry could be read (and parsed, when meant as XML).
  bool ArchiveReadInFull() const { return _import->damagedEntries.empty(); }
  int FailedElements() const;
  // Materials some element was given, and those only the cache holds.
  int HandedOutMaterials() const { return _handedOut; }
  int CacheOnlyMaterials() const { return MaterialCount() - _handedOut; }

  // WriteJson writes the bytes of ToJson's dump with an indent of two
  // (strings that are no UTF-8 have U+FFFD in place of their stray bytes),
  // without building the tree. ToJson needs the materials' descriptions,
  // WriteJson them or their texts.
  nlohmann::json ToJson() const;
  void WriteJson(std::ostream& out) const;
  void PrintTable(std::ostream& out) const;
  // The table in two parts: the rows, the damaged entries and the dropped
  // connections, which need neither the extracted files nor the idle
  // flush's count, then the summary lines, which do.
  void PrintTableRows(std::ostream& out) const;
  void PrintTableEnd(std::ostream& out) const;

  // What export and preview make their scene of, without the tree: the
  // import, each element's material ordinal (1 for "m1", 0 for none), each
  // material's kind and (when the input asked for them) description.
  const std::string& Archive() const { return _archive; }
  const ZephmatImportResult& Import() const { return *_import; }
  int ElementMaterial(size_t element) const { return _elementMaterials[element]; }
  int MaterialCount() const { return static_cast<int>(_kindOf.size()); }
  const std::string& Kind(int ordinal) const { return _kindNames[_kindOf[static_cast<size_t>(ordinal) - 1]]; }
  const nlohmann::json& Description(int ordinal) const { return _descriptions[static_cast<size_t>(ordinal) - 1]; }
  const std::string& Recorded(int ordinal) const { return _recorded[static_cast<size_t>(ordinal) - 1]; }

  // The report's smaller parts, the same in every way of writing it (the
  // preview page carries them too).
  nlohmann::json DamagedJson() const;
  nlohmann::json DroppedJson() const;
  nlohmann::json SummaryJson() const;
  const std::vector<std::string>& Warnings() const { return _warnings; }

private:
  struct CacheEntry {
    std::string key;
    int material;  // ordinal
  };

  std::string _archive;
  const ZephmatImportResult* _import;
  int _handedOut = 0;
  std::vector<std::string> _warnings;
  // Materials by ordinal (1 for "m1"); an element's 0 is none.
  std::vector<int> _elementMaterials;
  // Each material's kind as its place among the few distinct kinds: the
  // table reads one for every element, and a million elements then read a
  // small array instead of a string each.
  std::vector<unsigned char> _kindOf;
  std::vector<std::string> _kindNames;
  // What the table's layout needs of every element, gathered in the one
  // pass that gives the elements their materials.
  size_t _entryWidth = 0;
  size_t _pathWidth = 0;
  int _failures = 0;
  // By ordinal, each empty unless the input asked for it.
  std::vector<nlohmann::json> _descriptions;
  std::vector<std::string> _texts;  // laid out two levels deep, as in the report
  std::vector<std::string> _recorded;
  std::vector<CacheEntry> _cache;
  std::vector<std::string> _extracted;
  int _freedByFlush = 0;
};

std::string ResultText(HRESULT result);

// One diagnostic as the report writes it.
nlohmann::json ReasonJson(const QORDiagnostic& reason);

// A material's id in the report: "m" and its ordinal.
std::string MaterialId(int ordinal);
