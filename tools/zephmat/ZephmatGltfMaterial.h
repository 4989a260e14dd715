// How a material of the report becomes a glTF 2.0 material: the conversion
// that docs/gltf.md explains, value by value.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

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

// The glTF material (a JSON object) for one report material. When the
// material projects a texture, texture is filled and the caller binds
// pbrMetallicRoughness.baseColorTexture.
nlohmann::json ConvertMaterial(const nlohmann::json& description, const std::string& name,
                               std::optional<ZephmatTextureRequest>& texture);

// KHR_texture_transform for a mapping operator of the report; an empty
// object when it sets nothing that the extension carries.
nlohmann::json TextureTransform(const nlohmann::json& mappingOperator);

// The sampler's wrap mode for a report wrapping value (0 clamp, 1 repeat).
int WrapMode(int wrapping);
