// The glTF scene of a report: the sphere's buffer, one material, mesh and
// node per material handed out, images and samplers for the textures.
#include "ZephmatGltfExport.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "ZephmatGltfImages.h"
#include "ZephmatGltfMaterial.h"
#include "ZephmatSphere.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

constexpr float kSphereRadius = 1.0f;
constexpr double kGridSpacing = 2.5;

// Appends bytes to the buffer at a 4-byte boundary (glTF's accessor
// alignment) and returns the new buffer view's index.
int AddBufferView(tinygltf::Model& model, const void* data, size_t size, int target) {
  auto& buffer = model.buffers[0].data;
  while (buffer.size() % 4 != 0) buffer.push_back(0);
  tinygltf::BufferView view;
  view.buffer = 0;
  view.byteOffset = buffer.size();
  view.byteLength = size;
  view.target = target;
  const auto* bytes = static_cast<const unsigned char*>(data);
  buffer.insert(buffer.end(), bytes, bytes + size);
  model.bufferViews.push_back(view);
  return static_cast<int>(model.bufferViews.size()) - 1;
}

int AddAccessor(tinygltf::Model& model, int view, int componentType, int type, size_t count) {
  tinygltf::Accessor accessor;
  accessor.bufferView = view;
  accessor.componentType = componentType;
  accessor.type = type;
  accessor.count = count;
  model.accessors.push_back(accessor);
  return static_cast<int>(model.accessors.size()) - 1;
}

// The sphere's attributes and indices, shared by every mesh.
tinygltf::Primitive SpherePrimitive(tinygltf::Model& model) {
  const ZephmatSphere sphere = MakeUVSphere(kSphereRadius, 48, 24);
  const size_t vertices = sphere.positions.size() / 3;
  tinygltf::Primitive primitive;
  primitive.mode = TINYGLTF_MODE_TRIANGLES;
  const int positions = AddAccessor(
      model, AddBufferView(model, sphere.positions.data(), sphere.positions.size() * 4, TINYGLTF_TARGET_ARRAY_BUFFER),
      TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, vertices);
  model.accessors[positions].minValues.assign(sphere.minimum, sphere.minimum + 3);
  model.accessors[positions].maxValues.assign(sphere.maximum, sphere.maximum + 3);
  primitive.attributes["POSITION"] = positions;
  primitive.attributes["NORMAL"] = AddAccessor(
      model, AddBufferView(model, sphere.normals.data(), sphere.normals.size() * 4, TINYGLTF_TARGET_ARRAY_BUFFER),
      TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, vertices);
  primitive.attributes["TEXCOORD_0"] = AddAccessor(
      model, AddBufferView(model, sphere.uvs.data(), sphere.uvs.size() * 4, TINYGLTF_TARGET_ARRAY_BUFFER),
      TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, vertices);
  primitive.indices = AddAccessor(model,
                                  AddBufferView(model, sphere.indices.data(), sphere.indices.size() * 2,
                                                TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER),
                                  TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_SCALAR, sphere.indices.size());
  return primitive;
}

// A file name that is also a valid relative URI as it stands: letters,
// digits, '.', '-' and '_' kept, anything else '_'.
std::string UriSafe(const std::string& name) {
  std::string safe = name;
  for (char& c : safe)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') c = '_';
  return safe;
}

// Names files written beside the output after it, never twice the same.
class SideFiles {
public:
  SideFiles(fs::path folder, std::string stem) : _folder(std::move(folder)), _stem(UriSafe(stem)) {}

  const std::string& Stem() const { return _stem; }

  // A new file name for the source's name with the extension.
  std::string Name(const std::string& source, const std::string& extension) {
    const std::string base = _stem + "-" + UriSafe(fs::path(source).stem().string());
    std::string name = base + "." + extension;
    for (int n = 2; _used.count(name); ++n) name = base + "-" + std::to_string(n) + "." + extension;
    _used.insert(name);
    return name;
  }

