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

bool ReadAll(const fs::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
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
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir, ec)) {
    error = "cannot make the folder " + dir;
    return false;
  }
  for (const char* file : AssetFiles) {
    fs::copy_file(assets / file, fs::path(dir) / file, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      error = "cannot write " + (fs::path(dir) / file).string() + ": " + ec.message();
      return false;
    }
  }
  const fs::path glb = fs::path(dir) / "scene.glb";
  std::vector<std::string> written;
  if (!ExportGltf(report, glb.string(), written, error)) return false;
  std::string bytes;
  if (!ReadAll(glb, bytes)) {
    error = "cannot read back " + glb.string();
    return false;
  }
  const fs::path scene = fs::path(dir) / "scene.js";
  std::ofstream out(scene, std::ios::trunc);
  out << "window.ZEPHMAT_SCENE = {\n  report: " << report.dump(1) << ",\n  glb: \"" << Base64(bytes) << "\"\n};\n";
  out.close();
  if (!out) {
    error = "cannot write " + scene.string();
    return false;
  }
  return true;
}
