// The conversion of report materials to glTF materials.
#include "ZephmatGltfMaterial.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

using nlohmann::json;

namespace {

double Clamp01(double value) { return std::clamp(value, 0.0, 1.0); }

// A number of the report, when it is there and finite (the report writes a
// not-a-number as null).
std::optional<double> Number(const json& object, const char* group, const char* name) {
  if (!object.contains(group) || !object[group].is_object()) return std::nullopt;
  const json& value = object[group].value(name, json());
  if (!value.is_number()) return std::nullopt;
  const double number = value.get<double>();
  if (!std::isfinite(number)) return std::nullopt;
  return number;
}

// A colour of the report, when all three components are finite numbers.
std::optional<std::array<double, 3>> Color(const json& object, const char* name) {
  if (!object.contains("colors") || !object["colors"].contains(name)) return std::nullopt;
  const json& value = object["colors"][name];
  if (!value.is_array() || value.size() != 3) return std::nullopt;
  std::array<double, 3> color{};
  for (int i = 0; i < 3; ++i) {
    if (!value[i].is_number() || !std::isfinite(value[i].get<double>())) return std::nullopt;
    color[i] = value[i].get<double>();
  }
  return color;
}

tinygltf::Value Numbers(std::initializer_list<double> values) {
  tinygltf::Value::Array array;
  for (double value : values) array.emplace_back(value);
  return tinygltf::Value(std::move(array));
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

int WrapMode(int wrapping) { return wrapping == 0 ? TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE : TINYGLTF_TEXTURE_WRAP_REPEAT; }

tinygltf::Value ToGltfValue(const json& value) {
  switch (value.type()) {
    case json::value_t::boolean: return tinygltf::Value(value.get<bool>());
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return tinygltf::Value(value.get<int>());
    case json::value_t::number_float: return tinygltf::Value(value.get<double>());
    case json::value_t::string: return tinygltf::Value(value.get<std::string>());
    case json::value_t::array: {
      tinygltf::Value::Array array;
      for (const json& item : value) array.push_back(ToGltfValue(item));
      return tinygltf::Value(std::move(array));
    }
    case json::value_t::object: {
      tinygltf::Value::Object object;
      for (const auto& [key, item] : value.items()) object[key] = ToGltfValue(item);
      return tinygltf::Value(std::move(object));
    }
    default: return tinygltf::Value();
  }
}

tinygltf::Value TextureTransform(const json& mapping) {
  tinygltf::Value::Object transform;
  if (!mapping.is_object()) return tinygltf::Value(transform);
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
  if (offset[0] != 0 || offset[1] != 0) transform["offset"] = Numbers({offset[0], offset[1]});
  if (rotation != 0) transform["rotation"] = tinygltf::Value(rotation);
  if (scale[0] != 1 || scale[1] != 1) transform["scale"] = Numbers({scale[0], scale[1]});
  return tinygltf::Value(transform);
}

tinygltf::Material ConvertMaterial(const json& description, const std::string& name,
                                   std::optional<ZephmatTextureRequest>& texture) {
  tinygltf::Material material;
  material.name = name;
  auto& pbr = material.pbrMetallicRoughness;

  // Base colour: the diffuse colour scaled by its coefficient, made linear.
  const auto diffuse = Color(description, "diffuse");
  const auto diffuseCoefficient = Number(description, "coefficients", "diffuse");
  if (diffuse) {
    const double scale = diffuseCoefficient.value_or(1.0);
    for (int i = 0; i < 3; ++i) pbr.baseColorFactor[i] = LinearFromSRGB((*diffuse)[i] * scale);
  }

  // Transparency: the base colour's alpha, blended.
  if (auto transparency = Number(description, "coefficients", "transparency"); transparency && *transparency > 0) {
    pbr.baseColorFactor[3] = 1.0 - Clamp01(*transparency);
    material.alphaMode = "BLEND";
  }

  // Metal only when the reflectivity says so; glTF's own default (1) would
  // turn every plastic into a metal.
  pbr.metallicFactor = 0.0;
  if (auto reflectivity = Number(description, "coefficients", "reflectivity");
      reflectivity && *reflectivity >= kMetalReflectivity)
    pbr.metallicFactor = Clamp01(*reflectivity);

  if (auto shininess = Number(description, "coefficients", "specular_exponent"))
    pbr.roughnessFactor = RoughnessFromShininess(*shininess);

  // The highlight: specular colour and coefficient through KHR_materials_specular.
  tinygltf::Value::Object specular;
  if (auto coefficient = Number(description, "coefficients", "specular"))
    specular["specularFactor"] = tinygltf::Value(Clamp01(*coefficient));
  if (auto color = Color(description, "specular"))
    specular["specularColorFactor"] =
        Numbers({LinearFromSRGB((*color)[0]), LinearFromSRGB((*color)[1]), LinearFromSRGB((*color)[2])});
  if (!specular.empty()) material.extensions["KHR_materials_specular"] = tinygltf::Value(specular);

  // A projected texture becomes the base colour texture; an environment
  // reflection image (mapping function 3) has no place in a glTF material.
  const bool projected = description.value("mapping_function", -1) == 0;
  if (projected && description.contains("texture_image") && description["texture_image"].contains("path")) {
    texture = ZephmatTextureRequest{description["texture_image"]["path"].get<std::string>(),
                                    description.value("wrapping", json()), description.value("mapping_operator", json())};
    // Replace: the texture alone gives the colour.
    if (description.value("texture_function", -1) == 3) std::fill_n(pbr.baseColorFactor.begin(), 3, 1.0);
  }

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
  material.extras = ToGltfValue(extras);
  return material;
}
