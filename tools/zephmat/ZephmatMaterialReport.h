// What a material holds, read back from the platform: its kind, the
// distinct alpha values of its image, and its description as a JSON tree
// (made by the one description, ZephmatMaterialWriter.h).
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

class QORGraphicMaterial;
class QORTexturePixelImage;

// The distinct alpha values of texture images, in ascending order, counted
// once per pixel storage: materials that share the environment map's pixels
// are described without scanning them again. Only for images whose pixels
// neither change nor go while it is in use (a report of materials that the
// cache holds).
class ZephmatAlphaValues {
public:
  const std::vector<int>& Of(const QORTexturePixelImage& image);

private:
  std::map<std::tuple<const unsigned char*, long long, int>, std::vector<int>> _known;
};

// The double that the float's shortest decimal text reads as (one that is
// not finite as it is).
double ShortestDouble(float value);

// The material's description as a tree, for show: key is its cache key,
// null for none; kind its MaterialKind.
nlohmann::json DescribeMaterial(const QORGraphicMaterial& material, const std::string& kind, ZephmatAlphaValues& alpha,
                                const std::string* key);

// The report's names of the colour types (in the order of their values,
// which is also the names' sorted order) and of the shader parameter kinds.
extern const char* const kZephmatColorNames[3];
extern const char* const kZephmatParameterKinds[3];

// basic, textured, mapped or shader.
std::string MaterialKind(const QORGraphicMaterial& material);
