// What a material holds, read back from the platform, as JSON. A setting
// that was never made is absent, not zero.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

class QORGraphicMaterial;

// The JSON number that reads back to the same single-precision value: the
// float's shortest decimal text, as a double.
nlohmann::json FloatValue(float value);

nlohmann::json DescribeMaterial(const QORGraphicMaterial& material);

// basic, textured, mapped or shader.
std::string MaterialKind(const QORGraphicMaterial& material);
