#include "ZephmatMaterialReport.h"

#include <charconv>
#include <cmath>
#include <string>

#include "QORGraphicMaterial.h"
#include "QORIShader.h"
#include "QORMathTransformation.h"
#include "QORRmaMappingOperator.h"
#include "QORTexturePixelImage.h"

using nlohmann::json;

namespace {

const char* CoefficientNames[] = {"ambient", "diffuse", "specular", "transparency", "specular_exponent", "reflectivity"};

json Colors(const QORGraphicMaterial& material) {
  json colors = json::object();
  for (int type = 0; type < 3; ++type) {
    float r, g, b;
    if (material.GetColor(static_cast<QORColorType>(type), r, g, b))
      colors[kZephmatColorNames[type]] = {FloatValue(r), FloatValue(g), FloatValue(b)};
  }
  return colors;
}

json Coefficients(const QORGraphicMaterial& material) {
  json coefficients = json::object();
  for (int type = 0; type < 6; ++type) {
    float value;
    if (material.GetCoefficient(static_cast<QORCoefficientType>(type), value))
      coefficients[CoefficientNames[type]] = FloatValue(value);
  }
  return coefficients;
}

// Values seen as a table of 256 flags: a pass over the pixels, no
// allocation per pixel.
std::vector<int> ScanAlpha(const QORTexturePixelImage& image) {
  bool seen[256] = {};
  const unsigned char* pixels = image.GetPixels();
  const long long bytes = image.GetByteCount();
  const int step = image.GetbytesPerPixel();
  for (long long at = 3; at < bytes; at += step) seen[pixels[at]] = true;
  std::vector<int> values;
  for (int value = 0; value < 256; ++value)
    if (seen[value]) values.push_back(value);
  return values;
}

json Image(const QORTexturePixelImage& image, ZephmatAlphaValues* known) {
  int width = 0, height = 0;
  image.GetSize(width, height);
  json out = {{"path", image.GetSourcePath().str()},
              {"width", width},
              {"height", height},
              {"format", static_cast<int>(image.GetFormat())},
              {"bytes_per_pixel", image.GetbytesPerPixel()}};
  const unsigned char* pixels = image.GetPixels();
  if (pixels && image.GetbytesPerPixel() >= 4) out["alpha"] = known ? known->Of(image) : ScanAlpha(image);
  return out;
}

json MappingOperator(const QORMappingOperator& mapping) {
  json out = {{"type", static_cast<int>(mapping.GetType())}};
  const auto* rma = dynamic_cast<const QORRmaMappingOperator*>(&mapping);
  if (!rma) return out;
  float s, t;
  unsigned char fs, ft;
  if (rma->GetTranslationS(s) && rma->GetTranslationT(t)) out["translation"] = {FloatValue(s), FloatValue(t)};
  if (rma->GetRotation(s)) out["rotation"] = FloatValue(s);
  if (rma->GetScaleS(s) && rma->GetScaleT(t)) out["scale"] = {FloatValue(s), FloatValue(t)};
  if (rma->GetFlipS(fs) && rma->GetFlipT(ft)) out["flip"] = {fs ? 1 : 0, ft ? 1 : 0};
  QORMathTransformation placement;
  if (rma->GetMatrix(placement)) {
    double m[12];
    placement.GetCoefficients(m);
    out["matrix"] = std::vector<double>(m, m + 12);
  }
  return out;
}

json Shader(const QORGraphicMaterial& material) {
  json out = json::object();
  int type;
  if (material.getShaderMode(type)) out["type"] = type;
  QORString file;
  if (material.getShaderFileName(file)) out["file"] = file.str();
  const QORIShader* shader = material.GetShader();
  out["generated"] = shader != nullptr;
  if (!shader) return out;
  json parameters = json::object();
  for (int i = 0; i < shader->GetParameterCount(); ++i) {
    const QORIShader::Parameter* parameter = shader->GetParameter(i);
    json entry = {{"kind", kZephmatParameterKinds[parameter->kind]}};
    if (parameter->isSet) {
      if (parameter->kind == QORShaderParameterFloat) entry["value"] = FloatValue(parameter->values[0]);
      if (parameter->kind == QORShaderParameterColor)
        entry["value"] = {FloatValue(parameter->values[0]), FloatValue(parameter->values[1]),
                          FloatValue(parameter->values[2]), FloatValue(parameter->values[3])};
      if (parameter->kind == QORShaderParameterImage) entry["value"] = parameter->text;
    }
    parameters[parameter->name] = entry;
  }
  out["parameters"] = parameters;
  return out;
}

}  // namespace

const char* const kZephmatColorNames[3] = {"ambient", "diffuse", "specular"};
const char* const kZephmatParameterKinds[3] = {"float", "color", "image"};

double ShortestDouble(float value) {
  if (!std::isfinite(value)) return value;
  char text[32];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  if (ec != std::errc()) return static_cast<double>(value);
  double shortest = static_cast<double>(value);
  std::from_chars(text, end, shortest);
  return shortest;
}

json FloatValue(float value) {
  if (!std::isfinite(value)) return nullptr;  // JSON has no text for them
  return ShortestDouble(value);
}

const std::vector<int>& ZephmatAlphaValues::Of(const QORTexturePixelImage& image) {
  const auto key = std::make_tuple(image.GetPixels(), image.GetByteCount(), image.GetbytesPerPixel());
  auto found = _known.find(key);
  if (found == _known.end()) found = _known.emplace(key, ScanAlpha(image)).first;
  return found->second;
}

json DescribeMaterial(const QORGraphicMaterial& material, ZephmatAlphaValues* alpha) {
  json out = {{"references", material.GetReferenceNumber()}, {"kind", MaterialKind(material)}};
  json colors = Colors(material);
  if (!colors.empty()) out["colors"] = colors;
  json coefficients = Coefficients(material);
  if (!coefficients.empty()) out["coefficients"] = coefficients;
  int value;
  if (material.GetMappingFunction(value)) out["mapping_function"] = value;
  if (material.GetTextureFunction(value)) out["texture_function"] = value;
  int u, v;
  const bool hasU = material.GetTextureWrapping(QORComposanteU, u);
  const bool hasV = material.GetTextureWrapping(QORComposanteV, v);
  if (hasU || hasV) {
    json wrapping = json::object();
    if (hasU) wrapping["u"] = u;
    if (hasV) wrapping["v"] = v;
    out["wrapping"] = wrapping;
  }
  if (const QORTexturePixelImage* image = material.GetTextureImage()) out["texture_image"] = Image(*image, alpha);
  if (const QORMappingOperator* mapping = material.GetMappingOperator()) out["mapping_operator"] = MappingOperator(*mapping);
  int shaderType;
  if (material.getShaderMode(shaderType) || material.GetShader()) out["shader"] = Shader(material);
  return out;
}

std::string MaterialKind(const QORGraphicMaterial& material) {
  int shaderType = 0;
  if (material.GetShader() || (material.getShaderMode(shaderType) && shaderType == QORShaderExternal)) return "shader";
  if (material.GetMappingOperator()) return "mapped";
  int function = -1;
  if (material.GetTextureImage() && material.GetMappingFunction(function) && function == QORTextureProjection)
    return "textured";
  return "basic";
}
