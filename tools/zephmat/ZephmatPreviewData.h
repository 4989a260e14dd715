// What the preview page is given: its scene (one sphere per distinct
// material) and the report cut to what the page shows, in a form that stays
// small at hundreds of thousands of elements.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>

#include "ZephmatGltfExport.h"
#include "ZephmatOutputFolder.h"

class ZephmatDescriptionTrees;
class ZephmatReport;

// The report the page's scene is exported from: every member as it is but
// the elements, which keep the first element of each material and gain
// one for each material only the cache holds, so that the scene has one
// sphere per material of the report whatever the number of elements.
nlohmann::json PreviewSceneReport(const nlohmann::json& report);

// Writes scene.js: "window.ZEPHMAT_SCENE = {...};" with the archive's name,
// summary, unusable entries and warnings; the materials once each, in the
// report's order, with the file names (not the extraction paths, gone once
// the page is written) of their images and shader files, the mesh that
// draws each, and reflection images the scene cannot carry as data URLs;
// the elements as columns (entry, path, material number from 1, 0 for
// none) with results and reasons only where there are some; and the
// scene's GLB in base64, its JSON compact and without the scene graph. The
// GLB's images go to scene-images-N.js, loaded by the page when it needs
// them. The report's image files must still exist. False with error when a
// file cannot be written.
bool WritePreviewData(ZephmatOutputFolder& folder, const nlohmann::json& report, const std::string& glb,
                      std::string& error);

// The same from the report of an import in this process, streamed as it is
// read, without a tree of the report, and from the page's scene that the
// scene's writer made: the same bytes. names are the archive's names by
// material key, which the page's materials carry as their "name"; trees,
// when given, the descriptions made of the report's recordings.
bool WritePreviewData(ZephmatOutputFolder& folder, const ZephmatReport& report,
                      const std::unordered_map<std::string, std::string>& names, const ZephmatPageScene& page,
                      std::string& error, const ZephmatDescriptionTrees* trees = nullptr);

// The page's scene.glb, its image scripts and scene.js, written into the
// folder from a report's tree (its materials carrying their names) or from
// the report of an import in this process; both write the same bytes.
bool WritePreviewScene(ZephmatOutputFolder& folder, const nlohmann::json& report, std::string& error);
bool WritePreviewScene(ZephmatOutputFolder& folder, const ZephmatReport& report,
                       const std::unordered_map<std::string, std::string>& names, std::string& error,
                       const ZephmatDescriptionTrees* trees = nullptr);
