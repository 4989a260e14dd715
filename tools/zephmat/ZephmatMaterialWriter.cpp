// A material's description written member by member, in the order of a
// dumped tree's keys (sorted), to whichever sink is given.
#include "ZephmatMaterialWriter.h"

#include <cmath>
#include <map>

#include "QORGraphicMaterial.h"
#include "QORIShader.h"
#include "QORMathTransformation.h"
#include "QORRmaMappingOperator.h"
#include "QORTexturePixelImage.h"
#include "ZephmatMaterialReport.h"
#include "ZephmatSink.h"

namespace {

// A float as the double of its shortest text, null when not finite.
void Float(ZephmatSink& writer, float value) {
  // Decided here so that both sinks get the same: handed an infinity, the tree's Double would keep
  // it as a number, while the text writer's would write null.
  if (std::isfinite(value))
    writer.Double(ShortestDouble(value));
  else
    writer.Null();
}

// A value that is not finite becomes null in its place, so the array keeps its length and the
// others their positions.
void Floats(ZephmatSink& writer, std::initializer_list<float> values) {
  writer.BeginArray();
  for (const float value : values) Float(writer, value);
  writer.EndArray();
}

// By key: ambient, diffuse, reflectivity, specular, specular_exponent,
// transparency.
void Coefficients(ZephmatSink& writer, const QORGraphicMaterial& material) {
  struct Named {
    const char* name;
    QORCoefficientType type;
  };
  // The report's name of the shininess is the archive's: the specular
  // exponent it is derived from.
  static const Named kSorted[] = {{"ambient", QORAmbientCoefficient},
                                  {"diffuse", QORDiffuseCoefficient},
                                  {"reflectivity", QORReflectivityCoefficient},
                                  {"specular", QORSpecularCoefficient},
                                  {"specular_exponent", QORShininessCoefficient},
                                  {"transparency", QORTransparencyCoefficient}};
  float values[6];
  bool has[6], any = false;
  // The assignment to has[i] runs first and its result is then or-ed into any. Since |= does not
  // short-circuit, all six are asked for; values[i] may be read only where has[i] is true.
  for (int i = 0; i < 6; ++i) any |= has[i] = material.GetCoefficient(kSorted[i].type, values[i]);
  // With none set the member is left out altogether, instead of standing there as an empty object.
  if (!any) return;
  writer.Key("coefficients");
  writer.BeginObject();
  for (int i = 0; i < 6; ++i) {
    if (!has[i]) continue;
    writer.Key(kSorted[i].name);
    Float(writer, values[i]);
  }
  writer.EndObject();
}

// By key: ambient, diffuse, specular.
void Colors(ZephmatSink& writer, const QORGraphicMaterial& material) {
  static const QORColorType kSorted[] = {QORAmbientColor, QORDiffuseColor, QORSpecularColor};
  float rgb[3][3];
  bool has[3], any = false;
  for (int i = 0; i < 3; ++i) any |= has[i] = material.GetColor(kSorted[i], rgb[i][0], rgb[i][1], rgb[i][2]);
  if (!any) return;
  writer.Key("colors");
  writer.BeginObject();
  for (int i = 0; i < 3; ++i) {
    if (!has[i]) continue;
    // The colour type itself is the index into the names, so its values must be 0 to 2 in the
    // order ambient, diffuse, specular.
    writer.Key(kZephmatColorNames[kSorted[i]]);
    Floats(writer, {rgb[i][0], rgb[i][1], rgb[i][2]});
  }
  writer.EndObject();
}

void MappingOperator(ZephmatSink& writer, const QORMappingOperator& mapping) {
  writer.BeginObject();
  // An operator of another class is described by its "type" alone.
  if (const auto* rma = dynamic_cast<const QORRmaMappingOperator*>(&mapping)) {
    float s, t;
    unsigned char fs, ft;
    // A pair is written only when both halves can be read; one half alone leaves the member out.
    // The same holds for scale and translation below, which reuse s and t, so each pair must be
    // written before the next is read.
    if (rma->GetFlipS(fs) && rma->GetFlipT(ft)) {
      writer.Key("flip");
      writer.BeginArray();
      writer.Integer(fs ? 1 : 0);
      writer.Integer(ft ? 1 : 0);
      writer.EndArray();
    }
    QORMathTransformation placement;
    if (rma->GetMatrix(placement)) {
      double m[12];
      placement.GetCoefficients(m);
      writer.Key("matrix");
      writer.BeginArray();
      // These are doubles already, so they go to the sink directly, without the shortest-text step
      // that Float does for floats.
      for (const double value : m) writer.Double(value);
      writer.EndArray();
    }
    if (rma->GetRotation(s)) {
      writer.Key("rotation");
      Float(writer, s);
    }
    if (rma->GetScaleS(s) && rma->GetScaleT(t)) {
      writer.Key("scale");
      Floats(writer, {s, t});
    }
    if (rma->GetTranslationS(s) && rma->GetTranslationT(t)) {
      writer.Key("translation");
      Floats(writer, {s, t});
    }
  }
  // Stands last because "type" sorts after "translation".
  writer.Key("type");
  writer.Integer(static_cast<int>(mapping.GetType()));
  writer.EndObject();
}

void Shader(ZephmatSink& writer, const QORGraphicMaterial& material) {
  writer.BeginObject();
  QORString file;
  if (material.getShaderFileName(file)) {
    writer.Key("file");
    writer.String(file.str());
  }
  const QORIShader* shader = material.GetShader();
  writer.Key("generated");
  // False for a material that has only a shader file or mode and no shader object; "parameters" is
  // then absent.
  writer.Bool(shader != nullptr);
  if (shader) {
    // By name; of parameters sharing a name, the last (as the tree keeps it).
    std::map<std::string_view, const QORIShader::Parameter*> byName;
    for (int i = 0; i < shader->GetParameterCount(); ++i) {
      const QORIShader::Parameter* parameter = shader->GetParameter(i);
      // A later parameter overwrites an earlier one of the same name, and the map hands them out
      // sorted, as the text writer needs. Keys and pointers refer to the shader's own parameters,
      // which must outlive the loop below.
      byName[parameter->name] = parameter;
    }
    writer.Key("parameters");
    writer.BeginObject();
    for (const auto& [name, parameter] : byName) {
      writer.Key(name);
      writer.BeginObject();
      writer.Key("kind");
      // The kind is used as an index, so it must lie within the three names of the table.
      writer.String(kZephmatParameterKinds[parameter->kind]);
      // A parameter that was never set gets its "kind" but no "value", which keeps it apart from
      // one set to zero.
      if (parameter->isSet) {
        if (parameter->kind == QORShaderParameterFloat) {
          writer.Key("value");
          Float(writer, parameter->values[0]);
        }
        if (parameter->kind == QORShaderParameterColor) {
          writer.Key("value");
          Floats(writer, {parameter->values[0], parameter->values[1], parameter->values[2], parameter->values[3]});
        }
        if (parameter->kind == QORShaderParameterImage) {
          writer.Key("value");
          writer.String(parameter->text);
        }
      }
      writer.EndObject();
    }
    writer.EndObject();
  }
  int type;
  if (material.getShaderMode(type)) {
    writer.Key("type");
    writer.Integer(type);
  }
  writer.EndObject();
}

void Image(ZephmatSink& writer, const QORTexturePixelImage& image, ZephmatAlphaValues& alpha) {
  int width = 0, height = 0;
  image.GetSize(width, height);
  writer.BeginObject();
  // ScanAlpha reads the fourth byte of each pixel, so it is reached only with pixels present and
  // at least 4 bytes for each. An image of 3 bytes per pixel has no "alpha" member, not an empty
  // list.
  if (image.GetPixels() && image.GetbytesPerPixel() >= 4) {
    writer.Key("alpha");
    writer.BeginArray();
    for (const int value : alpha.Of(image)) writer.Integer(value);
    writer.EndArray();
  }
  writer.Key("bytes_per_pixel");
  writer.Integer(image.GetbytesPerPixel());
  writer.Key("format");
  writer.Integer(static_cast<int>(image.GetFormat()));
  writer.Key("height");
  writer.Integer(height);
  writer.Key("path");
  writer.String(image.GetSourcePath().str());
  writer.Key("width");
  writer.Integer(width);
  writer.EndObject();
}

}  // namespace

