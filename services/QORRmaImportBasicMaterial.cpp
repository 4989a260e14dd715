// The basic material: colours, coefficients, transparency and the
// environment reflection, whose strength is carried in the alpha byte of
// the reflected image.
#include <cmath>
#include <string>

#include "QORDiagnosticRules.h"
#include "QORGraphicMaterial.h"
#include "QORRefPtr.h"
#include "QORRmaImportBuilderSupport.h"
#include "QORRmaImportServices.h"
#include "QORRmaImportVocabulary.h"
#include "QORRmaImportWhy.h"
#include "QORRmaToFloat.h"
#include "QORTexturePixelImage.h"

using QORRmaBuilderSupport::FillAlpha;
using QORRmaBuilderSupport::TruncatedLowByte;

namespace {

constexpr double kMissing = -1.0;

// An ordered comparison: a not-a-number is not taken for a missing value.
bool IsMissing(double value) { return value == kMissing; }

bool IsMissingColor(const double* color) {
  return !color || IsMissing(color[0]) || IsMissing(color[1]) || IsMissing(color[2]);
}

// An image that the platform's list of loaded images answers for, or that
// anything else holds, is seen by other materials too.
bool IsShared(const QORTexturePixelImage& image) {
  return !image.GetListedPath().IsEmpty() || image.GetReferenceNumber() > 1;
}

}  // namespace

HRESULT QORRmaImportServices::BuildBasicMaterial(double ambientCoef, double* ambientColor, double diffuseCoef,
                                                 double* diffuseColor, double specularCoef, double* specularColor,
                                                 double specularExponent, double transparency, double reflectivity,
                                                 const QORUnicodeString& reflectionImageLink,
                                                 QORGraphicMaterial*& material) {
  if (IsMissing(ambientCoef) || IsMissing(diffuseCoef) || IsMissing(specularCoef) || IsMissing(specularExponent) ||
      IsMissing(transparency) || IsMissing(reflectivity) || IsMissingColor(ambientColor) ||
      IsMissingColor(diffuseColor) || IsMissingColor(specularColor)) {
    QORRmaWhy::Error(QORDiagnosticRules::MissingValue, [&] {
      namespace V = QORRmaVocabulary;
      const std::string missing = QORRmaWhy::Listed({{IsMissing(ambientCoef), V::AmbientCoef},
                                                      {IsMissingColor(ambientColor), V::AmbientColor},
                                                      {IsMissing(diffuseCoef), V::DiffuseCoef},
                                                      {IsMissingColor(diffuseColor), V::DiffuseColor},
                                                      {IsMissing(specularCoef), V::SpecularCoef},
                                                      {IsMissingColor(specularColor), V::SpecularColor},
                                                      {IsMissing(specularExponent), V::SpecularExponent},
                                                      {IsMissing(transparency), V::Transparency},
                                                      {IsMissing(reflectivity), V::Reflectivity}});
      return "the rendering feature gives no " + missing + " (needed by every material)";
    });
    return E_FAIL;
  }

  if (!material) {
    material = new QORGraphicMaterial();
    material->SetMaterialPropertiesActivation(1);
  }

  material->SetCoefficient(QORAmbientCoefficient, QORRmaToFloat(ambientCoef));
  material->SetColor(QORAmbientColor, QORRmaToFloat(ambientColor[0]), QORRmaToFloat(ambientColor[1]), QORRmaToFloat(ambientColor[2]));
  material->SetCoefficient(QORDiffuseCoefficient, QORRmaToFloat(diffuseCoef));
  material->SetColor(QORDiffuseColor, QORRmaToFloat(diffuseColor[0]), QORRmaToFloat(diffuseColor[1]), QORRmaToFloat(diffuseColor[2]));
  // Capped from above only; a not-a-number stays one.
  const double specular = specularCoef > 1.0 ? 1.0 : specularCoef;
  material->SetCoefficient(QORSpecularCoefficient, QORRmaToFloat(specular));
  material->SetColor(QORSpecularColor, QORRmaToFloat(specularColor[0]), QORRmaToFloat(specularColor[1]),
                     QORRmaToFloat(specularColor[2]));
  material->SetCoefficient(QORShininessCoefficient,
                           QORRmaToFloat(1.0 - std::pow(specularExponent, 0.3333333333333333)));
  material->SetCoefficient(QORTransparencyCoefficient, QORRmaToFloat(transparency));
  material->SetCoefficient(QORReflectivityCoefficient, QORRmaToFloat(reflectivity));

  QORReferencePtr<QORTexturePixelImage> held(GetDefaultEnvironmentImage(reflectionImageLink));
  if (!held) return S_OK;

  // The fill below is this material's reflectivity: an image that other
  // materials show keeps its pixels, and this material reflects a copy.
  if (IsShared(*held)) {
    // The last SubReference frees the image; nothing may touch it after.
    held = QORReferencePtr<QORTexturePixelImage>::Share(
        new QORTexturePixelImage(static_cast<const QORPixelImage&>(*held)));
  }

  QORTexturePixelImage* image = held.get();
  if (image->GetFormat() != QORPixelFormatRGBA) image->ChangeFormat(QORPixelFormatRGBA);
  FillAlpha(*image, TruncatedLowByte(reflectivity * 255.0));

  material->SetMappingFunction(QORReflectionMapping);
  material->SetTextureFunction(QORTextureModulate);
  // The material's own reference keeps the image; ours goes with held.
  material->SetTextureImage(image);
  return S_OK;
}
