// A material's description written straight to a JSON writer: the bytes
// that DescribeMaterial's tree, with its "key", dumps to.
#pragma once

#include <string>

class QORGraphicMaterial;
class ZephmatAlphaValues;
class ZephmatJsonWriter;

// key: the material's cache key, null for none.
void WriteMaterial(ZephmatJsonWriter& writer, const QORGraphicMaterial& material, ZephmatAlphaValues& alpha,
                   const std::string* key);
