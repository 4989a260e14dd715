// The glTF scene of a report, written as it is made: the nodes go out one
// by one while the materials, meshes, textures and images they use are
// gathered (one each per distinct thing), then the rest of the document.
// A .glb's lengths are filled in once they are known.
//
// Written in parallel, each material is first given its mesh in one pass
// over the elements (a node names its mesh and material); then a second
// thread names the meshes in that order and writes the nodes, the scene and
// the meshes, while this one binds the materials in the same order, the
// one that may call the platform (an image decoded by its readers), and a
// few others write each material once it is named and bound. The file is
// the second thread's until it is joined; each mesh's name is written once,
// before it is told named, and read only after.
#include "ZephmatGltfExport.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "ZephmatGltfBuffer.h"
#include "ZephmatGltfImages.h"
#include "ZephmatGltfMaterial.h"
#include "ZephmatJsonMember.h"
#include "ZephmatJsonWriter.h"
#include "ZephmatOutputFolder.h"
#include "ZephmatPreviewGlb.h"
#include "ZephmatSceneSource.h"
#include "ZephmatSideFiles.h"
#include "ZephmatSphere.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr float kSphereRadius = 1.0f;
constexpr double kGridSpacing = 2.5;
// From this many nodes on, several threads make their text.
constexpr size_t kNodesSplitAt = 4096;
constexpr size_t kNodeThreads = 4;
// The threads that write the materials' text, each every third material.
constexpr size_t kMaterialThreads = 3;
// The threads that read the images ahead, each every third distinct one.
constexpr size_t kReaderThreads = 3;
// The naming thread tells how far it has come every this many meshes, the
// binding every this many materials.
constexpr size_t kNamedStep = 64;
constexpr size_t kBoundStep = 32;
// Tells the thread that writes the materials that no more are bound.
constexpr size_t kGiveUp = static_cast<size_t>(-1);
// About a node's text, in bytes.
constexpr size_t kNodeBytes = 256;
constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;
constexpr int kFloat = 5126;
constexpr int kUnsignedShort = 5123;
constexpr std::uint32_t kGlbMagic = 0x46546C67;  // "glTF"
constexpr std::uint32_t kJsonChunk = 0x4E4F534A;  // "JSON"
constexpr std::uint32_t kBinChunk = 0x004E4942;   // "BIN\0"

// The sphere's accessors, shared by every mesh: its primitive's attributes
// and indices without a material.
json SpherePrimitive(ZephmatGltfBuffer& buffer, json& accessors) {
  const ZephmatSphere sphere = MakeUVSphere(kSphereRadius, 48, 24);
  const size_t vertices = sphere.positions.size() / 3;
  auto add = [&](json accessor) {
    accessors.push_back(std::move(accessor));
    return static_cast<int>(accessors.size()) - 1;
  };
  const int positions = add({{"bufferView", buffer.Add(sphere.positions.data(), sphere.positions.size() * 4, kArrayBuffer)},
                             {"componentType", kFloat},
                             {"count", vertices},
                             {"type", "VEC3"},
                             {"min", {sphere.minimum[0], sphere.minimum[1], sphere.minimum[2]}},
                             {"max", {sphere.maximum[0], sphere.maximum[1], sphere.maximum[2]}}});
  const int normals = add({{"bufferView", buffer.Add(sphere.normals.data(), sphere.normals.size() * 4, kArrayBuffer)},
                           {"componentType", kFloat},
                           {"count", vertices},
                           {"type", "VEC3"}});
  const int uvs = add({{"bufferView", buffer.Add(sphere.uvs.data(), sphere.uvs.size() * 4, kArrayBuffer)},
                       {"componentType", kFloat},
                       {"count", vertices},
                       {"type", "VEC2"}});
  const int indices =
      add({{"bufferView", buffer.Add(sphere.indices.data(), sphere.indices.size() * 2, kElementArrayBuffer)},
           {"componentType", kUnsignedShort},
           {"count", sphere.indices.size()},
           {"type", "SCALAR"}});
  return {{"attributes", {{"POSITION", positions}, {"NORMAL", normals}, {"TEXCOORD_0", uvs}}},
          {"indices", indices},
          {"mode", 4}};
}

// The shader's file and its image parameters (under "shader") point at the
// import's extraction folder: put those files beside the output, once per
// content, in the order the material names them, and give their names
// there (nothing for a file that cannot be read, which is left out). False
// with error when a file cannot be written.
bool ShaderFilesBeside(const json& description, ZephmatSideFiles& files, std::vector<std::optional<std::string>>& names,
                       std::string& error) {
  const json& shader = JsonMember(description, "shader");
  auto beside = [&](const json& path) {
    std::string name, unreadable;
    if (!files.Copy(path.get<std::string>(), name, unreadable)) {
      if (unreadable.starts_with("cannot write")) error = unreadable;
      names.emplace_back();
    } else {
      names.emplace_back(std::move(name));
    }
    return error.empty();
  };
  if (const json& file = JsonMember(shader, "file"); file.is_string() && !beside(file)) return false;
  if (const json& parameters = JsonMember(shader, "parameters"); parameters.is_object()) {
    for (const json& parameter : parameters) {
      if (!parameter.is_object() || parameter.value("kind", "") != "image") continue;
      if (const json& value = JsonMember(parameter, "value"); value.is_string() && !beside(value)) return false;
    }
  }
  return true;
}

