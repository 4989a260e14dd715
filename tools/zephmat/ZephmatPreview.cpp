// The preview page: fixed files copied from the bundle made at build time,
// the scene exported as GLB and both wrapped in a script, because a page
// opened from disk may not fetch files beside it.
#include "ZephmatPreview.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ZephmatChildRun.h"
#include "ZephmatGltfExport.h"
#include "ZephmatOutputFolder.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

const char* const AssetFiles[] = {"index.html", "preview.js"};

std::string Base64(const std::string& bytes) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += {alphabet[n >> 18], alphabet[(n >> 12) & 63], alphabet[(n >> 6) & 63], alphabet[n & 63]};
  }
  if (i < bytes.size()) {
    unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += alphabet[n >> 18];
    out += alphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace

std::string PreviewAssetFolder() {
  if (const char* folder = std::getenv("ZEPHMAT_PREVIEW_DIR"); folder && *folder) return folder;
  return (fs::path(ZephmatExecutable()).parent_path().parent_path() / "share" / "QORRmaImport" / "preview").string();
}

bool WritePreview(const json& report, const std::string& dir, std::string& error) {
  const fs::path assets = PreviewAssetFolder();
  std::error_code ec;
  for (const char* file : AssetFiles) {
    if (!fs::is_regular_file(assets / file, ec)) {
      error = "the preview page's files are missing (" + (assets / file).string() +
              "); they are made at build time by esbuild from web/";
      return false;
    }
  }
  ZephmatOutputFolder folder;
  if (!folder.Open(dir, true, error)) return false;
  for (const char* file : AssetFiles) {
    std::ifstream in(assets / file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
      error = "cannot read " + (assets / file).string();
      return false;
    }
    if (!folder.Write(file, bytes, error)) return false;
  }
  std::vector<std::string> written;
  if (!ExportGltf(report, folder, "scene.glb", written, error)) return false;
  std::string bytes;
  if (!folder.Read("scene.glb", bytes, error)) return false;
  std::unique_ptr<ZephmatOutputFile> scene = folder.Create("scene.js", error);
  if (!scene) return false;
  scene->Append("window.ZEPHMAT_SCENE = {\n  report: ");
  scene->Append(report.dump(1));
  scene->Append(",\n  glb: \"");
  scene->Append(Base64(bytes));
  scene->Append("\"\n};\n");
  return scene->Commit(error);
}
