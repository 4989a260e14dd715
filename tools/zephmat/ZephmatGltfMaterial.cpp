// The conversion of report materials to glTF materials.
#include "ZephmatGltfMaterial.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "ZephmatJsonMember.h"

using nlohmann::json;

namespace {

constexpr int kClampToEdge = 33071;
constexpr int kRepeat = 10497;

double Clamp01(double value) { return std::clamp(value, 0.0, 1.0); }

// A number of the report, when it is there and finite (the report writes a
// not-a-number as null).
std::optional<double> Number(const json& object, const char* group, const char* name) {
  const json& value = JsonMember(JsonMember(object, group), name);
  if (!value.is_number()) return std::nullopt;
  const double number = value.get<double>();
  if (!std::isfinite(number)) return std::nullopt;
  return number;
}

// A colour of the report, when all three components are finite numbers.
std::optional<std::array<double, 3>> Color(const json& object, const char* name) {
  const json& value = JsonMember(JsonMember(object, "colors"), name);
  if (!value.is_array() || value.size() != 3) return std::nullopt;
  std::array<double, 3> color{};
  for (int i = 0; i < 3; ++i) {
    if (!value[i].is_number() || !std::isfinite(value[i].get<double>())) return std::nullopt;
    color[i] = value[i].get<double>();
  }
  return color;
}

// What a projected texture's alpha asks of the material: "" when every
// pixel is opaque (or the image has no alpha), "MASK" when the alpha is
// only 0 and 255, else "BLEND".
std::string TextureAlphaMode(const json& image) {
  const json& alpha = image.value("alpha", json());
  if (!alpha.is_array()) return "";
  bool translucent = false, partial = false;
  for (const json& value : alpha) {
    if (!value.is_number_integer()) continue;
    const int level = value.get<int>();
    if (level < 255) translucent = true;
    if (level > 0 && level < 255) partial = true;
  }
  return !translucent ? "" : partial ? "BLEND" : "MASK";
}

}  // namespace

double LinearFromSRGB(double value) {
  value = Clamp01(value);
  return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double RoughnessFromShininess(double shininess) {
  const double exponent = 128.0 * Clamp01(shininess);
  return std::sqrt(std::sqrt(2.0 / (exponent + 2.0)));
}

int WrapMode(int wrapping) { return wrapping == 0 ? kClampToEdge : kRepeat; }

json TextureTransform(const json& mapping) {
  json transform = json::object();
  if (!mapping.is_object()) return transform;
  auto pair = [&](const char* name) -> std::optional<std::array<double, 2>> {
    const json& value = mapping.value(name, json());
    if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number()) return std::nullopt;
    return std::array<double, 2>{value[0].get<double>(), value[1].get<double>()};
  };
  std::array<double, 2> offset = pair("translation").value_or(std::array<double, 2>{0, 0});
  std::array<double, 2> scale = pair("scale").value_or(std::array<double, 2>{1, 1});
  const json& rotationValue = mapping.value("rotation", json());
  const double rotation = rotationValue.is_number() ? rotationValue.get<double>() * std::numbers::pi / 180.0 : 0.0;
  // A flip mirrors the texture within its unit square (u to 1 - u) before
  // the operator places it. In the extension's uv' = T R S uv that is a
  // negative scale and the offset moved by R S applied to the flipped unit.
  const double c = std::cos(rotation), s = std::sin(rotation);
  if (auto flip = pair("flip")) {
    if ((*flip)[0] != 0) {
      offset[0] += c * scale[0];
      offset[1] += s * scale[0];
      scale[0] = -scale[0];
    }
    if ((*flip)[1] != 0) {
      offset[0] += -s * scale[1];
      offset[1] += c * scale[1];
      scale[1] = -scale[1];
    }
  }
  if (offset[0] != 0 || offset[1] != 0) transform["offset"] = {offset[0], offset[1]};
  if (rotation != 0) transform["rotation"] = rotation;
  if (scale[0] != 1 || scale[1] != 1) transform["scale"] = {scale[0], scale[1]};
  return transform;
}