  bool Write(const std::string& name, const std::vector<unsigned char>& bytes, std::vector<std::string>& written,
             std::string& error) {
    const fs::path path = _folder / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      error = "cannot write " + path.string();
      return false;
    }
    written.push_back(path.string());
    return true;
  }

  // Copies the file beside the output; returns its new name, or "" when it
  // cannot be read.
  std::string Copy(const std::string& source, std::vector<std::string>& written, std::string& error) {
    std::ifstream in(source, std::ios::binary);
    if (!in) return "";
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string extension = fs::path(source).extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    const std::string name = Name(source, extension.empty() ? "bin" : UriSafe(extension));
    return Write(name, bytes, written, error) ? name : "";
  }

private:
  fs::path _folder;
  std::string _stem;
  std::set<std::string> _used;
};

// The shader's file and its image parameters point at the import's
// extraction folder: copy those files beside the output and name them there.
json WithShaderFilesBeside(json description, SideFiles& files, std::vector<std::string>& written,
                           std::string& error) {
  if (!description.contains("shader")) return description;
  json& shader = description["shader"];
  if (shader.contains("file") && shader["file"].is_string()) {
    const std::string copied = files.Copy(shader["file"].get<std::string>(), written, error);
    if (copied.empty()) shader.erase("file");
    else shader["file"] = copied;
  }
  if (shader.contains("parameters") && shader["parameters"].is_object()) {
    for (auto& [name, parameter] : shader["parameters"].items()) {
      if (parameter.value("kind", "") != "image" || !parameter.contains("value") || !parameter["value"].is_string())
        continue;
      const std::string copied = files.Copy(parameter["value"].get<std::string>(), written, error);
      if (copied.empty()) parameter.erase("value");
      else parameter["value"] = copied;
    }
  }
  return description;
}

}  // namespace

std::string ElementNodeName(const json& element, const json& material) {
  std::string name = element.value("entry", "") + element.value("path", "");
  const json& key = material.value("key", json());
  if (key.is_string()) name += " #" + key.get<std::string>();
  return name;
}

