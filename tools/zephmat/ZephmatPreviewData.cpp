// The preview page's data: the scene's report and scene.js.
#include "ZephmatPreviewData.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ZephmatDescriptionTrees.h"
#include "ZephmatDomainNames.h"
#include "ZephmatGltfExport.h"
#include "ZephmatGltfImages.h"
#include "ZephmatJsonWriter.h"
#include "ZephmatPreviewGlb.h"
#include "ZephmatPreviewSceneSource.h"
#include "ZephmatReport.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The report's material ids in its own numbering (m1, m2, ..., m10), not
// in the object's text order (m1, m10, m2); an id of another form goes last.
std::vector<std::string> MaterialOrder(const json& materials) {
  std::vector<std::pair<long, std::string>> order;
  for (const auto& [id, material] : materials.items()) {
    long number = -1;
    if (id.size() > 1 && id[0] == 'm') {
      const auto [end, failure] = std::from_chars(id.data() + 1, id.data() + id.size(), number);
      if (failure != std::errc() || end != id.data() + id.size()) number = -1;
    }
    order.push_back({number < 0 ? std::numeric_limits<long>::max() : number, id});
  }
  std::sort(order.begin(), order.end());
  std::vector<std::string> ids;
  ids.reserve(order.size());
  for (auto& [number, id] : order) ids.push_back(std::move(id));
  return ids;
}

const json& Member(const json& object, const char* key) {
  static const json none;
  if (!object.is_object()) return none;
  const auto found = object.find(key);
  return found == object.end() ? none : *found;
}

std::string FileName(const json& path) {
  return path.is_string() ? fs::path(path.get<std::string>()).filename().string() : std::string();
}

// The description with file names for paths. A reflection image (any
// mapping but projection) is not in the scene, so it comes as a data URL,
// once per file.
json PageMaterial(const std::string& id, json material, std::map<std::string, int>& imageOf, json& images) {
  if (!material.is_object()) material = json::object();
  material["id"] = id;
  if (auto image = material.find("texture_image"); image != material.end() && image->is_object()) {
    const json& path = Member(*image, "path");
    const bool projected = Member(material, "mapping_function") == 0;
    if (path.is_string() && !projected) {
      auto found = imageOf.find(path.get<std::string>());
      if (found == imageOf.end()) {
        ZephmatGltfImage encoded;
        std::string error;
        int index = -1;
        if (LoadGltfImage(path.get<std::string>(), encoded, error)) {
          images.push_back("data:" + encoded.mimeType + ";base64," + Base64(reinterpret_cast<const unsigned char*>(encoded.bytes.data()), encoded.bytes.size()));
          index = static_cast<int>(images.size()) - 1;
        }
        found = imageOf.emplace(path.get<std::string>(), index).first;
      }
      if (found->second >= 0) (*image)["image"] = found->second;
    }
    if (path.is_string()) (*image)["path"] = FileName(path);
  }
  if (auto shader = material.find("shader"); shader != material.end() && shader->is_object()) {
    if (shader->contains("file")) (*shader)["file"] = FileName((*shader)["file"]);
    if (auto parameters = shader->find("parameters"); parameters != shader->end() && parameters->is_object())
      for (auto& [name, parameter] : parameters->items())
        if (Member(parameter, "kind") == "image" && Member(parameter, "value").is_string())
          parameter["value"] = FileName(parameter["value"]);
  }
  return material;
}