// The step that the element's path names before its own tag: the face or
// part it gives a material to ("Face[2]" in /Representation/Face[2]/MaterialApplication).
std::string_view Place(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const size_t last = path.rfind('/');
  if (last == std::string_view::npos) return path;
  if (last == 0) return path.substr(1);
  const size_t before = path.rfind('/', last - 1);
  const size_t start = before == std::string_view::npos ? 0 : before + 1;
  return path.substr(start, last - start);
}

// Names handed out once each: a second "Gold" becomes "Gold (2)".
class UniqueNames {
public:
  std::string Take(const std::string& wanted) {
    if (_taken.insert(wanted).second) return wanted;
    int& next = _next[wanted];
    std::string name;
    do name = wanted + " (" + std::to_string(++next + 1) + ")";
    while (!_taken.insert(name).second);
    return name;
  }

private:
  std::unordered_set<std::string> _taken;
  std::unordered_map<std::string, int> _next;
};

// Whether the text goes into JSON as it is, between quotes.
bool NeedsNoEscape(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x80 || c == '"' || c == '\\') return false;
  }
  return true;
}

// JSON string text for the bytes: as they are when they need no escape,
// else as nlohmann writes them, with U+FFFD for bytes that are no UTF-8.
void AppendString(std::string& out, std::string_view text) {
  if (NeedsNoEscape(text)) {
    out += '"';
    out += text;
    out += '"';
    return;
  }
  out += json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace);
}

void AppendNumber(std::string& out, double value) {
  char text[64];
  out.append(text, nlohmann::detail::to_chars(text, text + sizeof text, value));
}

// A JSON value's text, never failing on bytes that are no UTF-8.
std::string Dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

json AssetJson() { return {{"generator", std::string("zephmat ") + ZEPHMAT_VERSION}, {"version", "2.0"}}; }

class SceneWriter {
public:
  SceneWriter(const ZephmatSceneSource& source, ZephmatOutputFolder& folder, std::string stem, bool binary)
      : _source(source), _files(folder, std::move(stem)), _binary(binary) {}

  bool Write(ZephmatOutputFile& out, ZephmatSceneWriting writing, std::string& error);
  // The page's scene is made too, once the scene's parts are complete.
  void MakePageScene(ZephmatPageScene& page) { _page = &page; }
  const std::vector<std::string>& SideFiles() const { return _files.Written(); }
  const ZephmatGltfBuffer& Binary() const { return _buffer; }

private:
  // The mesh of a material: its index and name, given on the material's
  // first use, and what every node of it shares.
  struct Mesh {
    int index = -1;
    std::string name;
    bool plainName = false;  // written between quotes as it is
    std::string nodeText;    // the node members that every element of it shares
    std::string wanted;      // its name before it is made unique
  };
  // Gives the material, at its first use, the next mesh.
  void PlaceMesh(int material);
  // Gives a placed material's mesh its unique name, in the meshes' order:
  // what the material alone decides (the name it wants, the text its nodes
  // share), which any thread may make for any mesh, then the name taken.
  void NameMesh(int material) {
    PrepareMesh(material);
    TakeName(material);
  }
  void PrepareMesh(int material);
  void TakeName(int material);
  // What a material's glTF material refers to, settled before it is
  // written: its shader files' names beside the output and its texture.
  struct Bound {
    std::vector<std::optional<std::string>> shaderFiles;
    int texture = -1;
    json textureTransform = json::object();
  };
  // Puts the material's shader files beside the output and binds its
  // texture, reading its image. False with error.
  bool Bind(int material, Bound& bound, std::string& error);
  // The glTF material of a named, bound mesh as text; what it uses of the
  // extensions goes to uses.
  std::string MaterialText(int material, const Bound& bound, ZephmatGltfMaterialUses& uses) const;
  void NoteUses(const ZephmatGltfMaterialUses& uses);
  // The materials' text, comma-separated, handed to emit piece by piece.
  template <class Emit>
  void EmitMaterials(Emit&& emit) const;
  bool BindTexture(const std::string& path, const json& wrapping, const json& mappingOperator, int& texture,
                   json& transform, std::string& error);
  bool ImageOf(const std::string& path, int& image, std::string& error);
  // Lists the distinct projected image paths of the materials in the order
  // the binding meets them (_readAheadPaths), telling how far it has come.
  void ListImagesAhead(std::stop_token stop);
  // Reads those images ahead of their binding (see _readAhead): from first
  // on, every kReaderThreads-th. Stops early when asked.
  void ReadAheadImages(size_t first, std::stop_token stop);
  int SamplerOf(const json& wrapping);

  bool WritePlain(ZephmatOutputFile& out, std::string& error);
  bool WriteParallel(ZephmatOutputFile& out, std::string& error);
  // The document up to its node list, opened when there are spheres.
  void WriteStart(ZephmatOutputFile& out, size_t spheres);
  // The nodes of the second thread, then the scene and the meshes, which
  // need only the names of the first pass; stops early when asked.
  void WriteNodes(ZephmatOutputFile& out, std::stop_token stop) const;
  // The nodes of the placed elements from ... to - 1, each handed to emit
  // as text.
  template <class Emit>
  void AppendNodes(size_t from, size_t to, const std::vector<std::string>& columnText, std::stop_token stop,
                   Emit&& emit) const;
  void WriteMeshes(ZephmatOutputFile& out) const;
  // After the meshes: the materials, then the accessors, views, buffer,
  // textures, images, samplers and extensions. False with error when the
  // buffer's side file cannot be written.
  bool WriteRest(ZephmatOutputFile& out, std::string& error);
  void MakePage(ZephmatPageScene& page) const;

  const ZephmatSceneSource& _source;
  ZephmatSideFiles _files;
  bool _binary;

