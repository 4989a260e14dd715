// The glTF scene of a report, written as it is made: the nodes go out one
// by one while the materials, meshes, textures and images they use are
// gathered (one each per distinct thing), then the rest of the document.
// A .glb's lengths are filled in once they are known.
#include "ZephmatGltfExport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "ZephmatGltfImages.h"
#include "ZephmatGltfMaterial.h"
#include "ZephmatOutputFolder.h"
#include "ZephmatSideFiles.h"
#include "ZephmatSphere.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr float kSphereRadius = 1.0f;
constexpr double kGridSpacing = 2.5;
constexpr int kArrayBuffer = 34962;
constexpr int kElementArrayBuffer = 34963;
constexpr int kFloat = 5126;
constexpr int kUnsignedShort = 5123;
constexpr std::uint32_t kGlbMagic = 0x46546C67;  // "glTF"
constexpr std::uint32_t kJsonChunk = 0x4E4F534A;  // "JSON"
constexpr std::uint32_t kBinChunk = 0x004E4942;   // "BIN\0"

// The binary buffer: the sphere, and in a .glb the images after it.
struct Buffer {
  std::string bytes;
  json views = json::array();

  // Appends at a 4-byte boundary (glTF's accessor alignment) and returns
  // the new buffer view's index.
  int Add(const void* data, size_t size, int target) {
    bytes.resize((bytes.size() + 3) / 4 * 4, '\0');
    json view = {{"buffer", 0}, {"byteOffset", bytes.size()}, {"byteLength", size}};
    if (target) view["target"] = target;
    bytes.append(static_cast<const char*>(data), size);
    views.push_back(std::move(view));
    return static_cast<int>(views.size()) - 1;
  }
};

