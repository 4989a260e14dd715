// The preview page of a report: DIR/index.html with the bundled three.js
// viewer, the scene as glTF and the report, readable straight from disk.
#pragma once

#include <string>
#include <unordered_map>

class ZephmatDescriptionTrees;
class ZephmatReport;

// The folder holding the page's fixed files (index.html, preview.js):
// $ZEPHMAT_PREVIEW_DIR, else share/QORRmaImport/preview beside bin/.
std::string PreviewAssetFolder();

// Writes the page of the report of an import in this process into DIR
// (made when missing); names are the archive's names by material key,
// trees (when given) the descriptions made of the report's recordings.
// False with the reason when the page cannot be written.
bool WritePreview(const ZephmatReport& report, const std::unordered_map<std::string, std::string>& names,
                  const std::string& dir, std::string& error, const ZephmatDescriptionTrees* trees = nullptr);