  ZephmatGltfBuffer _buffer;
  ZephmatPageScene* _page = nullptr;
  json _accessors = json::array();
  json _primitive;             // the sphere's primitive without a material
  std::string _primitiveText;  // the same as text up to its material
  int _columns = 1;            // of the grid of spheres
  // The materials as JSON text, by mesh index: there is one per material,
  // and a tree of them all would only be dumped.
  std::vector<std::string> _materialTexts;
  json _textures = json::array(), _images = json::array(), _samplers = json::array();
  std::set<std::string> _extensions;
  UniqueNames _materialNames;
  std::vector<Mesh> _meshOf;  // by material ordinal, from 1
  std::vector<int> _order;    // the materials by mesh index
  std::vector<size_t> _placed;  // the elements with a material, by node
  std::unordered_map<std::string, int> _imageOfPath, _imageOfDigest;
  // Written in parallel: the images that glTF takes as they are (PNG,
  // JPEG), read with their digest by threads of their own in the order the
  // binding first meets their paths, each told ready once read; the
  // binding takes them in turn, and reads itself (through the platform when
  // one must be decoded) those that are not kept.
  struct ReadAhead {
    std::string path;
    bool kept = false;
    ZephmatGltfImage image;
    std::string digest;
    std::atomic<bool> ready{false};
  };
  std::unique_ptr<ReadAhead[]> _readAhead;
  size_t _readAheadSlots = 0;
  // The paths listed for the readers (the materials are walked once, not by
  // every reader: each description's members are a few cache misses away).
  // _readAheadListed is twice their count, plus one once the list is
  // complete: its last change is a change too, which a waiter sees.
  std::vector<const std::string*> _readAheadPaths;
  std::atomic<size_t> _readAheadListed{0};
  size_t _readAheadTaken = 0;
  bool _readAheadInStep = true;
  std::map<std::pair<int, int>, int> _textureOf;  // image, sampler -> texture
  std::map<std::string, int> _samplerOf;
};

int SceneWriter::SamplerOf(const json& wrapping) {
  // A wrapping never set keeps glTF's default sampler (repeat).
  if (!wrapping.is_object() || wrapping.empty()) return -1;
  json sampler = json::object();
  const json& u = JsonMember(wrapping, "u");
  const json& v = JsonMember(wrapping, "v");
  if (u.is_number_integer()) sampler["wrapS"] = WrapMode(u.get<int>());
  if (v.is_number_integer()) sampler["wrapT"] = WrapMode(v.get<int>());
  const std::string key = std::to_string(sampler.value("wrapS", 0)) + " " + std::to_string(sampler.value("wrapT", 0));
  auto found = _samplerOf.find(key);
  if (found != _samplerOf.end()) return found->second;
  _samplers.push_back(std::move(sampler));
  return _samplerOf[key] = static_cast<int>(_samplers.size()) - 1;
}

bool SceneWriter::ImageOf(const std::string& path, int& image, std::string& error) {
  if (auto found = _imageOfPath.find(path); found != _imageOfPath.end()) {
    image = found->second;
    return true;
  }
  ZephmatGltfImage encoded;
  std::string digest;
  ReadAhead* ahead = nullptr;
  if (_readAhead && _readAheadInStep && _readAheadTaken < _readAheadSlots) {
    ahead = &_readAhead[_readAheadTaken++];
    ahead->ready.wait(false, std::memory_order_acquire);
    // The reader meets the paths in the binding's order; should they ever
    // part, every image is read here from then on.
    if (ahead->path != path) _readAheadInStep = false;
  }
  if (_readAheadInStep && ahead && ahead->kept) {
    encoded = std::move(ahead->image);
    digest = std::move(ahead->digest);
  } else {
    if (!LoadGltfImage(path, encoded, error)) return false;
    digest = ContentDigest(encoded.bytes);
  }
  if (auto found = _imageOfDigest.find(digest); found != _imageOfDigest.end()) {
    image = _imageOfPath[path] = found->second;
    return true;
  }
  json entry = {{"name", fs::path(path).stem().string()}};
  if (_binary) {
    entry["bufferView"] = _buffer.Add(std::move(encoded.bytes), 0);
    entry["mimeType"] = encoded.mimeType;
  } else {
    std::string name;
    if (!_files.Put(std::move(encoded.bytes), path, encoded.extension, name, error)) return false;
    entry["uri"] = UriOfName(name);
  }
  _images.push_back(std::move(entry));
  image = _imageOfPath[path] = _imageOfDigest[digest] = static_cast<int>(_images.size()) - 1;
  return true;
}

bool SceneWriter::BindTexture(const std::string& path, const json& wrapping, const json& mappingOperator,
                              int& texture, json& transform, std::string& error) {
  int image = -1;
  if (!ImageOf(path, image, error)) return false;
  const int sampler = SamplerOf(wrapping);
  auto found = _textureOf.find({image, sampler});
  if (found == _textureOf.end()) {
    json entry = {{"source", image}};
    if (sampler >= 0) entry["sampler"] = sampler;
    _textures.push_back(std::move(entry));
    found = _textureOf.emplace(std::make_pair(image, sampler), static_cast<int>(_textures.size()) - 1).first;
  }
  texture = found->second;
  transform = TextureTransform(mappingOperator);
  return true;
}

