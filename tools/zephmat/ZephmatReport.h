// The report of an import: as JSON, or as a table that a person reads.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "ZephmatImport.h"

class QORListPtrQORBaseUnknown;
class QORListValQORUnicodeString;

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

  nlohmann::json ToJson() const;
  void PrintTable(std::ostream& out) const;

private:
  std::string _archive;
  std::vector<ZephmatElementResult> _elements;
  std::vector<ZephmatDroppedConnection> _dropped;
  std::vector<std::string> _elementMaterialIds;  // "" for none
  nlohmann::json _materials = nlohmann::json::object();
  std::vector<std::string> _materialKinds;
  nlohmann::json _cache = nlohmann::json::array();
  std::vector<std::string> _extracted;
  int _freedByFlush = 0;
};

std::string ResultText(HRESULT result);
