// Materials driven by an external shader file: the file and its images are
// extracted from the archive, the shader generated, and its parameters set
// by name.
#include <string>

#include "QORDiagnosticRules.h"
#include "QORGraphicMaterial.h"
#include "QORIShader.h"
#include "QORRmaImportServices.h"
#include "QORRmaImportWhy.h"
#include "QORString.h"

namespace {

constexpr int kExternalShadersAvailable = 1;
// Index 0 therefore counts as a real parameter; only this value means that the shader has none by
// that name.
constexpr int kUnknownParameter = -1;

// The converted name is held in a local so that its characters outlive the getParameter call that
// reads them.
int ParameterIndex(const QORGraphicMaterial& material, const QORUnicodeString& name) {
  const QORString name8 = name.ConvertToChar();
  return material.getParameter(name8.CastToCharPtr());
}

void NoteUnknownParameter(const QORUnicodeString& name, const QORUnicodeString& shaderPath) {
  QORRmaWhy::Note(QORDiagnosticRules::ShaderParameterUnknown, [&] {
    return "shader " + QORRmaWhy::Quote(shaderPath) + " has no parameter " + QORRmaWhy::Quote(name);
  });
}

// Colour values come in threes; names and values must pair up.
void NoteCountMismatch(const char* kind, int names, int values) {
  // The value count is reported in single floats: two colour names with three values read "2
  // colour parameter names but 3 values".
  QORRmaWhy::Note(QORDiagnosticRules::ShaderParametersMismatch, [&] {
    return std::to_string(names) + " " + kind + " parameter names but " + std::to_string(values) +
           " values: " + kind + " parameters left unset";
  });
}

// Destroys the material whether this build made it or the caller passed it in, and nulls the
// caller's pointer so that it cannot be used afterwards.
HRESULT FailShaderBuild(QORGraphicMaterial*& material) {
  if (material) {
    material->Destroy();
    material = nullptr;
  }
  return E_FAIL;
}

}  // namespace

// Once a material is in hand, a failure up to shader generation costs the material; after
// generation, a parameter problem only earns a note and the result stays S_OK. A caller therefore
// cannot tell from the result whether the parameters were set.
HRESULT QORRmaImportServices::BuildShaderMaterial(const QORUnicodeString& shaderFileURN,
                                                  const QORListValQORUnicodeString& imageParamNames,
                                                  const QORListValQORUnicodeString& imageURNs,
                                                  const QORListValQORUnicodeString& colorParamNames,
                                                  const QORRawCollfloat& colorValues,
                                                  const QORListValQORUnicodeString& floatParamNames,
                                                  const QORRawCollfloat& floatValues, QORGraphicMaterial*& material) {
  using QORRmaWhy::Quote;
  // Tested before a material is made or touched, so this failure leaves the caller's pointer as it
  // was, unlike the later ones.
  if (shaderFileURN.GetLengthInChar() == 0) {
    QORRmaWhy::Error(QORDiagnosticRules::MissingValue,
                     [] { return std::string("the shader feature names no shader file"); });
    return E_FAIL;
  }

  // A material passed in is reused without this initial setup; its shader mode and file are
  // overwritten further down in either case.
  if (!material) {
    material = new QORGraphicMaterial();
    material->SetMaterialPropertiesActivation(1);
    material->setShaderMode(QORShaderNone);
    material->setShaderFileName(QORString(""), nullptr);
  }

  if (const int mode = QORGetShaderMode(); mode != kExternalShadersAvailable) {
    QORRmaWhy::Error(QORDiagnosticRules::ShaderModeOff,
                     [&] { return "external shaders are not available (shader mode " + std::to_string(mode) + ")"; });
    return FailShaderBuild(material);
  }

  QORUnicodeString shaderPath;
  const HRESULT extracted = TranslateZephFileFromURN(shaderFileURN, shaderPath);
  // A successful result with an empty path is a failure too, since there would be no file to
  // generate from.
  if (FAILED(extracted) || shaderPath.GetLengthInChar() == 0) {
    QORRmaWhy::Error(QORDiagnosticRules::ShaderNotExtracted,
                     [&] { return "shader file " + Quote(shaderFileURN) + " was not extracted"; });
    return FailShaderBuild(material);
  }

  // Images that do not extract simply leave their parameters unset; the
  // paths produced decide below.
  QORListValQORUnicodeString imagePaths;
  if (imageURNs.Size() > 0) ProjectShaderImageFiles(imageURNs, imagePaths);

  // The mode and the path of the extracted file must be in place before GenerateShader, which
  // takes no arguments and works from the material's own state.
  material->setShaderMode(QORShaderExternal);
  material->setShaderFileName(shaderPath.ConvertToChar(), nullptr);
  if (!material->GenerateShader()) {
    QORRmaWhy::Error(QORDiagnosticRules::ShaderNotGenerated,
                     [&] { return "no shader generated from " + Quote(shaderPath); });
    return FailShaderBuild(material);
  }

  // From here the material is usable; parameters that cannot be matched keep
  // the shader's own defaults.
  const int floatCount = floatParamNames.Size();
  // The lists count from 1, and name i goes with value i. When the counts differ none is set,
  // because the pairing by position can no longer be relied on.
  if (floatCount == floatValues.Size()) {
    for (int i = 1; i <= floatCount; ++i) {
      const int index = ParameterIndex(*material, floatParamNames[i]);
      if (index != kUnknownParameter) material->setParameterFloat(index, floatValues[i]);
      else NoteUnknownParameter(floatParamNames[i], shaderPath);
    }
  } else {
    NoteCountMismatch("float", floatCount, floatValues.Size());
  }

  const int colorCount = colorParamNames.Size();
  if (colorCount == colorValues.Size() / 3) {
    for (int i = 1; i <= colorCount; ++i) {
      const int index = ParameterIndex(*material, colorParamNames[i]);
      // Colour i takes values 3i-2 to 3i, so the second colour reads values 4, 5 and 6; the fourth
      // component is fixed at 1.
      if (index != kUnknownParameter)
        material->setParameterColor(index, colorValues[3 * i - 2], colorValues[3 * i - 1], colorValues[3 * i], 1.0f);
      else NoteUnknownParameter(colorParamNames[i], shaderPath);
    }
  } else {
    NoteCountMismatch("colour", colorCount, colorValues.Size());
  }

  const int imageCount = imageParamNames.Size();
  // The names are compared with the paths extracted, not with the URNs asked for. If three names
  // meet only two paths, no image is set, since nothing shows which name lost its file.
  if (imageCount == imagePaths.Size() && imageCount >= 1) {
    for (int i = 1; i <= imageCount; ++i) {
      const int index = ParameterIndex(*material, imageParamNames[i]);
      if (index != kUnknownParameter) {
        const QORString path8 = imagePaths[i].ConvertToChar();
        material->setParameterString(index, path8.CastToCharPtr(), 0);
      } else {
        NoteUnknownParameter(imageParamNames[i], shaderPath);
      }
    }
  } else if (imageCount > 0 || imagePaths.Size() > 0) {
    // Reached only when one side has entries; a shader without images passes without a note.
    QORRmaWhy::Note(QORDiagnosticRules::ShaderImagesUnset, [&] {
      return std::to_string(imageCount) + " image parameter names but " + std::to_string(imagePaths.Size()) +
             " images extracted: image parameters left unset";
    });
  }

  return S_OK;
}