void SceneWriter::ListImagesAhead(std::stop_token stop) {
  size_t listed = 0;
  try {
    std::unordered_set<std::string_view> seen;
    for (size_t index = 0; index < _order.size() && !stop.stop_requested(); ++index) {
      const std::string* path = ProjectedImagePath(_source.Description(_order[index]));
      if (!path || !seen.insert(*path).second) continue;
      _readAheadPaths[listed++] = path;
      if (listed % kNamedStep == 0) {
        _readAheadListed.store(listed * 2, std::memory_order_release);
        _readAheadListed.notify_all();
      }
    }
  } catch (...) {
    // The list ends here: the binding reads the rest itself.
  }
  _readAheadListed.store(listed * 2 + 1, std::memory_order_release);
  _readAheadListed.notify_all();
}

void SceneWriter::ReadAheadImages(size_t first, std::stop_token stop) {
  size_t next = first;  // the next slot of this reader
  try {
    for (; !stop.stop_requested(); next += kReaderThreads) {
      // Waits for the slot's path, or for the list to end before it.
      size_t state;
      while ((state = _readAheadListed.load(std::memory_order_acquire)) / 2 <= next && state % 2 == 0)
        _readAheadListed.wait(state, std::memory_order_acquire);
      if (state / 2 <= next) break;
      ReadAhead& ahead = _readAhead[next];
      ahead.path = *_readAheadPaths[next];
      ahead.kept = ReadKeptGltfImage(ahead.path, ahead.image);
      if (ahead.kept) ahead.digest = ContentDigest(ahead.image.bytes);
      ahead.ready.store(true, std::memory_order_release);
      ahead.ready.notify_all();
    }
  } catch (...) {
    // Nothing more read ahead by this reader: the binding reads for itself.
  }
  for (; next < _readAheadSlots; next += kReaderThreads) {
    _readAhead[next].ready.store(true, std::memory_order_release);
    _readAhead[next].ready.notify_all();
  }
}

void SceneWriter::PlaceMesh(int material) {
  if (static_cast<size_t>(material) >= _meshOf.size()) _meshOf.resize(static_cast<size_t>(material) + 1);
  Mesh& made = _meshOf[static_cast<size_t>(material)];
  made.index = static_cast<int>(_order.size());
  _order.push_back(material);
}

void SceneWriter::PrepareMesh(int material) {
  Mesh& made = _meshOf[static_cast<size_t>(material)];
  const json& description = _source.Description(material);
  const std::string id = _source.MaterialId(material);
  const json& key = JsonMember(description, "key");
  made.wanted = _source.Name(material);
  if (made.wanted.empty()) made.wanted = "material " + (key.is_string() ? key.get<std::string>() : id);
  // The members after "path" in the node's extras, and the mesh: the same
  // for every element of the material.
  const json& kind = JsonMember(description, "kind");
  made.nodeText = R"(,"key":)";
  if (key.is_string()) AppendString(made.nodeText, key.get_ref<const std::string&>());
  else made.nodeText += Dump(key);
  made.nodeText += R"(,"kind":)";
  if (kind.is_string()) AppendString(made.nodeText, kind.get_ref<const std::string&>());
  else made.nodeText += Dump(kind);
  made.nodeText += R"(,"material":)";
  AppendString(made.nodeText, id);
  made.nodeText += R"(},"mesh":)" + std::to_string(made.index) + R"(,"name":)";
}

void SceneWriter::TakeName(int material) {
  Mesh& made = _meshOf[static_cast<size_t>(material)];
  made.name = _materialNames.Take(made.wanted);
  made.plainName = NeedsNoEscape(made.name);
  std::string().swap(made.wanted);
}

bool SceneWriter::Bind(int material, Bound& bound, std::string& error) {
  const json& description = _source.Description(material);
  // The shader's files, which the extras name, go beside the output, then
  // the texture's image: both are settled before the material is written.
  if (!ShaderFilesBeside(description, _files, bound.shaderFiles, error)) return false;
  const std::string* path = ProjectedImagePath(description);
  return !path || BindTexture(*path, JsonMember(description, "wrapping"), JsonMember(description, "mapping_operator"),
                              bound.texture, bound.textureTransform, error);
}

std::string SceneWriter::MaterialText(int material, const Bound& bound, ZephmatGltfMaterialUses& uses) const {
  const Mesh& made = _meshOf[static_cast<size_t>(material)];
  ZephmatGltfBindings bindings;
  size_t nextShaderFile = 0;
  bindings.nextShaderFile = [&]() -> std::optional<std::string> {
    return nextShaderFile < bound.shaderFiles.size() ? bound.shaderFiles[nextShaderFile++] : std::nullopt;
  };
  bindings.texture = bound.texture;
  bindings.textureTransform = bound.textureTransform;
  // Written as text, not built as a tree: there is one per material.
  ZephmatJsonWriter text(0, ZephmatJsonWriter::Layout::Compact);
  const ZephmatGltfMaterialUses used = WriteGltfMaterial(text, _source.Description(material), made.name, bindings);
  uses.specular |= used.specular;
  uses.textureTransform |= used.textureTransform;
  return text.Take();
}

void SceneWriter::NoteUses(const ZephmatGltfMaterialUses& uses) {
  if (uses.specular) _extensions.insert("KHR_materials_specular");
  if (uses.textureTransform) _extensions.insert("KHR_texture_transform");
}

template <class Emit>
void SceneWriter::EmitMaterials(Emit&& emit) const {
  for (size_t index = 0; index < _materialTexts.size(); ++index) {
    if (index > 0) emit(std::string_view(","));
    emit(std::string_view(_materialTexts[index]));
  }
}

