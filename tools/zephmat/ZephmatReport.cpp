#include "ZephmatReport.h"

#include <cstdio>
#include <iomanip>
#include <map>

#include "QORGraphicMaterial.h"
#include "QORListPtrQORBaseUnknown.h"
#include "QORListValQORUnicodeString.h"
#include "ZephmatMaterialReport.h"

using nlohmann::json;

std::string ResultText(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
  return text;
}

json ReasonJson(const QORDiagnostic& reason) {
  json item = {{"severity", reason.severity == QORDiagnostic::Error ? "error" : "note"},
               {"rule", reason.rule},
               {"message", reason.message}};
  if (!reason.subject.empty()) item["subject"] = reason.subject;
  if (!reason.cause.empty()) item["cause"] = reason.cause;
  return item;
}

ZephmatReport::ZephmatReport(const ZephmatReportInput& input)
    : _archive(input.archive),
      _elements(input.import->elements),
      _dropped(input.import->dropped),
      _damaged(input.import->damagedEntries),
      _entries(input.import->entries),
      _xmlEntries(input.import->xmlEntries) {
  std::map<const QORGraphicMaterial*, std::string> ids;
  std::map<const QORGraphicMaterial*, std::string> keys;
  std::vector<const QORGraphicMaterial*> order;
  auto idOf = [&](const QORGraphicMaterial* material) {
    auto found = ids.find(material);
    if (found != ids.end()) return found->second;
    std::string id = "m" + std::to_string(ids.size() + 1);
    ids[material] = id;
    order.push_back(material);
    return id;
  };

  for (const auto& element : _elements) _elementMaterialIds.push_back(element.material ? idOf(element.material) : "");
  _handedOut = static_cast<int>(order.size());

  if (input.cacheKeys && input.cacheMaterials) {
    for (int i = 1; i <= input.cacheMaterials->Size(); ++i) {
      const auto* material = dynamic_cast<const QORGraphicMaterial*>((*input.cacheMaterials)[i]);
      const std::string key = (*input.cacheKeys)[i].ToUTF8();
      if (!material) continue;
      keys.emplace(material, key);
      _cache.push_back({{"key", key}, {"material", idOf(material)}});
    }
  }

  // Nothing is freed or changed while the report is built (the idle flush
  // comes after it), so alpha values can be remembered by pixel storage.
  ZephmatAlphaValues alpha;
  for (const QORGraphicMaterial* material : order) {
    json description = DescribeMaterial(*material, &alpha);
    auto key = keys.find(material);
    description["key"] = key == keys.end() ? json(nullptr) : json(key->second);
    _materials[ids[material]] = description;
  }
}

int ZephmatReport::FailedElements() const {
  int failures = 0;
  for (const auto& element : _elements) failures += element.result < 0 ? 1 : 0;
  return failures;
}

json ZephmatReport::ToJson() const {
  json elements = json::array();
  for (size_t i = 0; i < _elements.size(); ++i) {
    const auto& element = _elements[i];
    json reasons = json::array();
    for (const QORDiagnostic& reason : element.reasons) reasons.push_back(ReasonJson(reason));
    elements.push_back({{"entry", element.entry},
                        {"path", element.path},
                        {"tag", element.tag},
                        {"result", ResultText(element.result)},
                        {"material", _elementMaterialIds[i].empty() ? json(nullptr) : json(_elementMaterialIds[i])},
                        {"reasons", reasons}});
  }
  json damaged = json::array();
  for (const auto& problem : _damaged) {
    json item = {{"entry", problem.entry}, {"rule", problem.rule}, {"message", problem.message}};
    if (!problem.cause.empty()) item["cause"] = problem.cause;
    damaged.push_back(item);
  }
  json dropped = json::array();
  for (const auto& connection : _dropped)
    dropped.push_back({{"entry", connection.entry},
                       {"path", connection.path},
                       {"reference_ids", connection.referenceIds},
                       {"occurrence_ids", connection.occurrenceIds}});
  const json summary = {{"entries", _entries},
                        {"xml_entries", _xmlEntries},
                        {"damaged_entries", _damaged.size()},
                        {"elements", _elements.size()},
                        {"failures", FailedElements()},
                        {"materials_handed_out", HandedOutMaterials()},
                        {"materials_cache_only", CacheOnlyMaterials()},
                        {"files_extracted", _extracted.size()}};
  return {{"schema_version", kZephmatReportSchemaVersion},
          {"tool", {{"name", "zephmat"}, {"version", ZEPHMAT_VERSION}}},
          {"archive", _archive},
          {"read_in_full", ArchiveReadInFull()},
          {"damaged_entries", damaged},
          {"elements", elements},
          {"materials", _materials},
          {"cache", _cache},
          {"dropped", dropped},
          {"extracted", _extracted},
          {"freed_by_idle_flush", _freedByFlush},
          {"warnings", _warnings},
          {"summary", summary}};
}

void ZephmatReport::PrintTable(std::ostream& out) const {
  size_t entryWidth = 5, pathWidth = 8;
  for (const auto& element : _elements) {
    entryWidth = std::max(entryWidth, element.entry.size());
    pathWidth = std::max(pathWidth, element.path.size());
  }
  out << std::left << std::setw(static_cast<int>(entryWidth)) << "ENTRY" << "  "
      << std::setw(static_cast<int>(pathWidth)) << "POSITION" << "  " << std::setw(10) << "RESULT" << "  MATERIAL\n";
  // One line per element, padded as setw pads, gathered into blocks: a
  // large archive has a line per face, and stream formatting per field
  // would cost more than the import of the face.
  std::map<std::string, std::string> labels;  // material id -> "kind (id)"
  std::string block;
  auto pad = [&block](const std::string& text, size_t width) {
    block += text;
    if (text.size() < width) block.append(width - text.size(), ' ');
  };
  for (size_t i = 0; i < _elements.size(); ++i) {
    const auto& element = _elements[i];
    const std::string& id = _elementMaterialIds[i];
    pad(element.entry, entryWidth);
    block += "  ";
    pad(element.path, pathWidth);
    block += "  ";
    pad(ResultText(element.result), 10);
    block += "  ";
    if (id.empty()) {
      block += "-";
    } else {
      auto label = labels.find(id);
      if (label == labels.end())
        label = labels.emplace(id, _materials.at(id).at("kind").get<std::string>() + " (" + id + ")").first;
      block += label->second;
    }
    block += "\n";
    if (element.result < 0 && !element.reasons.empty()) block += "  why: " + ReasonText(element.reasons) + "\n";
    if (block.size() >= 64 * 1024) {
      out << block;
      block.clear();
    }
  }
  out << block;
  for (const auto& problem : _damaged)
    out << "damaged entry: " << problem.entry << ": " << problem.message
        << (problem.cause.empty() ? "" : " (" + problem.cause + ")") << "\n";
  for (const auto& connection : _dropped)
    out << "dropped: " << connection.entry << " " << connection.path << " (occurrence ids \""
        << connection.occurrenceIds << "\" have no multiplicity)\n";
  out << "elements: " << _elements.size() << ", failures: " << FailedElements()
      << ", materials handed out: " << HandedOutMaterials() << ", held only by the cache: " << CacheOnlyMaterials()
      << ", files extracted: " << _extracted.size() << ", freed by the idle flush: " << _freedByFlush << "\n";
  if (!_damaged.empty())
    out << "the archive was not read in full: " << _damaged.size() << " damaged entr"
        << (_damaged.size() == 1 ? "y" : "ies") << "\n";
}
