/*
 * Turns an import's result into a report, given out as a JSON tree, as streamed JSON or as a text
 * table. The constructor numbers the materials from 1 as it meets them, first through the elements
 * and then through the cache, and keeps the kind of each with, as the input asks, its description
 * as a tree, a text or a recording. The output methods only read what it gathered, looking
 * materials up by ordinal, where 0 means an element without one. ToJson and WriteJson spell out
 * the same members separately, so a change to one has to be made in the other.
 */
#include "ZephmatReport.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <memory>
#include <string_view>

#include "QORGraphicMaterial.h"
#include "QORListPtrQORBaseUnknown.h"
#include "QORListValQORUnicodeString.h"
#include "ZephmatDescriptionTape.h"
#include "ZephmatJsonWriter.h"
#include "ZephmatMaterialReport.h"
#include "ZephmatMaterialWriter.h"

using nlohmann::json;

namespace {

// "0x" and eight upper-case hex digits, as printf's "0x%08X" writes them.
template <class Text>
void AppendResultText(Text& out, HRESULT result) {
  // Filled from the right, one hex digit for every four bits. The value is made unsigned first so
  // that the shift brings in zeros for negative results: -1 gives 0xFFFFFFFF. Text needs only an
  // append(pointer, size), which std::string and TableBlock both have.
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char text[10] = {'0', 'x'};
  auto value = static_cast<unsigned>(result);
  for (int at = 9; at >= 2; --at, value >>= 4) text[at] = kDigits[value & 15];
  out.append(text, sizeof text);
}

// Ordinals by material: an open-addressed table of (material, ordinal)
// pairs, half full at most. Every element asks it once; a node-based map
// of a hundred thousand materials cost two or three cache misses a
// question, this one about one.
class MaterialOrdinals {
public:
  // The ordinal of material; a material not met before is appended to
  // order and given the next one (its place there, from 1).
  int Of(const QORGraphicMaterial* material, std::vector<const QORGraphicMaterial*>& order) {
    // Counts the material that may be added, so a table of 1024 slots grows when asked with 512
    // filled. This keeps free slots in the table, without which the search below might not end,
    // and makes the first call allocate it before the mask is taken.
    if ((_filled + 1) * 2 > _slots.size()) Grow();
    const size_t mask = _slots.size() - 1;
    // Linear probing from the home slot, wrapping at the end by the mask, which works because the
    // number of slots is a power of two.
    for (size_t at = Home(material);; at = (at + 1) & mask) {
      Slot& slot = _slots[at];
      if (slot.material == material) return slot.ordinal;
      // Nothing is ever removed, so the first free slot on the way proves that the material is
      // new.
      if (slot.material) continue;
      order.push_back(material);
      slot = {material, static_cast<int>(order.size())};
      ++_filled;
      return slot.ordinal;
    }
  }

private:
  // A null material marks a free slot. Of must therefore not be asked about null: it would match a
  // free slot and return 0.
  struct Slot {
    const QORGraphicMaterial* material = nullptr;
    int ordinal = 0;
  };
  std::vector<Slot> _slots;
  size_t _filled = 0;
  // The base-2 logarithm of the number of slots. It is 0 only before the first Grow, when Home
  // must not be called, as its shift by 64 would be undefined.
  int _bits = 0;

  size_t Home(const QORGraphicMaterial* material) const {
    const auto address = reinterpret_cast<uintptr_t>(material);
    // Multiplying spreads the address into the high bits, which are then taken as the index. The
    // low bits of addresses are mostly alike through alignment and would crowd the slots. With
    // 1024 slots _bits is 10 and the shift 54, which gives 0 to 1023.
    return static_cast<size_t>((static_cast<uint64_t>(address) * 0x9E3779B97F4A7C15ull) >> (64 - _bits));
  }
  void Grow() {
    std::vector<Slot> old(_slots.empty() ? 1024 : _slots.size() * 2);
    // After the swap _slots is the larger, empty table and old holds the entries to move.
    old.swap(_slots);
    _bits = __builtin_ctzll(_slots.size());
    const size_t mask = _slots.size() - 1;
    for (const Slot& slot : old) {
      if (!slot.material) continue;
      // The home depends on _bits, so each entry has to be placed anew. The entries are distinct,
      // so a free slot is all that is looked for, and _filled stays as it is.
      size_t at = Home(slot.material);
      while (_slots[at].material) at = (at + 1) & mask;
      _slots[at] = slot;
    }
  }
};

// The table's lines gathered into blocks of 64 KiB written whole, each
// field copied in as it is.
class TableBlock {
public:
  // There is no flush on destruction: the owner must call Flush after the last line or lose what
  // is still in the block.
  explicit TableBlock(std::ostream& out) : _out(out), _bytes(new char[kSize]) {}