void SceneWriter::WriteStart(ZephmatOutputFile& out, size_t spheres) {
  // The primitive's members but the material, whose index closes it.
  _primitive = SpherePrimitive(_buffer, _accessors);
  _primitiveText = Dump(_primitive);
  _primitiveText.back() = ',';
  _primitiveText += R"("material":)";
  // A square grid of the spheres there will be.
  _columns = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(spheres)))));
  // glTF has no empty arrays: a scene without spheres has no node list.
  out.Append(R"({"asset":)" + AssetJson().dump() + R"(,"scene":0)");
  if (spheres > 0) out.Append(R"(,"nodes":[)");
}

// The scene's name: the archive's file name. Named, so that a scene without
// nodes is still written as an object.
std::string SceneName(std::string_view archive) {
  std::string name = fs::path(std::string(archive)).filename().string();
  return name.empty() ? "materials" : name;
}

bool SceneWriter::WritePlain(ZephmatOutputFile& out, std::string& error) {
  const size_t count = _source.ElementCount();
  size_t spheres = 0;
  for (size_t i = 0; i < count; ++i) spheres += _source.Element(i).material > 0 ? 1 : 0;
  WriteStart(out, spheres);
  int placed = 0;
  std::string text, name;
  for (size_t i = 0; i < count; ++i) {
    const ZephmatSceneElement element = _source.Element(i);
    if (element.material <= 0) continue;
    if (static_cast<size_t>(element.material) >= _meshOf.size() || _meshOf[element.material].index < 0) {
      PlaceMesh(element.material);
      NameMesh(element.material);
      Bound bound;
      if (!Bind(element.material, bound, error)) return false;
      ZephmatGltfMaterialUses uses;
      _materialTexts.push_back(MaterialText(element.material, bound, uses));
      NoteUses(uses);
    }
    const Mesh* mesh = &_meshOf[element.material];
    text.clear();
    if (placed > 0) text += ',';
    text += R"({"extras":{"entry":)";
    AppendString(text, element.entry);
    text += R"(,"path":)";
    AppendString(text, element.path);
    text += mesh->nodeText;
    const std::string_view place = Place(element.path);
    if (place.empty()) {
      AppendString(text, mesh->name);
    } else {
      name.assign(mesh->name).append(" on ").append(place);
      AppendString(text, name);
    }
    // A grid in the XY plane, first element top left, seen from +Z.
    text += R"(,"translation":[)";
    AppendNumber(text, kGridSpacing * (placed % _columns));
    text += ',';
    AppendNumber(text, placed < _columns ? 0.0 : -kGridSpacing * (placed / _columns));
    text += ",0.0]}";
    out.Append(text);
    ++placed;
  }
  if (spheres > 0) out.Append("]");
  out.Append(R"(,"scenes":[{"name":)" + Dump(SceneName(_source.Archive())));
  if (placed > 0) {
    out.Append(R"(,"nodes":[)");
    for (int i = 0; i < placed; ++i) {
      text = std::to_string(i);
      if (i > 0) text.insert(text.begin(), ',');
      out.Append(text);
    }
    out.Append("]");
  }
  out.Append("}]");
  WriteMeshes(out);
  return WriteRest(out, error);
}

template <class Emit>
void SceneWriter::AppendNodes(size_t from, size_t to, const std::vector<std::string>& columnText,
                              std::stop_token stop, Emit&& emit) const {
  std::string text, name, rowText;
  for (size_t at = from; at < to; ++at) {
    if ((at - from) % 1024 == 0 && stop.stop_requested()) return;
    const ZephmatSceneElement element = _source.Element(_placed[at]);
    const int placed = static_cast<int>(at);
    const Mesh& mesh = _meshOf[static_cast<size_t>(element.material)];
    text.clear();
    if (placed > 0) text += ',';
    text += R"({"extras":{"entry":)";
    AppendString(text, element.entry);
    text += R"(,"path":)";
    AppendString(text, element.path);
    text += mesh.nodeText;
    const std::string_view place = Place(element.path);
    if (place.empty()) {
      AppendString(text, mesh.name);
    } else if (mesh.plainName && NeedsNoEscape(place)) {
      // Both parts need no escape: neither does the whole.
      text += '"';
      text.append(mesh.name).append(" on ").append(place);
      text += '"';
    } else {
      name.assign(mesh.name).append(" on ").append(place);
      AppendString(text, name);
    }
    // A grid in the XY plane, first element top left, seen from +Z.
    const int column = placed % _columns;
    if (column == 0 || at == from) {
      rowText.clear();
      AppendNumber(rowText, placed < _columns ? 0.0 : -kGridSpacing * (placed / _columns));
    }
    text += R"(,"translation":[)";
    text += columnText[static_cast<size_t>(column)];
    text += ',';
    text += rowText;
    text += ",0.0]}";
    emit(text);
  }
}