// The calls must stay in sorted key order, here and in the helpers: the tree sorts its members
// itself, but the text writer puts them out as they come, so a new member added out of place would
// make the two descriptions differ.
void WriteMaterial(ZephmatSink& writer, const QORGraphicMaterial& material, const std::string& kind,
                   ZephmatAlphaValues& alpha, const std::string* key) {
  writer.BeginObject();
  Coefficients(writer, material);
  Colors(writer, material);
  writer.Key("key");
  // Unlike the optional members, "key" is always written, as null when there is none.
  if (key)
    writer.String(*key);
  else
    writer.Null();
  writer.Key("kind");
  writer.String(kind);
  int value;
  // Value is shared with the texture function below and holds something only after a getter has
  // returned true.
  if (material.GetMappingFunction(value)) {
    writer.Key("mapping_function");
    writer.Integer(value);
  }
  if (const QORMappingOperator* mapping = material.GetMappingOperator()) {
    writer.Key("mapping_operator");
    MappingOperator(writer, *mapping);
  }
  writer.Key("references");
  writer.Integer(material.GetReferenceNumber());
  int shaderType;
  // Either is enough: a shader mode without a shader object is described too. The mode read here
  // only decides the case; Shader reads it again for its "type".
  if (material.getShaderMode(shaderType) || material.GetShader()) {
    writer.Key("shader");
    Shader(writer, material);
  }
  if (material.GetTextureFunction(value)) {
    writer.Key("texture_function");
    writer.Integer(value);
  }
  if (const QORTexturePixelImage* image = material.GetTextureImage()) {
    writer.Key("texture_image");
    Image(writer, *image, alpha);
  }
  int u, v;
  // Both directions are asked before anything is written, so the object opens only if it will have
  // a member. With U alone set, it holds just "u".
  const bool hasU = material.GetTextureWrapping(QORComposanteU, u);
  const bool hasV = material.GetTextureWrapping(QORComposanteV, v);
  if (hasU || hasV) {
    writer.Key("wrapping");
    writer.BeginObject();
    if (hasU) {
      writer.Key("u");
      writer.Integer(u);
    }
    if (hasV) {
      writer.Key("v");
      writer.Integer(v);
    }
    writer.EndObject();
  }
  writer.EndObject();
}
