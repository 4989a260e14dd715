// A report's materials as a glTF 2.0 scene: one UV sphere node per element
// that received a material, written with tinygltf.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// Writes OUT (".gltf": JSON with its buffer, images and shader files beside
// it, named after OUT; ".glb": one binary file holding the buffer and the
// images, shader files beside it). The report's image and shader files
// must still exist. Returns false with the reason when nothing usable was
// written. written receives every file made.
bool ExportGltf(const nlohmann::json& report, const std::string& out, std::vector<std::string>& written,
                std::string& error);

// The node name of an element: its entry, its position and its material key.
std::string ElementNodeName(const nlohmann::json& element, const nlohmann::json& material);