// The elements as columns: at 160,000 elements, objects with the same five
// keys each would be most of the page's data.
json PageElements(const json& elements, const std::unordered_map<std::string, int>& numberOf) {
  json entries = json::array(), entry = json::array(), path = json::array(), material = json::array();
  json results = json::object(), reasons = json::object();
  std::unordered_map<std::string, int> entryIndex;
  if (!elements.is_array()) return {{"entries", entries}, {"entry", entry}, {"path", path}, {"material", material},
                                    {"results", results}, {"reasons", reasons}};
  for (size_t i = 0; i < elements.size(); ++i) {
    const json& element = elements[i];
    const json& name = Member(element, "entry");
    const std::string entryName = name.is_string() ? name.get<std::string>() : std::string();
    auto [at, added] = entryIndex.try_emplace(entryName, static_cast<int>(entries.size()));
    if (added) entries.push_back(entryName);
    entry.push_back(at->second);
    const json& where = Member(element, "path");
    path.push_back(where.is_string() ? where : json(""));
    const json& id = Member(element, "material");
    const auto found = id.is_string() ? numberOf.find(id.get<std::string>()) : numberOf.end();
    material.push_back(found == numberOf.end() ? 0 : found->second);
    const json& result = Member(element, "result");
    if (result.is_string() && result != "0x00000000") results[std::to_string(i)] = result;
    const json& reasonList = Member(element, "reasons");
    if (reasonList.is_array() && !reasonList.empty()) reasons[std::to_string(i)] = reasonList;
  }
  json columns = json::object();
  columns["entries"] = std::move(entries);
  columns["entry"] = std::move(entry);
  columns["path"] = std::move(path);
  columns["material"] = std::move(material);
  columns["results"] = std::move(results);
  columns["reasons"] = std::move(reasons);
  return columns;
}

