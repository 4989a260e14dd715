// A material's description, written once against a sink: the tree that
// show reads and the text of the --json report are both made from it.
#pragma once

#include <string>

class QORGraphicMaterial;
class ZephmatAlphaValues;
class ZephmatSink;

// What the material holds, as the report's "materials" member describes it
// (docs/report.md): a setting that was never made is absent, not zero.
// key: the material's cache key, null for none; kind: its MaterialKind,
// which the report has already read.
void WriteMaterial(ZephmatSink& sink, const QORGraphicMaterial& material, const std::string& kind,
                   ZephmatAlphaValues& alpha, const std::string* key);
