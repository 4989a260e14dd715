// The conversion of report materials to glTF materials.
#include "ZephmatGltfMaterial.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "ZephmatJsonMember.h"
#include "ZephmatJsonTree.h"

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

const std::string* ProjectedImagePath(const json& description) {
  // A projected texture becomes the base colour texture; an environment
  // reflection image (mapping function 3) has no place in a glTF material.
  const json& path = JsonMember(JsonMember(description, "texture_image"), "path");
  if (JsonMember(description, "mapping_function") != 0 || !path.is_string()) return nullptr;
  return &path.get_ref<const std::string&>();
}

std::optional<ZephmatTextureRequest> TextureRequestOf(const json& description) {
  const std::string* path = ProjectedImagePath(description);
  if (!path) return std::nullopt;
  return ZephmatTextureRequest{*path, description.value("wrapping", json()),
                               description.value("mapping_operator", json())};
}

namespace {

// A tree of the report, written through the sink as it stands.
void WriteValue(ZephmatSink& out, const json& value) {
  switch (value.type()) {
    case json::value_t::object:
      out.BeginObject();
      for (const auto& [key, member] : value.items()) {
        out.Key(key);
        WriteValue(out, member);
      }
      out.EndObject();
      break;
    case json::value_t::array:
      out.BeginArray();
      for (const json& item : value) WriteValue(out, item);
      out.EndArray();
      break;
    case json::value_t::string: out.String(value.get_ref<const std::string&>()); break;
    case json::value_t::boolean: out.Bool(value.get<bool>()); break;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: out.Integer(value.get<long long>()); break;
    case json::value_t::number_float: out.Double(value.get<double>()); break;
    default: out.Null(); break;
  }
}

void WriteDoubles(ZephmatSink& out, const double* values, size_t count) {
  out.BeginArray();
  for (size_t i = 0; i < count; ++i) out.Double(values[i]);
  out.EndArray();
}

// The shader's file and its image parameters, under the names the bindings
// give them (left out when they give none).
void WriteShader(ZephmatSink& out, const json& shader, const ZephmatGltfBindings& bindings) {
  out.BeginObject();
  const auto renamed = [&](const json& path) -> std::optional<std::string> {
    if (!bindings.nextShaderFile) return path.get<std::string>();
    return bindings.nextShaderFile();
  };
  if (const json& file = JsonMember(shader, "file"); shader.is_object() && shader.contains("file")) {
    if (!file.is_string()) {
      out.Key("file");
      WriteValue(out, file);
    } else if (const auto name = renamed(file)) {
      out.Key("file");
      out.String(*name);
    }
  }
  if (shader.is_object() && shader.contains("parameters")) {
    const json& parameters = shader["parameters"];
    out.Key("parameters");
    if (!parameters.is_object()) {
      WriteValue(out, parameters);
    } else {
      out.BeginObject();
      for (const auto& [key, parameter] : parameters.items()) {
        out.Key(key);
        if (!parameter.is_object() || parameter.value("kind", "") != "image" || !JsonMember(parameter, "value").is_string()) {
          WriteValue(out, parameter);
          continue;
        }
        const auto name = renamed(parameter["value"]);
        out.BeginObject();
        for (const auto& [member, value] : parameter.items()) {
          if (member != "value") {
            out.Key(member);
            WriteValue(out, value);
          } else if (name) {
            out.Key(member);
            out.String(*name);
          }
        }
        out.EndObject();
      }
      out.EndObject();
    }
  }
  out.EndObject();
}

}  // namespace