uint32_t Word(const std::string& bytes, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
  return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

std::string ImageScriptName(size_t index) { return "scene-images-" + std::to_string(index) + ".js"; }

// Moves the images held in the BIN chunk into image scripts, each image
// becoming "zephmat-image:SCRIPT/INDEX"; the other buffer views keep their
// bytes in a new BIN chunk. Nothing moves when the views are not all in
// the one chunk.
std::string MoveImages(json& document, std::string_view binary, std::vector<std::string>& scripts) {
  json& views = document["bufferViews"];
  json& images = document["images"];
  if (!views.is_array() || !images.is_array()) return std::string(binary);
  const auto inChunk = [&](const json& view) {
    const json& offset = Member(view, "byteOffset");
    const json& length = Member(view, "byteLength");
    const uint64_t at = offset.is_number_unsigned() ? offset.get<uint64_t>() : 0;
    return Member(view, "buffer") == 0 && length.is_number_unsigned() && (offset.is_null() || offset.is_number_unsigned()) &&
           at <= binary.size() && length.get<uint64_t>() <= binary.size() - at;
  };
  for (const json& view : views)
    if (!inChunk(view)) return std::string(binary);
  std::vector<bool> moved(views.size(), false);
  ZephmatPreviewImageScripts moving;
  for (json& image : images) {
    const json& view = Member(image, "bufferView");
    const json& type = Member(image, "mimeType");
    if (!view.is_number_unsigned() || view.get<uint64_t>() >= views.size() || !type.is_string()) continue;
    const json& where = views[view.get<size_t>()];
    const std::string_view bytes =
        binary.substr(where.value("byteOffset", uint64_t{0}), where["byteLength"].get<uint64_t>());
    moved[view.get<size_t>()] = true;
    image["uri"] = moving.Add(type.get<std::string>(), bytes);
    image.erase("bufferView");
  }
  scripts = moving.Finish();
  std::string kept;
  for (size_t i = 0; i < views.size(); ++i) {
    json& view = views[i];
    const uint64_t at = view.value("byteOffset", uint64_t{0}), length = view["byteLength"].get<uint64_t>();
    if (moved[i]) {
      // Nothing refers to it any more; its index stays for those after it.
      view["byteOffset"] = 0;
      view["byteLength"] = 0;
      continue;
    }
    while (kept.size() % 4 != 0) kept += '\0';
    view["byteOffset"] = kept.size();
    kept.append(binary.substr(at, length));
  }
  while (kept.size() % 4 != 0) kept += '\0';
  if (json& buffers = document["buffers"]; buffers.is_array() && !buffers.empty() && buffers[0].is_object())
    buffers[0]["byteLength"] = kept.size();
  return kept;
}

// The GLB as the page reads it: its JSON without the whitespace and the
// scene graph (the page draws one material at a time), which are half the
// page's scene at 16,000 materials, and its images in scripts of their own;
// the mesh of each report material goes to meshOf. The GLB as it is when it
// cannot be read as one.
std::string PageGlb(const std::string& glb, std::unordered_map<std::string, int>& meshOf,
                    std::vector<std::string>& imageScripts) {
  constexpr uint32_t kMagic = 0x46546C67, kJson = 0x4E4F534A, kBin = 0x004E4942;
  if (glb.size() < 20 || Word(glb, 0) != kMagic || Word(glb, 16) != kJson) return glb;
  const size_t jsonLength = Word(glb, 12);
  if (jsonLength > glb.size() - 20) return glb;
  json document = json::parse(glb.begin() + 20, glb.begin() + 20 + static_cast<std::ptrdiff_t>(jsonLength), nullptr, false);
  if (!document.is_object()) return glb;
  if (const json& nodes = Member(document, "nodes"); nodes.is_array())
    for (const json& node : nodes) {
      const json& id = Member(Member(node, "extras"), "material");
      const json& mesh = Member(node, "mesh");
      if (id.is_string() && mesh.is_number_integer()) meshOf.try_emplace(id.get<std::string>(), mesh.get<int>());
    }
  for (const char* key : {"nodes", "scenes", "scene"}) document.erase(key);
  const size_t binaryAt = 20 + jsonLength;
  std::string binary;
  if (glb.size() >= binaryAt + 8 && Word(glb, binaryAt + 4) == kBin && Word(glb, binaryAt) <= glb.size() - binaryAt - 8)
    binary = MoveImages(document, std::string_view(glb).substr(binaryAt + 8, Word(glb, binaryAt)), imageScripts);
  return PreviewGlb(document.dump(-1, ' ', false, json::error_handler_t::replace), binary);
}

std::string Dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// The page's GLB made from the scene's, with its image scripts written and
// the mesh of each report material found. False with error.
bool PageScene(ZephmatOutputFolder& folder, const std::string& glb, std::unordered_map<std::string, int>& meshOf,
               std::string& pageGlb, std::string& error) {
  std::vector<std::string> imageScripts;
  pageGlb = PageGlb(glb, meshOf, imageScripts);
  for (size_t i = 0; i < imageScripts.size(); ++i)
    if (!folder.Write(ImageScriptName(i), imageScripts[i], error)) return false;
  return true;
}

// The end of scene.js: the page's GLB in base64 as the data's last member.
void AppendGlb(ZephmatOutputFile& out, const std::string& pageGlb) {
  out.Append(",\"glb\":\"");
  // In pieces of a multiple of three bytes, so that no padding falls inside.
  constexpr size_t kPiece = 3 << 16;
  const auto* bytes = reinterpret_cast<const unsigned char*>(pageGlb.data());
  for (size_t at = 0; at < pageGlb.size(); at += kPiece)
    out.Append(Base64(bytes + at, std::min(kPiece, pageGlb.size() - at)));
  out.Append("\"};\n");
}

// What the streamed page has gathered goes to the file in blocks.
constexpr size_t kPageBlock = 1 << 16;

void Spill(ZephmatJsonWriter& page, ZephmatOutputFile& out) {
  if (page.Gathered() >= kPageBlock) out.Append(page.Take());
}

// An object keyed by element indexes, as the tree holds one: its keys in
// the order of their text ("10" before "2").
std::vector<std::pair<std::string, size_t>> ByIndexText(const std::vector<size_t>& indexes) {
  std::vector<std::pair<std::string, size_t>> keyed;
  keyed.reserve(indexes.size());
  for (const size_t index : indexes) keyed.emplace_back(std::to_string(index), index);
  std::sort(keyed.begin(), keyed.end());
  return keyed;
}

// The elements' columns of PageElements, written as the report's elements
// are read: the material number is the report's ordinal, which is the
// material's place in the page's list.
void WritePageElements(ZephmatJsonWriter& page, const ZephmatReport& report, ZephmatOutputFile& out) {
  const auto& elements = report.Import().elements;
  std::unordered_map<std::string_view, int> entryIndex;
  std::vector<std::string_view> entries;
  std::vector<int> entryOf;
  std::vector<size_t> withReasons, withResults;
  entryOf.reserve(elements.size());
  for (size_t i = 0; i < elements.size(); ++i) {
    const auto [at, added] = entryIndex.try_emplace(elements[i].entry, static_cast<int>(entries.size()));
    if (added) entries.push_back(elements[i].entry);
    entryOf.push_back(at->second);
    if (!elements[i].reasons.empty()) withReasons.push_back(i);
    if (elements[i].result != 0) withResults.push_back(i);
  }
  page.BeginObject();
  page.Key("entries");
  page.BeginArray();
  for (const std::string_view entry : entries) {
    page.String(entry);
    Spill(page, out);
  }
  page.EndArray();
  page.Key("entry");
  page.BeginArray();
  for (const int entry : entryOf) {
    page.Integer(entry);
    Spill(page, out);
  }
  page.EndArray();
  page.Key("material");
  page.BeginArray();
  for (size_t i = 0; i < elements.size(); ++i) {
    page.Integer(report.ElementMaterial(i));
    Spill(page, out);
  }
  page.EndArray();
  page.Key("path");
  page.BeginArray();
  for (const auto& element : elements) {
    page.String(element.path);
    Spill(page, out);
  }
  page.EndArray();
  page.Key("reasons");
  page.BeginObject();
  for (const auto& [key, index] : ByIndexText(withReasons)) {
    page.Key(key);
    page.BeginArray();
    for (const QORDiagnostic& reason : elements[index].reasons) page.Value(ReasonJson(reason));
    page.EndArray();
    Spill(page, out);
  }
  page.EndObject();
  page.Key("results");
  page.BeginObject();
  for (const auto& [key, index] : ByIndexText(withResults)) {
    page.Key(key);
    page.String(ResultText(elements[index].result));
    Spill(page, out);
  }
  page.EndObject();
  page.EndObject();
}

}  // namespace