void SceneWriter::WriteNodes(ZephmatOutputFile& out, std::stop_token stop) const {
  // Written member by member, not built as a tree: the nodes are most of
  // the document. The grid's coordinates repeat: each column's and each
  // row's text is made once.
  std::vector<std::string> columnText(static_cast<size_t>(_columns));
  for (int column = 0; column < _columns; ++column) AppendNumber(columnText[column], kGridSpacing * column);
  // Many nodes: the text of all but the first part is made by threads of
  // their own while this one writes the first part, then each follows.
  const size_t spheres = _placed.size();
  const size_t parts = spheres >= kNodesSplitAt ? kNodeThreads : 1;
  const auto start = [&](size_t part) { return spheres * part / parts; };
  std::vector<std::string> later(parts);
  std::vector<std::exception_ptr> failures(parts);
  {
    std::vector<std::jthread> makers;
    for (size_t part = 1; part < parts; ++part) {
      makers.emplace_back([&, part, stop] {
        try {
          later[part].reserve((start(part + 1) - start(part)) * kNodeBytes);  // pages taken as they are written
          AppendNodes(start(part), start(part + 1), columnText, stop,
                      [&](std::string_view text) { later[part] += text; });
        } catch (...) {
          failures[part] = std::current_exception();
        }
      });
    }
    AppendNodes(0, start(1), columnText, stop, [&](std::string_view text) { out.Append(text); });
  }
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
  if (stop.stop_requested()) return;
  for (size_t part = 1; part < parts; ++part) {
    out.Append(later[part]);
    std::string().swap(later[part]);
  }
  const int placed = static_cast<int>(spheres);
  std::string text;
  if (placed > 0) out.Append("]");
  out.Append(R"(,"scenes":[{"name":)" + Dump(SceneName(_source.Archive())));
  if (placed > 0) {
    text = R"(,"nodes":[)";
    char digits[16];
    for (int i = 0; i < placed; ++i) {
      if (i > 0) text += ',';
      text.append(digits, std::to_chars(digits, digits + sizeof digits, i).ptr);
      if (text.size() >= 65536) {
        out.Append(text);
        text.clear();
      }
    }
    text += ']';
    out.Append(text);
  }
  out.Append("}]");
  WriteMeshes(out);
}

void SceneWriter::WriteMeshes(ZephmatOutputFile& out) const {
  if (_order.empty()) return;
  std::string text = R"(,"meshes":[)";
  for (size_t index = 0; index < _order.size(); ++index) {
    if (index > 0) text += ',';
    text += R"({"name":)";
    AppendString(text, _meshOf[static_cast<size_t>(_order[index])].name);
    text += R"(,"primitives":[)";
    text += _primitiveText;
    text += std::to_string(index);
    text += "}]}";
    if (text.size() >= 65536) {
      out.Append(text);
      text.clear();
    }
  }
  text += ']';
  out.Append(text);
}

bool SceneWriter::WriteParallel(ZephmatOutputFile& out, std::string& error) {
  // The first pass: each material given its mesh at its first use, in the
  // order of the nodes, as the plain way gives them.
  const size_t count = _source.ElementCount();
  for (size_t i = 0; i < count; ++i) {
    const int material = _source.Element(i).material;
    if (material <= 0) continue;
    _placed.push_back(i);
    if (static_cast<size_t>(material) >= _meshOf.size() || _meshOf[static_cast<size_t>(material)].index < 0)
      PlaceMesh(material);
  }
  WriteStart(out, _placed.size());
  _materialTexts.resize(_order.size());
  // At most one image a material to read ahead.
  _readAheadSlots = _order.size();
  _readAhead = std::make_unique<ReadAhead[]>(_readAheadSlots);
  _readAheadPaths.resize(_readAheadSlots);
  // named counts the meshes named, bound the materials bound; kGiveUp in
  // either tells those that wait on it to stop. The meshes are prepared for
  // their names by the nodes' thread and the materials' threads, each every
  // kPreparers-th mesh from its own on; prepared[p] counts those of the
  // preparer p made.
  constexpr size_t kPreparers = kMaterialThreads + 1;
  std::atomic<size_t> named{0}, bound{0};
  std::atomic<size_t> prepared[kPreparers] = {};
  const auto prepare = [&](size_t preparer) {
    size_t made = 0;
    for (size_t index = preparer; index < _order.size(); index += kPreparers) {
      PrepareMesh(_order[index]);
      if (++made % kNamedStep == 0 || index + kPreparers >= _order.size()) {
        prepared[preparer].store(made, std::memory_order_release);
        prepared[preparer].notify_all();
      }
    }
  };
  // Waits until counter passes index; false when told to give up.
  const auto await = [](std::atomic<size_t>& counter, size_t index) {
    for (size_t seen; (seen = counter.load(std::memory_order_acquire)) <= index || seen == kGiveUp;) {
      if (seen == kGiveUp) return false;
      counter.wait(seen, std::memory_order_acquire);
    }
    return true;
  };
  // All that the threads share is made before the first starts, so that
  // once one runs only another's start can fail.
  std::vector<Bound> bounds(_order.size());
  std::vector<ZephmatGltfMaterialUses> uses(kMaterialThreads);
  std::vector<std::exception_ptr> materialsFailures(kMaterialThreads);
  std::vector<std::jthread> readers, materials;
  readers.reserve(kReaderThreads + 1);
  materials.reserve(kMaterialThreads);
  std::exception_ptr nodesFailure;
  std::jthread nodes([&](std::stop_token stop) {
    try {
      prepare(0);
      // Named in order, as the plain way names them at their first node.
      for (size_t index = 0; index < _order.size(); ++index) {
        if (!await(prepared[index % kPreparers], index / kPreparers)) {
          // A preparer failed: its failure is the one rethrown.
          named.store(kGiveUp, std::memory_order_release);
          named.notify_all();
          return;
        }
        TakeName(_order[index]);
        if ((index + 1) % kNamedStep == 0 || index + 1 == _order.size()) {
          named.store(index + 1, std::memory_order_release);
          named.notify_all();
        }
      }
      WriteNodes(out, stop);
    } catch (...) {
      nodesFailure = std::current_exception();
      named.store(kGiveUp, std::memory_order_release);
      named.notify_all();
    }
  });
  // This thread binds the materials in turn (their files, their images,
  // which the platform may decode); the others each write every third
  // material once it is named and bound.
  try {
    readers.emplace_back([&](std::stop_token stop) { ListImagesAhead(stop); });
    for (size_t first = 0; first < kReaderThreads; ++first)
      readers.emplace_back([&, first](std::stop_token stop) { ReadAheadImages(first, stop); });
    for (size_t first = 0; first < kMaterialThreads; ++first) {
      materials.emplace_back([&, first] {
        try {
          prepare(first + 1);
          for (size_t index = first; index < bounds.size(); index += kMaterialThreads) {
            if (!await(named, index) || !await(bound, index)) return;
            _materialTexts[index] = MaterialText(_order[index], bounds[index], uses[first]);
          }
        } catch (...) {
          materialsFailures[first] = std::current_exception();
          prepared[first + 1].store(kGiveUp, std::memory_order_release);
          prepared[first + 1].notify_all();
        }
      });
    }
  } catch (...) {
    // A thread that could not start: whoever waits for its work is told
    // there is none, so that every thread started ends and is joined.
    if (readers.empty()) {
      _readAheadListed.store(1, std::memory_order_release);  // the list complete, and empty
      _readAheadListed.notify_all();
    }
    for (size_t preparer = materials.size() + 1; preparer < kPreparers; ++preparer) {
      prepared[preparer].store(kGiveUp, std::memory_order_release);
      prepared[preparer].notify_all();
    }
    bound.store(kGiveUp, std::memory_order_release);
    bound.notify_all();
    nodes.request_stop();
    throw;
  }
  // However this thread leaves (a failure, an exception), the others are
  // told before they are joined.
  struct GiveUp {
    std::atomic<size_t>& bound;
    ~GiveUp() {
      bound.store(kGiveUp, std::memory_order_release);
      bound.notify_all();
    }
  } giveUp{bound};
  for (size_t next = 0; next < bounds.size(); ++next) {
    if (!Bind(_order[next], bounds[next], error)) {
      nodes.request_stop();
      return false;  // the threads are joined as they go
    }
    bound.store(next + 1, std::memory_order_release);
    if ((next + 1) % kBoundStep == 0 || next + 1 == bounds.size()) bound.notify_all();
  }
  for (std::jthread& thread : materials) thread.join();
  nodes.join();
  if (nodesFailure) std::rethrow_exception(nodesFailure);
  for (const std::exception_ptr& failure : materialsFailures)
    if (failure) std::rethrow_exception(failure);
  for (const ZephmatGltfMaterialUses& used : uses) NoteUses(used);
  return WriteRest(out, error);
}

