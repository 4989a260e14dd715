// How a material of the report becomes a glTF 2.0 material: the conversion
// that docs/gltf.md explains, value by value.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "ZephmatSink.h"

// A colour component as the archive gives it (display values, sRGB) to the
// linear value that glTF's factors hold.
double LinearFromSRGB(double value);

// Specular exponent coefficient (the material's coefficient 4, a shininess
// from 0 to 1) to glTF roughness, through a Blinn-Phong exponent of
// 128 times the shininess and alpha = sqrt(2 / (n + 2)), roughness = sqrt(alpha).
double RoughnessFromShininess(double shininess);

// Reflectivity at or above which a material reads as a metal.
constexpr double kMetalReflectivity = 0.5;

// Alpha cutoff of a texture whose alpha is only 0 and 255: any value
// between keeps the two apart.
constexpr double kMaskCutoff = 0.5;

// What the material's texture needs from the exporter: the image file, and
// the report's wrapping and mapping operator (null when not set).
struct ZephmatTextureRequest {
  std::string imagePath;
  nlohmann::json wrapping;
  nlohmann::json mappingOperator;
};

// The texture the material projects, when it projects one.
std::optional<ZephmatTextureRequest> TextureRequestOf(const nlohmann::json& description);
// The same texture's image path, without a copy (null when it projects
// none); valid while the description is.
const std::string* ProjectedImagePath(const nlohmann::json& description);

// What the exporter has settled before a material is written: the names
// its shader files have beside the output, and the texture bound to it.
struct ZephmatGltfBindings {
  // Gives, in the order the material names them (the shader's file, then
  // its image parameters by name), the name each shader file has beside
  // the output, or nothing when it is left out. Unset: the paths stay.
  std::function<std::optional<std::string>()> nextShaderFile;
  // The glTF texture of TextureRequestOf, -1 when none is bound, and its
  // KHR_texture_transform (an empty object when it needs none).
  int texture = -1;
  nlohmann::json textureTransform = nlohmann::json::object();
};

// What a written material uses of glTF's extensions.
struct ZephmatGltfMaterialUses {
  bool specular = false;          // KHR_materials_specular
  bool textureTransform = false;  // KHR_texture_transform
};

// The glTF material for one report material, written member by member in
// the order of a dumped tree (sorted by key): the exporter streams it, and
// a tree sink gives the same value as a tree.
ZephmatGltfMaterialUses WriteGltfMaterial(ZephmatSink& out, const nlohmann::json& description, const std::string& name,
                                          const ZephmatGltfBindings& bindings);

// The same as a tree, with the paths of the report and no texture bound;
// texture is filled when the material projects one.
nlohmann::json ConvertMaterial(const nlohmann::json& description, const std::string& name,
                               std::optional<ZephmatTextureRequest>& texture);

// KHR_texture_transform for a mapping operator of the report; an empty
// object when it sets nothing that the extension carries.
nlohmann::json TextureTransform(const nlohmann::json& mappingOperator);

// The sampler's wrap mode for a report wrapping value (0 clamp, 1 repeat).
int WrapMode(int wrapping);