  void Append(std::string_view text) {
    // A text that does not fit in the rest of the block flushes it first, which keeps the output
    // in order. One longer than a whole block then goes straight to the stream; one of exactly 64
    // KiB still fits the emptied block.
    if (text.size() > kSize - _used) {
      Flush();
      if (text.size() > kSize) {
        _out.write(text.data(), static_cast<std::streamsize>(text.size()));
        return;
      }
    }
    std::memcpy(_bytes.get() + _used, text.data(), text.size());
    _used += text.size();
  }
  // text and blanks after it up to width, as setw and left pad it.
  void Pad(std::string_view text, size_t width) {
    Append(text);
    // Done in steps because the blanks may run past the end of the block, or be more than a block
    // holds. A text as long as width or longer gets none and is not cut. Widths count bytes, not
    // characters.
    for (size_t blanks = text.size() < width ? width - text.size() : 0; blanks > 0;) {
      if (_used == kSize) Flush();
      const size_t step = std::min(blanks, kSize - _used);
      std::memset(_bytes.get() + _used, ' ', step);
      _used += step;
      blanks -= step;
    }
  }
  void Number(int value) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    Append(std::string_view(digits, static_cast<size_t>(end - digits)));
  }
  // In lower case with this signature so that AppendResultText can write into the block as it does
  // into a string.
  void append(const char* text, size_t size) { Append(std::string_view(text, size)); }
  void Flush() {
    _out.write(_bytes.get(), static_cast<std::streamsize>(_used));
    _used = 0;
  }

private:
  static constexpr size_t kSize = 64 * 1024;
  std::ostream& _out;
  std::unique_ptr<char[]> _bytes;
  size_t _used = 0;
};

json ToolJson() { return {{"name", "zephmat"}, {"version", ZEPHMAT_VERSION}}; }

}  // namespace

std::string ResultText(HRESULT result) {
  std::string text;
  AppendResultText(text, result);
  return text;
}

std::string MaterialId(int ordinal) { return "m" + std::to_string(ordinal); }

// Subject and cause are left out when empty, so a reader must expect the members to be absent.
json ReasonJson(const QORDiagnostic& reason) {
  json item = {{"severity", reason.severity == QORDiagnostic::Error ? "error" : "note"},
               {"rule", reason.rule},
               {"message", reason.message}};
  if (!reason.subject.empty()) item["subject"] = reason.subject;
  if (!reason.cause.empty()) item["cause"] = reason.cause;
  return item;
}