ZephmatGltfMaterialUses WriteGltfMaterial(ZephmatSink& out, const json& description, const std::string& name,
                                          const ZephmatGltfBindings& bindings) {
  ZephmatGltfMaterialUses uses;
  std::array<double, 4> baseColor = {1, 1, 1, 1};
  bool baseColorSet = false;
  std::string alphaMode;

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
  const auto reflectivity = Number(description, "coefficients", "reflectivity");
  double metallic = 0.0;
  if (reflectivity && *reflectivity >= kMetalReflectivity) metallic = Clamp01(*reflectivity);
  const auto shininess = Number(description, "coefficients", "specular_exponent");

  // The highlight: specular colour and coefficient through KHR_materials_specular.
  const auto specularCoefficient = Number(description, "coefficients", "specular");
  const auto specularColor = Color(description, "specular");
  uses.specular = specularCoefficient || specularColor;

  const auto texture = TextureRequestOf(description);
  if (texture) {
    // Replace: the texture alone gives the colour.
    if (description.value("texture_function", -1) == 3) {
      std::fill_n(baseColor.begin(), 3, 1.0);
      baseColorSet = true;
    }
    // The texture's own alpha, which glTF shows only in MASK or BLEND mode;
    // a transparency already blends it.
    if (alphaMode.empty()) alphaMode = TextureAlphaMode(description["texture_image"]);
  }
  const bool writeBaseColor = baseColorSet && baseColor != std::array<double, 4>{1, 1, 1, 1};
  const bool bound = texture && bindings.texture >= 0;

  // The members in the order of a dumped tree, sorted by key.
  out.BeginObject();
  if (alphaMode == "MASK") {
    out.Key("alphaCutoff");
    out.Double(kMaskCutoff);
  }
  if (!alphaMode.empty()) {
    out.Key("alphaMode");
    out.String(alphaMode);
  }
  if (uses.specular) {
    out.Key("extensions");
    out.BeginObject();
    out.Key("KHR_materials_specular");
    out.BeginObject();
    if (specularColor) {
      const double linear[3] = {LinearFromSRGB((*specularColor)[0]), LinearFromSRGB((*specularColor)[1]),
                                LinearFromSRGB((*specularColor)[2])};
      out.Key("specularColorFactor");
      WriteDoubles(out, linear, 3);
    }
    if (specularCoefficient) {
      out.Key("specularFactor");
      out.Double(Clamp01(*specularCoefficient));
    }
    out.EndObject();
    out.EndObject();
  }

  out.Key("extras");
  out.BeginObject();
  for (const char* key : {"kind", "mapping_function"})
    if (description.contains(key)) {
      out.Key(key);
      WriteValue(out, description[key]);
    }
  if (const json& mapping = JsonMember(description, "mapping_operator"); mapping.contains("matrix")) {
    out.Key("placement");
    WriteValue(out, mapping["matrix"]);
  }
  if (reflectivity) {
    out.Key("reflectivity");
    out.Double(*reflectivity);
  }
  if (description.contains("shader")) {
    out.Key("shader");
    WriteShader(out, description["shader"], bindings);
  }
  if (description.contains("texture_function")) {
    out.Key("texture_function");
    WriteValue(out, description["texture_function"]);
  }
  out.EndObject();

  out.Key("name");
  out.String(name);

  if (writeBaseColor || bound || metallic != 1.0 || shininess) {
    out.Key("pbrMetallicRoughness");
    out.BeginObject();
    if (writeBaseColor) {
      out.Key("baseColorFactor");
      WriteDoubles(out, baseColor.data(), 4);
    }
    if (bound) {
      out.Key("baseColorTexture");
      out.BeginObject();
      if (bindings.textureTransform.is_object() && !bindings.textureTransform.empty()) {
        uses.textureTransform = true;
        out.Key("extensions");
        out.BeginObject();
        out.Key("KHR_texture_transform");
        WriteValue(out, bindings.textureTransform);
        out.EndObject();
      }
      out.Key("index");
      out.Integer(bindings.texture);
      out.EndObject();
    }
    if (metallic != 1.0) {
      out.Key("metallicFactor");
      out.Double(metallic);
    }
    if (shininess) {
      out.Key("roughnessFactor");
      out.Double(RoughnessFromShininess(*shininess));
    }
    out.EndObject();
  }
  out.EndObject();
  return uses;
}

json ConvertMaterial(const json& description, const std::string& name,
                     std::optional<ZephmatTextureRequest>& texture) {
  texture = TextureRequestOf(description);
  ZephmatJsonTree tree;
  WriteGltfMaterial(tree, description, name, ZephmatGltfBindings{});
  return tree.Take();
}