bool ExportGltf(const json& report, const std::string& out, std::vector<std::string>& written, std::string& error) {
  const fs::path outPath(out);
  std::string extension = outPath.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension != ".gltf" && extension != ".glb") {
    error = "the glTF file name must end in .gltf or .glb: " + out;
    return false;
  }
  const bool binary = extension == ".glb";
  fs::path folder = outPath.parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    error = "no such folder: " + folder.string();
    return false;
  }
  SideFiles files(folder, outPath.stem().string());

  tinygltf::Model model;
  model.asset.version = "2.0";
  model.asset.generator = std::string("zephmat ") + ZEPHMAT_VERSION;
  model.buffers.emplace_back();
  const tinygltf::Primitive sphere = SpherePrimitive(model);

  const json& materials = report.value("materials", json::object());
  std::map<std::string, int> meshOf;       // report material id -> mesh
  std::map<std::string, int> imageOf;      // image file -> glTF image
  std::set<std::string> extensions;
  tinygltf::Scene scene;
  // Named, so that a scene without nodes is still written as an object.
  scene.name = fs::path(report.value("archive", "")).filename().string();
  if (scene.name.empty()) scene.name = "materials";
  int placed = 0;
  const json& elements = report.value("elements", json::array());
  const auto HasMaterial = [&](const json& element) {
    const json& id = element.value("material", json());
    return id.is_string() && materials.contains(id.get<std::string>());
  };
  // A square grid of the spheres there will be.
  const auto spheres = std::count_if(elements.begin(), elements.end(), HasMaterial);
  const int columns = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(spheres)))));

  for (const json& element : elements) {
    if (!HasMaterial(element)) continue;
    const std::string materialId = element["material"].get<std::string>();
    const json& description = materials[materialId];

    if (!meshOf.count(materialId)) {
      std::optional<ZephmatTextureRequest> texture;
      const json key = description.value("key", json());
      const std::string name = "material " + (key.is_string() ? key.get<std::string>() : materialId);
      tinygltf::Material material =
          ConvertMaterial(WithShaderFilesBeside(description, files, written, error), name, texture);
      if (!error.empty()) return false;
      if (material.extensions.count("KHR_materials_specular")) extensions.insert("KHR_materials_specular");
      if (texture) {
        auto found = imageOf.find(texture->imagePath);
        if (found == imageOf.end()) {
          ZephmatGltfImage encoded;
          if (!LoadGltfImage(texture->imagePath, encoded, error)) return false;
          tinygltf::Image image;
          image.name = fs::path(texture->imagePath).stem().string();
          if (binary) {
            image.bufferView = AddBufferView(model, encoded.bytes.data(), encoded.bytes.size(), 0);
            image.mimeType = encoded.mimeType;
          } else {
            image.uri = files.Name(texture->imagePath, encoded.extension);
            if (!files.Write(image.uri, encoded.bytes, written, error)) return false;
          }
          model.images.push_back(image);
          found = imageOf.emplace(texture->imagePath, static_cast<int>(model.images.size()) - 1).first;
        }
        tinygltf::Texture gltfTexture;
        gltfTexture.source = found->second;
        // A wrapping never set keeps glTF's default sampler (repeat).
        if (texture->wrapping.is_object() && !texture->wrapping.empty()) {
          tinygltf::Sampler sampler;
          if (texture->wrapping.value("u", json()).is_number_integer())
            sampler.wrapS = WrapMode(texture->wrapping["u"].get<int>());
          if (texture->wrapping.value("v", json()).is_number_integer())
            sampler.wrapT = WrapMode(texture->wrapping["v"].get<int>());
          model.samplers.push_back(sampler);
          gltfTexture.sampler = static_cast<int>(model.samplers.size()) - 1;
        }
        model.textures.push_back(gltfTexture);
        material.pbrMetallicRoughness.baseColorTexture.index = static_cast<int>(model.textures.size()) - 1;
        tinygltf::Value transform = TextureTransform(texture->mappingOperator);
        if (transform.IsObject() && !transform.Keys().empty()) {
          material.pbrMetallicRoughness.baseColorTexture.extensions["KHR_texture_transform"] = transform;
          extensions.insert("KHR_texture_transform");
        }
      }
      model.materials.push_back(material);
      tinygltf::Mesh mesh;
      mesh.name = name;
      mesh.primitives.push_back(sphere);
      mesh.primitives.back().material = static_cast<int>(model.materials.size()) - 1;
      model.meshes.push_back(mesh);
      meshOf[materialId] = static_cast<int>(model.meshes.size()) - 1;
    }

    tinygltf::Node node;
    node.name = ElementNodeName(element, description);
    node.mesh = meshOf[materialId];
    // A grid in the XY plane, first element top left, seen from +Z.
    node.translation = {kGridSpacing * (placed % columns), -kGridSpacing * (placed / columns), 0.0};
    node.extras = ToGltfValue({{"entry", element.value("entry", "")},
                               {"path", element.value("path", "")},
                               {"key", description.value("key", json())},
                               {"kind", description.value("kind", "")},
                               {"material", materialId}});
    model.nodes.push_back(node);
    scene.nodes.push_back(static_cast<int>(model.nodes.size()) - 1);
    ++placed;
  }

  model.scenes.push_back(scene);
  model.defaultScene = 0;
  model.extensionsUsed.assign(extensions.begin(), extensions.end());
  if (!binary) model.buffers[0].uri = files.Stem() + ".bin";

  tinygltf::TinyGLTF writer;
  writer.SetImageWriter(nullptr, nullptr);  // the images are written above
  if (!writer.WriteGltfSceneToFile(&model, out, false, false, true, binary)) {
    error = "cannot write " + out;
    return false;
  }
  if (!binary) written.push_back((folder / model.buffers[0].uri).string());
  written.push_back(out);
  return true;
}