// How much is kept of each material depends on input.materials: with Descriptions, Texts or
// Recorded one of three vectors is filled, in ordinal order, and with Kinds none of them.
ZephmatReport::ZephmatReport(const ZephmatReportInput& input) : _archive(input.archive), _import(input.import) {
  // Ordinals in the order the materials are first met: the elements', then
  // the cache's.
  MaterialOrdinals ordinals;
  std::vector<const QORGraphicMaterial*> order;
  auto ordinalOf = [&](const QORGraphicMaterial* material) { return ordinals.Of(material, order); };

  _elementMaterials.reserve(_import->elements.size());
  for (const auto& element : _import->elements) {
    _elementMaterials.push_back(element.material ? ordinalOf(element.material) : 0);
    _entryWidth = std::max(_entryWidth, element.entry.size());
    _pathWidth = std::max(_pathWidth, element.path.size());
    // A negative HRESULT is a failure; zero and positive ones are successes.
    _failures += element.result < 0 ? 1 : 0;
  }
  // Taken between the two passes: ordinals up to this number were handed to elements, and those
  // added below belong to materials only the cache holds.
  _handedOut = static_cast<int>(order.size());

  // The first cache entry of each material gives it its key.
  std::vector<int> keyEntry;
  if (input.cacheKeys && input.cacheMaterials) {
    // These lists count from 1. Entries that are not a QORGraphicMaterial are skipped and get no
    // ordinal.
    for (int i = 1; i <= input.cacheMaterials->Size(); ++i) {
      const auto* material = dynamic_cast<const QORGraphicMaterial*>((*input.cacheMaterials)[i]);
      if (!material) continue;
      const int ordinal = ordinalOf(material);
      // With Kinds the material still gets its ordinal above, so it is counted, but no cache entry
      // or key is kept.
      if (input.materials == ZephmatReportInput::Kinds) continue;
      _cache.push_back({(*input.cacheKeys)[i].ToUTF8(), ordinal});
      if (keyEntry.size() < order.size()) keyEntry.resize(order.size(), -1);
      // Holds a place in _cache, or -1 for no key, rather than a pointer, which would dangle when
      // _cache grows. If entries 0 and 3 hold the same material, 0 stays.
      if (keyEntry[ordinal - 1] < 0) keyEntry[ordinal - 1] = static_cast<int>(_cache.size()) - 1;
    }
  }
  // Without a cache, or with Kinds, the vector is still empty here; the loop below needs a value
  // for every ordinal.
  keyEntry.resize(order.size(), -1);

  // Nothing is freed or changed while the report is built (the idle flush
  // comes after it), so alpha values can be remembered by pixel storage.
  ZephmatAlphaValues alpha;
  _kindOf.reserve(order.size());
  if (input.materials == ZephmatReportInput::Descriptions) _descriptions.reserve(order.size());
  if (input.materials == ZephmatReportInput::Texts) _texts.reserve(order.size());
  if (input.materials == ZephmatReportInput::Recorded) _recorded.reserve(order.size());
  ZephmatDescriptionTape tape;
  for (size_t i = 0; i < order.size(); ++i) {
    const std::string kind = MaterialKind(*order[i]);
    // The names of the kinds are stored once and each material keeps only an index of one byte,
    // which has room for 256 kinds. The search is linear, which suits a short list.
    size_t k = 0;
    while (k < _kindNames.size() && _kindNames[k] != kind) ++k;
    if (k == _kindNames.size()) _kindNames.push_back(kind);
    _kindOf.push_back(static_cast<unsigned char>(k));
    // Pointing into _cache is sound from here on, as it no longer grows in this constructor.
    const std::string* key = keyEntry[i] < 0 ? nullptr : &_cache[static_cast<size_t>(keyEntry[i])].key;
    if (input.materials == ZephmatReportInput::Descriptions) {
      _descriptions.push_back(DescribeMaterial(*order[i], kind, alpha, key));
    } else if (input.materials == ZephmatReportInput::Texts) {
      // The report's "materials" object stands in its top level.
      ZephmatJsonWriter text(2);
      WriteMaterial(text, *order[i], kind, alpha, key);
      _texts.push_back(text.Take());
    } else if (input.materials == ZephmatReportInput::Recorded) {
      // One tape serves all materials: Take hands over the recording of this one before the next
      // is written.
      WriteMaterial(tape, *order[i], kind, alpha, key);
      _recorded.push_back(tape.Take());
    }
  }
}

int ZephmatReport::FailedElements() const { return _failures; }

json ZephmatReport::DamagedJson() const {
  json damaged = json::array();
  for (const auto& problem : _import->damagedEntries) {
    json item = {{"entry", problem.entry}, {"rule", problem.rule}, {"message", problem.message}};
    if (!problem.cause.empty()) item["cause"] = problem.cause;
    damaged.push_back(std::move(item));
  }
  return damaged;
}

json ZephmatReport::DroppedJson() const {
  json dropped = json::array();
  for (const auto& connection : _import->dropped)
    dropped.push_back({{"entry", connection.entry},
                       {"path", connection.path},
                       {"reference_ids", connection.referenceIds},
                       {"occurrence_ids", connection.occurrenceIds}});
  return dropped;
}

json ZephmatReport::SummaryJson() const {
  return {{"entries", _import->entries},
          {"xml_entries", _import->xmlEntries},
          {"damaged_entries", _import->damagedEntries.size()},
          {"elements", _import->elements.size()},
          {"failures", FailedElements()},
          {"materials_handed_out", HandedOutMaterials()},
          {"materials_cache_only", CacheOnlyMaterials()},
          {"files_extracted", _extracted.size()}};
}

