// The preview page of a report: DIR/index.html with the bundled three.js
// viewer, the scene as glTF and the report, readable straight from disk.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

// The folder holding the page's fixed files (index.html, preview.js):
// $ZEPHMAT_PREVIEW_DIR, else share/QORRmaImport/preview beside bin/.
std::string PreviewAssetFolder();

// Writes the page into DIR (made when missing). False with the reason when
// the page cannot be written.
bool WritePreview(const nlohmann::json& report, const std::string& dir, std::string& error);