void SceneWriter::MakePage(ZephmatPageScene& page) const {
  // As the scene read back gives it: the document's members in key order,
  // the images (null when there are none) moved to the scripts, their
  // views left empty, the other views' bytes in a binary chunk of their own.
  json views = _buffer.Views(), images = _images;
  std::string binary;
  if (_images.empty()) {
    binary = _buffer.Joined();
    binary.resize((binary.size() + 3) / 4 * 4, '\0');
  } else {
    ZephmatPreviewImageScripts scripts;
    std::vector<bool> moved(views.size(), false);
    for (json& image : images) {
      const size_t view = image["bufferView"].get<size_t>();
      moved[view] = true;
      image["uri"] = scripts.Add(image["mimeType"].get<std::string>(), _buffer.Bytes(view));
      image.erase("bufferView");
    }
    page.imageScripts = scripts.Finish();
    for (size_t i = 0; i < views.size(); ++i) {
      if (moved[i]) {
        views[i]["byteOffset"] = 0;
        views[i]["byteLength"] = 0;
        continue;
      }
      binary.resize((binary.size() + 3) / 4 * 4, '\0');
      views[i]["byteOffset"] = binary.size();
      binary += _buffer.Bytes(i);
    }
    binary.resize((binary.size() + 3) / 4 * 4, '\0');
  }
  const size_t byteLength = _images.empty() ? _buffer.Size() : binary.size();
  std::string text = R"({"accessors":)" + Dump(_accessors) + R"(,"asset":)" + Dump(AssetJson()) +
                     R"(,"bufferViews":)" + Dump(views) + R"(,"buffers":[{"byteLength":)" +
                     std::to_string(byteLength) + "}]";
  if (!_extensions.empty()) text += R"(,"extensionsUsed":)" + Dump(json(_extensions));
  text += R"(,"images":)" + (_images.empty() ? std::string("null") : Dump(images));
  if (!_order.empty()) {
    // A primitive's "material" stands between its "indices" and "mode".
    json head = _primitive;
    head.erase("mode");
    std::string primitive = Dump(head);
    primitive.back() = ',';
    primitive += R"("material":)";
    const std::string mode = R"(,"mode":)" + Dump(_primitive["mode"]) + "}]}";
    text += R"(,"materials":[)";
    EmitMaterials([&](std::string_view piece) { text += piece; });
    text += R"(],"meshes":[)";
    for (size_t index = 0; index < _order.size(); ++index) {
      const int material = _order[index];
      if (index > 0) text += ',';
      text += R"({"name":)";
      AppendString(text, _meshOf[static_cast<size_t>(material)].name);
      text += R"(,"primitives":[)" + primitive + std::to_string(index) + mode;
      page.meshOf.try_emplace(_source.MaterialId(material), static_cast<int>(index));
    }
    text += ']';
  }
  if (!_samplers.empty()) text += R"(,"samplers":)" + Dump(_samplers);
  if (!_textures.empty()) text += R"(,"textures":)" + Dump(_textures);
  text += '}';
  page.glb = PreviewGlb(std::move(text), binary);
}