// Builds the whole report in memory. Its materials come from _descriptions alone, so the object is
// empty unless the input asked for Descriptions; WriteJson can also use texts.
json ZephmatReport::ToJson() const {
  const auto& elementResults = _import->elements;
  json elements = json::array();
  for (size_t i = 0; i < elementResults.size(); ++i) {
    const auto& element = elementResults[i];
    json reasons = json::array();
    for (const QORDiagnostic& reason : element.reasons) reasons.push_back(ReasonJson(reason));
    const int material = _elementMaterials[i];
    json item = json::object();
    item["entry"] = element.entry;
    item["path"] = element.path;
    item["tag"] = element.tag;
    item["result"] = ResultText(element.result);
    // An element without a material gets null, not a missing member and not "m0".
    item["material"] = material == 0 ? json(nullptr) : json(MaterialId(material));
    item["reasons"] = std::move(reasons);
    elements.push_back(std::move(item));
  }
  json materials = json::object();
  for (size_t i = 0; i < _descriptions.size(); ++i) materials[MaterialId(static_cast<int>(i) + 1)] = _descriptions[i];
  json cache = json::array();
  for (const CacheEntry& entry : _cache) cache.push_back({{"key", entry.key}, {"material", MaterialId(entry.material)}});
  // Assigned one by one: an initializer list would copy the large arrays.
  json report = json::object();
  report["schema_version"] = kZephmatReportSchemaVersion;
  report["tool"] = ToolJson();
  report["archive"] = _archive;
  report["read_in_full"] = ArchiveReadInFull();
  report["damaged_entries"] = DamagedJson();
  report["elements"] = std::move(elements);
  report["materials"] = std::move(materials);
  report["cache"] = std::move(cache);
  report["dropped"] = DroppedJson();
  report["extracted"] = _extracted;
  report["freed_by_idle_flush"] = _freedByFlush;
  report["warnings"] = _warnings;
  report["summary"] = SummaryJson();
  return report;
}

// Streams the report element by element, without building the whole tree; only small parts such as
// the summary go through a json value. Keys must be written in sorted order by hand, in the nested
// objects too, so a new member belongs at its alphabetical place and not at the end.
void ZephmatReport::WriteJson(std::ostream& out) const {
  // The members in the order of ToJson's object, which sorts its keys.
  ZephmatJsonWriter writer(out);
  writer.BeginObject();
  writer.Key("archive");
  writer.String(_archive);
  writer.Key("cache");
  writer.BeginArray();
  for (const CacheEntry& entry : _cache) {
    writer.BeginObject();
    writer.Key("key");
    writer.String(entry.key);
    writer.Key("material");
    writer.String(MaterialId(entry.material));
    writer.EndObject();
  }
  writer.EndArray();
  writer.Key("damaged_entries");
  writer.Value(DamagedJson());
  writer.Key("dropped");
  writer.Value(DroppedJson());

  writer.Key("elements");
  writer.BeginArray();
  const auto& elements = _import->elements;
  for (size_t i = 0; i < elements.size(); ++i) {
    const auto& element = elements[i];
    writer.BeginObject();
    writer.Key("entry");
    writer.String(element.entry);
    writer.Key("material");
    if (_elementMaterials[i] == 0)
      writer.Null();
    else
      writer.String(MaterialId(_elementMaterials[i]));
    writer.Key("path");
    writer.String(element.path);
    writer.Key("reasons");
    writer.BeginArray();
    for (const QORDiagnostic& reason : element.reasons) writer.Value(ReasonJson(reason));
    writer.EndArray();
    writer.Key("result");
    writer.String(ResultText(element.result));
    writer.Key("tag");
    writer.String(element.tag);
    writer.EndObject();
  }
  writer.EndArray();

  writer.Key("extracted");
  writer.BeginArray();
  for (const std::string& file : _extracted) writer.String(file);
  writer.EndArray();
  writer.Key("freed_by_idle_flush");
  writer.Integer(_freedByFlush);

  // By id as text: "m1", "m10", "m100", ..., "m2".
  const size_t described = std::max(_descriptions.size(), _texts.size());
  std::vector<std::pair<std::string, size_t>> ids;
  ids.reserve(described);
  for (size_t i = 0; i < described; ++i) ids.emplace_back(MaterialId(static_cast<int>(i) + 1), i);
  // The ids sort as text to match the tree's keys: twelve materials come out as m1, m10, m11, m12,
  // m2 and so on. The index beside each id leads back to its description.
  std::sort(ids.begin(), ids.end());
  writer.Key("materials");
  writer.BeginObject();
  for (const auto& [id, index] : ids) {
    writer.Key(id);
    // A text was already written at the depth it has here, so it goes in as it stands; a
    // description is a tree and still has to be written out.
    if (_texts.empty())
      writer.Value(_descriptions[index]);
    else
      writer.Text(_texts[index]);
  }
  writer.EndObject();

  writer.Key("read_in_full");
  writer.Bool(ArchiveReadInFull());
  writer.Key("schema_version");
  writer.Integer(kZephmatReportSchemaVersion);
  writer.Key("summary");
  writer.Value(SummaryJson());
  writer.Key("tool");
  writer.Value(ToolJson());
  writer.Key("warnings");
  writer.Value(_warnings);
  writer.EndObject();
}

