// What a material holds, read back from the platform: its kind, alpha
// values counted once per pixel storage, and its description as a tree.
#include "ZephmatMaterialReport.h"

#include <charconv>
#include <cmath>
#include <string>

#include "QORGraphicMaterial.h"
#include "QORTexturePixelImage.h"
#include "ZephmatJsonTree.h"
#include "ZephmatMaterialWriter.h"

namespace {

// Values seen as a table of 256 flags: a pass over the pixels, no
// allocation per pixel.
std::vector<int> ScanAlpha(const QORTexturePixelImage& image) {
  bool seen[256] = {};
  const unsigned char* pixels = image.GetPixels();
  const long long bytes = image.GetByteCount();
  const int step = image.GetbytesPerPixel();
  // Alpha is the fourth byte of a pixel: at 4 bytes per pixel this reads bytes 3, 7, 11 and so on.
  // The caller must pass an image with pixels and a step of at least 4; a step of 3 would read the
  // first byte of the following pixels, and a step of 0 would never end.
  for (long long at = 3; at < bytes; at += step) seen[pixels[at]] = true;
  std::vector<int> values;
  for (int value = 0; value < 256; ++value)
    if (seen[value]) values.push_back(value);
  return values;
}

}  // namespace

const char* const kZephmatColorNames[3] = {"ambient", "diffuse", "specular"};
const char* const kZephmatParameterKinds[3] = {"float", "color", "image"};

double ShortestDouble(float value) {
  if (!std::isfinite(value)) return value;
  char text[32];
  // Widening 0.1f directly gives 0.10000000149011612; going through its shortest text "0.1" gives
  // the double 0.1, which a report prints as 0.1.
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  if (ec != std::errc()) return static_cast<double>(value);
  double shortest = static_cast<double>(value);
  std::from_chars(text, end, shortest);
  return shortest;
}

const std::vector<int>& ZephmatAlphaValues::Of(const QORTexturePixelImage& image) {
  const auto key = std::make_tuple(image.GetPixels(), image.GetByteCount(), image.GetbytesPerPixel());
  auto found = _known.find(key);
  if (found == _known.end()) found = _known.emplace(key, ScanAlpha(image)).first;
  // The reference stays good while later images are added, since a std::map does not move its
  // entries.
  return found->second;
}

nlohmann::json DescribeMaterial(const QORGraphicMaterial& material, const std::string& kind, ZephmatAlphaValues& alpha,
                                const std::string* key) {
  ZephmatJsonTree tree;
  WriteMaterial(tree, material, kind, alpha, key);
  return tree.Take();
}

std::string MaterialKind(const QORGraphicMaterial& material) {
  int shaderType = 0;
  // The order of the tests decides: a material with both a shader and a mapping operator is
  // "shader", and one with an operator and a texture image is "mapped".
  if (material.GetShader() || (material.getShaderMode(shaderType) && shaderType == QORShaderExternal)) return "shader";
  if (material.GetMappingOperator()) return "mapped";
  int function = -1;
  // An image alone is not enough: unless the mapping function can be read and is the projection,
  // the material counts as "basic".
  if (material.GetTextureImage() && material.GetMappingFunction(function) && function == QORTextureProjection)
    return "textured";
  return "basic";
}