json PreviewSceneReport(const json& report) {
  json scene = json::object();
  if (!report.is_object()) return scene;
  for (const auto& [key, value] : report.items())
    if (key != "elements") scene[key] = value;
  const json& materials = Member(report, "materials");
  std::unordered_map<std::string, const json*> firstUse;
  if (const json& elements = Member(report, "elements"); elements.is_array())
    for (const json& element : elements)
      if (const json& id = Member(element, "material"); id.is_string()) firstUse.try_emplace(id.get<std::string>(), &element);
  json elements = json::array();
  if (materials.is_object())
    for (const std::string& id : MaterialOrder(materials)) {
      const auto found = firstUse.find(id);
      elements.push_back(found != firstUse.end() ? *found->second
                                                 : json{{"entry", ""}, {"path", ""}, {"material", id}, {"reasons", json::array()},
                                                        {"result", "0x00000000"}});
    }
  scene["elements"] = std::move(elements);
  return scene;
}

bool WritePreviewData(ZephmatOutputFolder& folder, const json& report, const std::string& glb, std::string& error) {
  std::unordered_map<std::string, int> meshOf;
  std::string pageGlb;
  if (!PageScene(folder, glb, meshOf, pageGlb, error)) return false;
  std::unique_ptr<ZephmatOutputFile> scene = folder.Create("scene.js", error);
  if (!scene) return false;
  ZephmatOutputFile& out = *scene;
  const json& materials = Member(report, "materials");
  json pageMaterials = json::array(), images = json::array();
  std::unordered_map<std::string, int> numberOf;
  std::map<std::string, int> imageOf;
  if (materials.is_object())
    for (const std::string& id : MaterialOrder(materials)) {
      pageMaterials.push_back(PageMaterial(id, materials[id], imageOf, images));
      if (const auto mesh = meshOf.find(id); mesh != meshOf.end()) pageMaterials.back()["mesh"] = mesh->second;
      numberOf.emplace(id, static_cast<int>(pageMaterials.size()));
    }
  json page = json::object();
  for (const char* key : {"archive", "summary", "damaged_entries", "dropped", "warnings"})
    if (const json& value = Member(report, key); !value.is_null()) page[key] = value;
  page["materials"] = std::move(pageMaterials);
  page["images"] = std::move(images);
  page["elements"] = PageElements(Member(report, "elements"), numberOf);
  // Text the archive gave that is not UTF-8 is shown replaced, not refused.
  std::string text = Dump(page);
  text.pop_back();  // the closing brace, after which the scene follows
  out.Append("window.ZEPHMAT_SCENE = ");
  out.Append(text);
  AppendGlb(out, pageGlb);
  return scene->Commit(error);
}

