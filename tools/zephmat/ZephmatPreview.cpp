// The preview page: fixed files copied from the bundle made at build time,
// the scene (one sphere per material) exported as GLB, and the page's data
// with that GLB wrapped in a script, because a page opened from disk may
// not fetch files beside it.
#include "ZephmatPreview.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ZephmatChildRun.h"
#include "ZephmatOutputFolder.h"
#include "ZephmatPreviewData.h"

namespace fs = std::filesystem;

namespace {

const char* const AssetFiles[] = {"index.html", "preview.js"};

}  // namespace

std::string PreviewAssetFolder() {
  if (const char* folder = std::getenv("ZEPHMAT_PREVIEW_DIR"); folder && *folder) return folder;
  return (fs::path(ZephmatExecutable()).parent_path().parent_path() / "share" / "QORRmaImport" / "preview").string();
}

bool WritePreview(const ZephmatReport& report, const std::unordered_map<std::string, std::string>& names,
                  const std::string& dir, std::string& error, const ZephmatDescriptionTrees* trees) {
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
  return WritePreviewScene(folder, report, names, error, trees);
}
