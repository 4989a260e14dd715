// A report's materials as a glTF 2.0 scene: one UV sphere node per element
// that received a material, written as it is made.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>
#include <vector>

class ZephmatOutputFolder;
class ZephmatSceneSource;

// Writes OUT (".gltf": JSON with its buffer, images and shader files beside
// it; ".glb": one binary file holding the buffer and the images, shader
// files beside it). The report's image and shader files must still exist.
// Returns false with the reason when the file cannot be written. written
// receives every file made.
bool ExportGltf(const nlohmann::json& report, const std::string& out, std::vector<std::string>& written,
                std::string& error);

// The same into an opened folder, the file named name there.
bool ExportGltf(const nlohmann::json& report, ZephmatOutputFolder& folder, const std::string& name,
                std::vector<std::string>& written, std::string& error);
// How the scene is written; both ways write the same files, or fail with
// the same error having written the same side files. Parallel: the nodes
// (most of the document) go out on a second thread while this one converts
// the materials, which reads their shader files and images and may ask the
// platform to decode one, and fills the binary buffer; the side files are
// written on a third. Plain: everything on this thread, each material
// converted when its first node needs it, the binary buffer written as one
// string; the way the other is checked against.
enum class ZephmatSceneWriting { Parallel, Plain };

// The same from the elements and materials of a source.
bool ExportScene(const ZephmatSceneSource& source, ZephmatOutputFolder& folder, const std::string& name,
                std::vector<std::string>& written, std::string& error,
                ZephmatSceneWriting writing = ZephmatSceneWriting::Parallel);

// What the preview page takes of its .glb scene, made as the scene is
// written instead of read back from the file: the bytes that reading the
// file back gives (ZephmatPreviewData.cpp, PageGlb).
struct ZephmatPageScene {
  // The page's GLB: the scene's JSON without the node graph ("nodes",
  // "scenes", "scene"), as a dumped tree orders its keys, its images moved
  // out of the binary chunk into the scripts.
  std::string glb;
  std::vector<std::string> imageScripts;
  // Each report material's mesh, by report id.
  std::unordered_map<std::string, int> meshOf;
};

// Exports a .glb scene in parallel and makes the page's from it.
bool ExportScene(const ZephmatSceneSource& source, ZephmatOutputFolder& folder, const std::string& name,
                std::vector<std::string>& written, ZephmatPageScene& page, std::string& error);

// A node's name: the material's name and where the element stands
// ("Wood on Face[2]").
std::string ElementNodeName(const nlohmann::json& element, const std::string& materialName);