bool WritePreviewData(ZephmatOutputFolder& folder, const ZephmatReport& report,
                      const std::unordered_map<std::string, std::string>& names, const ZephmatPageScene& pageScene,
                      std::string& error, const ZephmatDescriptionTrees* trees) {
  for (size_t i = 0; i < pageScene.imageScripts.size(); ++i)
    if (!folder.Write(ImageScriptName(i), pageScene.imageScripts[i], error)) return false;
  const std::unordered_map<std::string, int>& meshOf = pageScene.meshOf;
  const std::string& pageGlb = pageScene.glb;
  std::unique_ptr<ZephmatOutputFile> scene = folder.Create("scene.js", error);
  if (!scene) return false;
  ZephmatOutputFile& out = *scene;
  // The materials first, one at a time: the reflection images they gather
  // stand before them in the data.
  json images = json::array();
  std::map<std::string, int> imageOf;
  std::vector<std::string> materialTexts;
  materialTexts.reserve(static_cast<size_t>(report.MaterialCount()));
  for (int ordinal = 1; ordinal <= report.MaterialCount(); ++ordinal) {
    const std::string id = MaterialId(ordinal);
    json material = trees ? trees->Of(ordinal) : report.Description(ordinal);
    if (material.is_object()) {
      const json& key = Member(material, "key");
      const auto found = key.is_string() ? names.find(ReferenceNumberText(key.get<std::string>())) : names.end();
      if (found != names.end()) material["name"] = found->second;
    }
    json described = PageMaterial(id, std::move(material), imageOf, images);
    if (const auto mesh = meshOf.find(id); mesh != meshOf.end()) described["mesh"] = mesh->second;
    materialTexts.push_back(Dump(described));
  }
  // The members in the order of the tree's object, which sorts its keys.
  out.Append("window.ZEPHMAT_SCENE = ");
  ZephmatJsonWriter page(0, ZephmatJsonWriter::Layout::Compact);
  page.BeginObject();
  page.Key("archive");
  page.String(report.Archive());
  page.Key("damaged_entries");
  page.Value(report.DamagedJson());
  page.Key("dropped");
  page.Value(report.DroppedJson());
  page.Key("elements");
  WritePageElements(page, report, out);
  page.Key("images");
  page.Value(images);
  page.Key("materials");
  page.BeginArray();
  for (const std::string& text : materialTexts) {
    page.Text(text);
    Spill(page, out);
  }
  page.EndArray();
  page.Key("summary");
  page.Value(report.SummaryJson());
  page.Key("warnings");
  page.Value(json(report.Warnings()));
  // Left open: the scene follows as the last member.
  out.Append(page.Take());
  AppendGlb(out, pageGlb);
  return scene->Commit(error);
}

bool WritePreviewScene(ZephmatOutputFolder& folder, const json& report, std::string& error) {
  std::vector<std::string> written;
  if (!ExportGltf(PreviewSceneReport(report), folder, "scene.glb", written, error)) return false;
  std::string bytes;
  if (!folder.Read("scene.glb", bytes, error)) return false;
  return WritePreviewData(folder, report, bytes, error);
}

bool WritePreviewScene(ZephmatOutputFolder& folder, const ZephmatReport& report,
                       const std::unordered_map<std::string, std::string>& names, std::string& error,
                       const ZephmatDescriptionTrees* trees) {
  std::vector<std::string> written;
  // The page's scene is made as the scene is written, not read back.
  ZephmatPageScene page;
  if (!ExportScene(ZephmatPreviewSceneSource(report, names, trees), folder, "scene.glb", written, page, error))
    return false;
  return WritePreviewData(folder, report, names, page, error, trees);
}