json ConvertMaterial(const json& description, const std::string& name,
                     std::optional<ZephmatTextureRequest>& texture) {
  json material = {{"name", name}};
  std::array<double, 4> baseColor = {1, 1, 1, 1};
  bool baseColorSet = false;
  std::string alphaMode;
  json pbr = json::object();

  // Base colour: the diffuse colour scaled by its coefficient, made linear.
  const auto diffuse = Color(description, "diffuse");
  const auto diffuseCoefficient = Number(description, "coefficients", "diffuse");
  if (diffuse) {
    const double scale = diffuseCoefficient.value_or(1.0);
    for (int i = 0; i < 3; ++i) baseColor[i] = LinearFromSRGB((*diffuse)[i] * scale);
    baseColorSet = true;
  }

  // Transparency: the base colour's alpha, blended.
  if (auto transparency = Number(description, "coefficients", "transparency"); transparency && *transparency > 0) {
    baseColor[3] = 1.0 - Clamp01(*transparency);
    baseColorSet = true;
    alphaMode = "BLEND";
  }

  // Metal only when the reflectivity says so; glTF's own default (1) would
  // turn every plastic into a metal, so anything else is written.
  double metallic = 0.0;
  if (auto reflectivity = Number(description, "coefficients", "reflectivity");
      reflectivity && *reflectivity >= kMetalReflectivity)
    metallic = Clamp01(*reflectivity);
  if (metallic != 1.0) pbr["metallicFactor"] = metallic;

  if (auto shininess = Number(description, "coefficients", "specular_exponent"))
    pbr["roughnessFactor"] = RoughnessFromShininess(*shininess);

  // The highlight: specular colour and coefficient through KHR_materials_specular.
  json specular = json::object();
  if (auto coefficient = Number(description, "coefficients", "specular"))
    specular["specularFactor"] = Clamp01(*coefficient);
  if (auto color = Color(description, "specular"))
    specular["specularColorFactor"] = {LinearFromSRGB((*color)[0]), LinearFromSRGB((*color)[1]),
                                       LinearFromSRGB((*color)[2])};
  if (!specular.empty()) material["extensions"]["KHR_materials_specular"] = specular;

  // A projected texture becomes the base colour texture; an environment
  // reflection image (mapping function 3) has no place in a glTF material.
  const bool projected = description.value("mapping_function", -1) == 0;
  if (projected && description.contains("texture_image") && description["texture_image"].contains("path") &&
      description["texture_image"]["path"].is_string()) {
    const json& image = description["texture_image"];
    texture = ZephmatTextureRequest{image["path"].get<std::string>(), description.value("wrapping", json()),
                                    description.value("mapping_operator", json())};
    // Replace: the texture alone gives the colour.
    if (description.value("texture_function", -1) == 3) {
      std::fill_n(baseColor.begin(), 3, 1.0);
      baseColorSet = true;
    }
    // The texture's own alpha, which glTF shows only in MASK or BLEND mode;
    // a transparency already blends it.
    if (alphaMode.empty()) alphaMode = TextureAlphaMode(image);
  }
  if (baseColorSet && baseColor != std::array<double, 4>{1, 1, 1, 1})
    pbr["baseColorFactor"] = {baseColor[0], baseColor[1], baseColor[2], baseColor[3]};
  if (!pbr.empty()) material["pbrMetallicRoughness"] = pbr;
  if (!alphaMode.empty()) material["alphaMode"] = alphaMode;
  if (alphaMode == "MASK") material["alphaCutoff"] = kMaskCutoff;

  json extras = json::object();
  for (const char* key : {"kind", "texture_function", "mapping_function"})
    if (description.contains(key)) extras[key] = description[key];
  if (auto reflectivity = Number(description, "coefficients", "reflectivity")) extras["reflectivity"] = *reflectivity;
  if (description.contains("shader")) {
    const json& shader = description["shader"];
    json kept = json::object();
    if (shader.contains("file")) kept["file"] = shader["file"];
    if (shader.contains("parameters")) kept["parameters"] = shader["parameters"];
    extras["shader"] = kept;
  }
  if (description.contains("mapping_operator") && description["mapping_operator"].contains("matrix"))
    extras["placement"] = description["mapping_operator"]["matrix"];
  material["extras"] = extras;
  return material;
}