bool SceneWriter::WriteRest(ZephmatOutputFile& out, std::string& error) {
  if (_page) MakePage(*_page);
  json buffer = {{"byteLength", _buffer.Size()}};
  if (!_binary) {
    std::string name;
    if (!_files.Put(_buffer.Joined(), "", "bin", name, error)) return false;
    buffer["uri"] = UriOfName(name);
  }
  json rest = {{"accessors", _accessors}, {"bufferViews", _buffer.Views()}, {"buffers", json::array({buffer})}};
  const std::pair<const char*, json*> parts[] = {{"textures", &_textures}, {"images", &_images}, {"samplers", &_samplers}};
  for (const auto& [key, value] : parts)
    if (!value->empty()) rest[key] = std::move(*value);
  // Listed as used, never as required: a viewer without them still shows
  // the base colour and roughness.
  if (!_extensions.empty()) rest["extensionsUsed"] = _extensions;
  if (!_order.empty()) {
    out.Append(R"(,"materials":[)");
    EmitMaterials([&](std::string_view piece) { out.Append(piece); });
    out.Append("]");
  }
  const std::string restText = Dump(rest);
  out.Append(",");
  out.Append(std::string_view(restText).substr(1));  // its members and the closing brace
  return true;
}

bool SceneWriter::Write(ZephmatOutputFile& out, ZephmatSceneWriting writing, std::string& error) {
  if (writing == ZephmatSceneWriting::Plain) return WritePlain(out, error);
  _files.WriteBehind();
  const bool written = WriteParallel(out, error);
  // A side file that could not be written was put before whatever failed
  // after it: its failure is the one the plain way meets first.
  std::string unwritten;
  if (!_files.Finish(unwritten)) {
    error = unwritten;
    return false;
  }
  return written;
}

void Put32(std::string& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string ElementNodeName(const json& element, const std::string& materialName) {
  const json& path = JsonMember(element, "path");
  const std::string_view place = Place(path.is_string() ? std::string_view(path.get_ref<const std::string&>()) : "");
  return place.empty() ? materialName : materialName + " on " + std::string(place);
}

bool ExportGltf(const json& report, ZephmatOutputFolder& folder, const std::string& name,
                std::vector<std::string>& written, std::string& error) {
  return ExportScene(ZephmatJsonSceneSource(report), folder, name, written, error);
}

namespace {

bool Export(const ZephmatSceneSource& source, ZephmatOutputFolder& folder, const std::string& name,
            std::vector<std::string>& written, std::string& error, ZephmatSceneWriting writing,
            ZephmatPageScene* page) {
  std::string extension = fs::path(name).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension != ".gltf" && extension != ".glb") {
    error = "the glTF file name must end in .gltf or .glb: " + folder.PathOf(name);
    return false;
  }
  const bool binary = extension == ".glb";
  std::unique_ptr<ZephmatOutputFile> out = folder.Create(name, error);
  if (!out) return false;
  SceneWriter writer(source, folder, fs::path(name).stem().string(), binary);
  if (page) writer.MakePageScene(*page);
  // A .glb: a 12-byte header and the JSON chunk's 8-byte header, filled in
  // at the end.
  if (binary) out->Append(std::string(20, '\0'));
  if (!writer.Write(*out, writing, error)) return false;
  if (binary) {
    // The JSON chunk is padded with blanks, the binary one with zeros.
    while (out->Size() % 4 != 0) out->Append(" ");
    const unsigned long long jsonLength = out->Size() - 20;
    // The buffer goes out piece by piece, followed by its padding: it holds
    // every image of the scene, so it is not copied into one.
    const ZephmatGltfBuffer& bin = writer.Binary();
    const size_t padded = (bin.Size() + 3) / 4 * 4;
    const unsigned long long total = out->Size() + 8 + padded;
    if (total > UINT32_MAX) {
      error = "cannot write " + folder.PathOf(name) + ": a .glb file holds at most 4 GiB; write a .gltf instead";
      return false;
    }
    std::string chunk;
    Put32(chunk, static_cast<std::uint32_t>(padded));
    Put32(chunk, kBinChunk);
    out->Append(chunk);
    if (writing == ZephmatSceneWriting::Plain) out->Append(bin.Joined());
    else bin.AppendTo(*out);
    out->Append(std::string(padded - bin.Size(), '\0'));
    std::string header;
    Put32(header, kGlbMagic);
    Put32(header, 2);
    Put32(header, static_cast<std::uint32_t>(total));
    Put32(header, static_cast<std::uint32_t>(jsonLength));
    Put32(header, kJsonChunk);
    out->Overwrite(0, header);
  }
  if (!out->Commit(error)) return false;
  written = writer.SideFiles();
  written.push_back(folder.PathOf(name));
  return true;
}

}  // namespace

bool ExportScene(const ZephmatSceneSource& source, ZephmatOutputFolder& folder, const std::string& name,
                std::vector<std::string>& written, std::string& error, ZephmatSceneWriting writing) {
  return Export(source, folder, name, written, error, writing, nullptr);
}

bool ExportScene(const ZephmatSceneSource& source, ZephmatOutputFolder& folder, const std::string& name,
                std::vector<std::string>& written, ZephmatPageScene& page, std::string& error) {
  return Export(source, folder, name, written, error, ZephmatSceneWriting::Parallel, &page);
}

bool ExportGltf(const json& report, const std::string& out, std::vector<std::string>& written, std::string& error) {
  const fs::path path(out);
  ZephmatOutputFolder folder;
  if (!folder.Open(path.parent_path().string(), false, error)) return false;
  return ExportGltf(report, folder, path.filename().string(), written, error);
}