// The sphere's accessors, shared by every mesh: its primitive's attributes
// and indices without a material.
json SpherePrimitive(Buffer& buffer, json& accessors) {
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

// The shader's file and its image parameters point at the import's
// extraction folder: put those files beside the output, once per content,
// and name them there. A file that cannot be read is left out.
bool WithShaderFilesBeside(json& description, ZephmatSideFiles& files, std::string& error) {
  if (!description.contains("shader")) return true;
  json& shader = description["shader"];
  auto beside = [&](json& holder, const char* key) {
    std::string name, unreadable;
    if (!files.Copy(holder[key].get<std::string>(), name, unreadable)) {
      if (unreadable.starts_with("cannot write")) error = unreadable;
      holder.erase(key);
    } else {
      holder[key] = name;
    }
    return error.empty();
  };
  if (shader.contains("file") && shader["file"].is_string() && !beside(shader, "file")) return false;
  if (shader.contains("parameters") && shader["parameters"].is_object()) {
    for (auto& [name, parameter] : shader["parameters"].items()) {
      if (parameter.value("kind", "") != "image" || !parameter.contains("value") || !parameter["value"].is_string())
        continue;
      if (!beside(parameter, "value")) return false;
    }
  }
  return true;
}

// The step that the element's path names before its own tag: the face or
// part it gives a material to ("Face[2]" in /Representation/Face[2]/MaterialApplication).
std::string Place(const std::string& path) {
  std::string trimmed = path;
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
  const size_t last = trimmed.rfind('/');
  if (last == std::string::npos || last == 0) return trimmed.substr(last == std::string::npos ? 0 : 1);
  const size_t before = trimmed.rfind('/', last - 1);
  return trimmed.substr(before == std::string::npos ? 0 : before + 1, last - (before == std::string::npos ? 0 : before + 1));
}

// Names handed out once each: a second "Gold" becomes "Gold (2)".
class UniqueNames {
public:
  std::string Take(const std::string& wanted) {
    std::string name = wanted;
    for (int n = _next[wanted] + 1; _taken.count(name); ++n) {
      name = wanted + " (" + std::to_string(n) + ")";
      _next[wanted] = n;
    }
    _taken.insert(name);
    return name;
  }

private:
  std::set<std::string> _taken;
  std::map<std::string, int> _next;
};

class SceneWriter {
public:
  SceneWriter(const json& report, ZephmatOutputFolder& folder, std::string stem, bool binary)
      : _report(report), _files(folder, std::move(stem)), _binary(binary) {}

  bool Write(ZephmatOutputFile& out, std::string& error);
  const std::vector<std::string>& SideFiles() const { return _files.Written(); }
  const std::string& Binary() const { return _buffer.bytes; }

private:
  // The mesh of a report material, made with its material on first use.
  bool MeshOf(const std::string& materialId, int& mesh, std::string& materialName, std::string& error);
  bool BindTexture(const ZephmatTextureRequest& request, json& material, std::string& error);
  bool ImageOf(const std::string& path, int& image, std::string& error);
  int SamplerOf(const json& wrapping);

  const json& _report;
  ZephmatSideFiles _files;
  bool _binary;

  Buffer _buffer;
  json _accessors = json::array();
  json _primitive;
  json _meshes = json::array(), _materials = json::array(), _textures = json::array(), _images = json::array(),
       _samplers = json::array();
  std::set<std::string> _extensions;
  UniqueNames _materialNames;
  std::map<std::string, std::pair<int, std::string>> _meshOf;  // report material id -> mesh, name
  std::map<std::string, int> _imageOfPath, _imageOfDigest;
  std::map<std::pair<int, int>, int> _textureOf;  // image, sampler -> texture
  std::map<std::string, int> _samplerOf;
};

int SceneWriter::SamplerOf(const json& wrapping) {
  // A wrapping never set keeps glTF's default sampler (repeat).
  if (!wrapping.is_object() || wrapping.empty()) return -1;
  json sampler = json::object();
  if (wrapping.value("u", json()).is_number_integer()) sampler["wrapS"] = WrapMode(wrapping["u"].get<int>());
  if (wrapping.value("v", json()).is_number_integer()) sampler["wrapT"] = WrapMode(wrapping["v"].get<int>());
  const std::string key = sampler.dump();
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
  if (!LoadGltfImage(path, encoded, error)) return false;
  const std::string_view bytes(reinterpret_cast<const char*>(encoded.bytes.data()), encoded.bytes.size());
  const std::string digest = ContentDigest(bytes);
  if (auto found = _imageOfDigest.find(digest); found != _imageOfDigest.end()) {
    image = _imageOfPath[path] = found->second;
    return true;
  }
  json entry = {{"name", fs::path(path).stem().string()}};
  if (_binary) {
    entry["bufferView"] = _buffer.Add(bytes.data(), bytes.size(), 0);
    entry["mimeType"] = encoded.mimeType;
  } else {
    std::string name;
    if (!_files.Put(bytes, path, encoded.extension, name, error)) return false;
    entry["uri"] = UriOfName(name);
  }
  _images.push_back(std::move(entry));
  image = _imageOfPath[path] = _imageOfDigest[digest] = static_cast<int>(_images.size()) - 1;
  return true;
}

bool SceneWriter::BindTexture(const ZephmatTextureRequest& request, json& material, std::string& error) {
  int image = -1;
  if (!ImageOf(request.imagePath, image, error)) return false;
  const int sampler = SamplerOf(request.wrapping);
  auto found = _textureOf.find({image, sampler});
  if (found == _textureOf.end()) {
    json texture = {{"source", image}};
    if (sampler >= 0) texture["sampler"] = sampler;
    _textures.push_back(std::move(texture));
    found = _textureOf.emplace(std::make_pair(image, sampler), static_cast<int>(_textures.size()) - 1).first;
  }
  json binding = {{"index", found->second}};
  const json transform = TextureTransform(request.mappingOperator);
  if (!transform.empty()) {
    binding["extensions"]["KHR_texture_transform"] = transform;
    _extensions.insert("KHR_texture_transform");
  }
  material["pbrMetallicRoughness"]["baseColorTexture"] = std::move(binding);
  return true;
}

bool SceneWriter::MeshOf(const std::string& materialId, int& mesh, std::string& materialName, std::string& error) {
  if (auto found = _meshOf.find(materialId); found != _meshOf.end()) {
    mesh = found->second.first;
    materialName = found->second.second;
    return true;
  }
  json description = _report["materials"][materialId];
  const json key = description.value("key", json());
  const json named = description.value("name", json());
  const std::string wanted = named.is_string() && !named.get<std::string>().empty()
                                 ? named.get<std::string>()
                                 : "material " + (key.is_string() ? key.get<std::string>() : materialId);
  materialName = _materialNames.Take(wanted);
  if (!WithShaderFilesBeside(description, _files, error)) return false;
  std::optional<ZephmatTextureRequest> texture;
  json material = ConvertMaterial(description, materialName, texture);
  if (material.contains("extensions") && material["extensions"].contains("KHR_materials_specular"))
    _extensions.insert("KHR_materials_specular");
  if (texture && !BindTexture(*texture, material, error)) return false;
  _materials.push_back(std::move(material));
  json primitive = _primitive;
  primitive["material"] = static_cast<int>(_materials.size()) - 1;
  _meshes.push_back({{"name", materialName}, {"primitives", json::array({std::move(primitive)})}});
  mesh = static_cast<int>(_meshes.size()) - 1;
  _meshOf[materialId] = {mesh, materialName};
  return true;
}

bool SceneWriter::Write(ZephmatOutputFile& out, std::string& error) {
  _primitive = SpherePrimitive(_buffer, _accessors);
  const json& materials = _report.value("materials", json::object());
  const json& elements = _report.value("elements", json::array());
  const auto HasMaterial = [&](const json& element) {
    const json& id = element.value("material", json());
    return id.is_string() && materials.contains(id.get<std::string>());
  };
  // A square grid of the spheres there will be.
  const auto spheres = std::count_if(elements.begin(), elements.end(), HasMaterial);
  const int columns = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(spheres)))));

  // glTF has no empty arrays: a scene without spheres has no node list.
  out.Append(R"({"asset":)" + json({{"generator", std::string("zephmat ") + ZEPHMAT_VERSION}, {"version", "2.0"}}).dump() +
             R"(,"scene":0)");
  if (spheres > 0) out.Append(R"(,"nodes":[)");
  int placed = 0;
  std::string text;
  for (const json& element : elements) {
    if (!HasMaterial(element)) continue;
    const std::string materialId = element["material"].get<std::string>();
    int mesh = -1;
    std::string materialName;
    if (!MeshOf(materialId, mesh, materialName, error)) return false;
    const json& description = materials[materialId];
    // A grid in the XY plane, first element top left, seen from +Z.
    const json node = {{"name", ElementNodeName(element, materialName)},
                       {"mesh", mesh},
                       {"translation", {kGridSpacing * (placed % columns), placed < columns ? 0.0 : -kGridSpacing * (placed / columns), 0.0}},
                       {"extras",
                        {{"entry", element.value("entry", "")},
                         {"path", element.value("path", "")},
                         {"key", description.value("key", json())},
                         {"kind", description.value("kind", "")},
                         {"material", materialId}}}};
    text.clear();
    if (placed > 0) text += ',';
    text += node.dump();
    out.Append(text);
    ++placed;
  }
  if (spheres > 0) out.Append("]");

  // Named, so that a scene without nodes is still written as an object.
  std::string sceneName = fs::path(_report.value("archive", "")).filename().string();
  if (sceneName.empty()) sceneName = "materials";
  out.Append(R"(,"scenes":[{"name":)" + json(sceneName).dump());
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

  json buffer = {{"byteLength", _buffer.bytes.size()}};
  if (!_binary) {
    std::string name;
    if (!_files.Put(_buffer.bytes, "", "bin", name, error)) return false;
    buffer["uri"] = UriOfName(name);
  }
  json rest = {{"accessors", _accessors}, {"bufferViews", _buffer.views}, {"buffers", json::array({buffer})}};
  const std::pair<const char*, json*> parts[] = {{"meshes", &_meshes},     {"materials", &_materials},
                                                 {"textures", &_textures}, {"images", &_images},
                                                 {"samplers", &_samplers}};
  for (const auto& [key, value] : parts)
    if (!value->empty()) rest[key] = std::move(*value);
  // Listed as used, never as required: a viewer without them still shows
  // the base colour and roughness.
  if (!_extensions.empty()) rest["extensionsUsed"] = _extensions;
  const std::string restText = rest.dump();
  out.Append(",");
  out.Append(std::string_view(restText).substr(1));  // its members and the closing brace
  return true;
}