void ZephmatReport::PrintTable(std::ostream& out) const {
  PrintTableRows(out);
  PrintTableEnd(out);
}

void ZephmatReport::PrintTableRows(std::ostream& out) const {
  const auto& elements = _import->elements;
  // At least as wide as the headings, "ENTRY" with 5 letters and "POSITION" with 8, so that short
  // values still line up under them.
  const size_t entryWidth = std::max<size_t>(5, _entryWidth), pathWidth = std::max<size_t>(8, _pathWidth);
  out << std::left << std::setw(static_cast<int>(entryWidth)) << "ENTRY" << "  "
      << std::setw(static_cast<int>(pathWidth)) << "POSITION" << "  " << std::setw(10) << "RESULT" << "  MATERIAL\n";
  // One line per element, padded as setw pads, gathered into blocks: a
  // large archive has a line per face, and stream formatting per field
  // would cost more than the import of the face.
  TableBlock block(out);
  for (size_t i = 0; i < elements.size(); ++i) {
    const auto& element = elements[i];
    const int material = _elementMaterials[i];
    // The 2 is the gap that the heading writes as two separate blanks. With an entry width of 5
    // the position starts after 7 bytes in both.
    block.Pad(element.entry, entryWidth + 2);
    block.Pad(element.path, pathWidth + 2);
    AppendResultText(block, element.result);  // always ten characters: no padding
    block.Append("  ");
    if (material == 0) {
      block.Append("-\n");
    } else {
      block.Append(Kind(material));
      block.Append(" (m");
      block.Number(material);
      block.Append(")\n");
    }
    // Under a failing element why it failed, under one that succeeded what
    // its material left out.
    if (!element.reasons.empty()) {
      block.Append(element.result < 0 ? "  why: " : "  note: ");
      block.Append(ReasonText(element.reasons));
      block.Append("\n");
    }
  }
  // The lines below go to the stream directly; without this flush they would come out ahead of the
  // rows still held in the block.
  block.Flush();
  for (const auto& problem : _import->damagedEntries)
    out << DamagedEntryText(problem.entry, problem.message, problem.cause) << "\n";
  for (const auto& connection : _import->dropped)
    out << DroppedConnectionText(connection.entry, connection.path, connection.occurrenceIds) << "\n";
}

// Can be called without the rows, since it uses only counts. The line on damaged entries appears
// only when there are some.
void ZephmatReport::PrintTableEnd(std::ostream& out) const {
  const auto& elements = _import->elements;
  out << "elements: " << elements.size() << ", failures: " << FailedElements()
      << ", materials handed out: " << HandedOutMaterials() << ", held only by the cache: " << CacheOnlyMaterials()
      << ", files extracted: " << _extracted.size() << ", freed by the idle flush: " << _freedByFlush << "\n";
  const size_t damaged = _import->damagedEntries.size();
  if (damaged > 0)
    out << "the archive was not read in full: " << damaged << " damaged entr" << (damaged == 1 ? "y" : "ies") << "\n";
}
