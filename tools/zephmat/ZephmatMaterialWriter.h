// A material's description written straight to a JSON writer: the bytes
// that DescribeMaterial's tree, with its "key", dumps to.
#pragma once

#include <string>

class QORGraphicMaterial;
class ZephmatAlphaValues;
class ZephmatJsonWriter;

// key: the material's cache key, null for none; kind: its MaterialKind,
// which the report has already read.
void WriteMaterial(ZephmatJsonWriter& writer, const QORGraphicMaterial& material, const std::string& kind,
                   ZephmatAlphaValues& alpha, const std::string* key);