void Put32(std::string& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string ElementNodeName(const json& element, const std::string& materialName) {
  const std::string place = Place(element.value("path", ""));
  return place.empty() ? materialName : materialName + " on " + place;
}

bool ExportGltf(const json& report, ZephmatOutputFolder& folder, const std::string& name,
                std::vector<std::string>& written, std::string& error) {
  std::string extension = fs::path(name).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension != ".gltf" && extension != ".glb") {
    error = "the glTF file name must end in .gltf or .glb: " + folder.PathOf(name);
    return false;
  }
  const bool binary = extension == ".glb";
  std::unique_ptr<ZephmatOutputFile> out = folder.Create(name, error);
  if (!out) return false;
  SceneWriter writer(report, folder, fs::path(name).stem().string(), binary);
  // A .glb: a 12-byte header and the JSON chunk's 8-byte header, filled in
  // at the end.
  if (binary) out->Append(std::string(20, '\0'));
  if (!writer.Write(*out, error)) return false;
  if (binary) {
    // The JSON chunk is padded with blanks, the binary one with zeros.
    while (out->Size() % 4 != 0) out->Append(" ");
    const unsigned long long jsonLength = out->Size() - 20;
    std::string bin = writer.Binary();
    bin.resize((bin.size() + 3) / 4 * 4, '\0');
    const unsigned long long total = out->Size() + 8 + bin.size();
    if (total > UINT32_MAX) {
      error = "cannot write " + folder.PathOf(name) + ": a .glb file holds at most 4 GiB; write a .gltf instead";
      return false;
    }
    std::string chunk;
    Put32(chunk, static_cast<std::uint32_t>(bin.size()));
    Put32(chunk, kBinChunk);
    out->Append(chunk);
    out->Append(bin);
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

bool ExportGltf(const json& report, const std::string& out, std::vector<std::string>& written, std::string& error) {
  const fs::path path(out);
  ZephmatOutputFolder folder;
  if (!folder.Open(path.parent_path().string(), false, error)) return false;
  return ExportGltf(report, folder, path.filename().string(), written, error);
}
