// Textured materials: the basic material with a texture image over it and,
// when the material is placed, a mapping operator that positions the
// texture. Also the texture-material translation through the importer.
#include <string>

#include "QORDiagnosticRules.h"
#include "QORGraphicMaterial.h"
#include "QORIZephImportManager.h"
#include "QORLightXmlElementItf.h"
#include "QORMathTransformation.h"
#include "QORPixelImage.h"
#include "QORRefPtr.h"
#include "QORRmaImportBuilderSupport.h"
#include "QORRmaImportServices.h"
#include "QORRmaImportVocabulary.h"
#include "QORRmaImportWhy.h"
#include "QORRmaToFloat.h"
#include "QORRmaMappingOperator.h"
#include "QORTexturePixelImage.h"
#include "QORZephLightServices.h"

namespace {

// Above this reflectivity the reflection dominates and no texture is shown.
constexpr double kTextureThreshold = 0.200001;
// Stands for a value that the rendering feature did not give; a wrapping mode or mapping type
// equal to it stops the build.
constexpr int kMissingInt = -1;

// The bound is inclusive and slightly above 0.2, so a 0.2 that went through single precision
// (about 0.200000003) still takes the texture, while 0.21 does not. Both builders must ask this
// same question, because the placed one cannot tell from the plain one's S_OK whether a texture
// was applied.
bool TakesTexture(double reflectivity) { return reflectivity <= kTextureThreshold; }

// Only 0 clamps; any other number repeats. A missing mode never gets here, since the build refuses
// it at its start.
QORTextureWrapping WrappingOf(int mode) { return mode == 0 ? QORTextureClamp : QORTextureRepeat; }

// A number that matches none of the listed functions gives the decal, so an unexpected function
// does not fail the build.
QORTextureFunction TextureFunctionOf(int function) {
  switch (function) {
    case QORTextureModulate:
    case QORTextureBlend:
    case QORTextureReplace:
      return static_cast<QORTextureFunction>(function);
    default:
      return QORTextureDecal;
  }
}

// Only exactly 1 flips; 0, -1 and every other number leave the texture unflipped.
unsigned char FlipOf(int flip) { return flip == 1 ? 1 : 0; }

}  // namespace

// S_OK has two meanings here: the texture is on, or the reflectivity was too high and the material
// is the basic one, untextured. The basic build always comes first, and the texture is then set on
// its result.
HRESULT QORRmaImportServices::BuildTexturedMaterial(double ambientCoef, double* ambientColor, double diffuseCoef,
                                                    double* diffuseColor, double specularCoef,
                                                    double* specularColor, double specularExponent,
                                                    double transparency, double reflectivity,
                                                    const QORUnicodeString& reflectionImageLink, int textureFunction,
                                                    int wrappingModeU, int wrappingModeV,
                                                    const QORUnicodeString& textureImageURN,
                                                    QORGraphicMaterial*& material) {
  // Checked before anything is built, so this failure leaves material untouched.
  if (wrappingModeU == kMissingInt || wrappingModeV == kMissingInt || textureImageURN.GetLengthInChar() == 0) {
    QORRmaWhy::Error(QORDiagnosticRules::MissingValue, [&] {
      namespace V = QORRmaVocabulary;
      // With the U mode and the image absent, this gives "WrappingModeU, TextureImage".
      const std::string missing = QORRmaWhy::Listed({{wrappingModeU == kMissingInt, V::WrappingModeU},
                                                      {wrappingModeV == kMissingInt, V::WrappingModeV},
                                                      {textureImageURN.GetLengthInChar() == 0, V::TextureImage}});
      return "the rendering feature gives no " + missing + " (needed by a textured material)";
    });
    return E_FAIL;
  }

  const HRESULT built = BuildBasicMaterial(ambientCoef, ambientColor, diffuseCoef, diffuseColor, specularCoef,
                                           specularColor, specularExponent, transparency, reflectivity,
                                           reflectionImageLink, material);
  // A success that brings no material is treated as a failure, because the steps below dereference
  // it.
  if (FAILED(built) || !material) return E_FAIL;

  // Decided before the image is extracted, so a highly reflective material costs no image loading
  // and cannot fail for want of its image.
  if (!TakesTexture(reflectivity)) {
    QORRmaWhy::Note(QORDiagnosticRules::TextureNotShown, [&] {
      return "reflectivity " + std::to_string(reflectivity) + " is above 0.2: the texture is not applied";
    });
    return S_OK;
  }

  QORReferencePtr<QORTexturePixelImage> image;
  const HRESULT loaded = TranslateZephImageFromURN(textureImageURN, image.out());
  if (FAILED(loaded) || !image) {
    QORRmaWhy::Error(QORDiagnosticRules::TextureNotLoaded,
                     [&] { return "texture image " + QORRmaWhy::Quote(textureImageURN) + " could not be loaded"; });
    // The basic material is not kept as a fallback: it is destroyed and the caller's pointer
    // nulled, so E_FAIL from here comes with no material.
    image.reset();
    material->Destroy();
    material = nullptr;
    return E_FAIL;
  }

  // Replaces the environment image that the basic build may have set.
  material->SetTextureImage(image.get());
  material->SetTextureWrapping(QORComposanteU, WrappingOf(wrappingModeU));
  material->SetTextureWrapping(QORComposanteV, WrappingOf(wrappingModeV));
  material->SetMappingFunction(QORTextureProjection);
  material->SetTextureFunction(TextureFunctionOf(textureFunction));

  // The builder's reference goes back; the material's own keeps the image,
  // which Destroy therefore leaves alone.
  QORTexturePixelImage* shown = image.get();
  image.reset();
  shown->Destroy();
  return S_OK;
}

// Builds the textured material first and then adds an operator that carries the placement and the
// texture's shift, rotation, scale and flips. The operator is created only once nothing further
// can return early, so no failure path has to free it.
HRESULT QORRmaImportServices::BuildTexturedMaterialWithMapping(
    double ambientCoef, double* ambientColor, double diffuseCoef, double* diffuseColor, double specularCoef,
    double* specularColor, double specularExponent, double transparency, double reflectivity,
    const QORUnicodeString& reflectionImageLink, int wrappingModeU, int wrappingModeV,
    const QORUnicodeString& textureImageURN, int mappingType, int textureFunction, double translationU,
    double translationV, double rotation, double scaleU, double scaleV, int flipU, int flipV,
    QORMathTransformation* placement, QORGraphicMaterial*& material) {
  // The placement is dereferenced below and so must not be null. When both values are absent, the
  // missing placement is the one reported.
  if (!placement || mappingType == kMissingInt) {
    QORRmaWhy::Error(placement ? QORDiagnosticRules::MissingValue : QORDiagnosticRules::NoPlacement, [&] {
      return placement ? std::string("the rendering feature gives no ") + QORRmaVocabulary::PreviewType +
                             " (needed by a placed texture)"
                       : std::string("no placement for the mapped texture");
    });
    return E_FAIL;
  }

  const HRESULT built = BuildTexturedMaterial(ambientCoef, ambientColor, diffuseCoef, diffuseColor, specularCoef,
                                              specularColor, specularExponent, transparency, reflectivity,
                                              reflectionImageLink, textureFunction, wrappingModeU, wrappingModeV,
                                              textureImageURN, material);
  if (FAILED(built) || !material) return E_FAIL;

  // The untextured material stays with the caller: it is still the best
  // rendering of the feature, only its placement is not applied.
  if (!TakesTexture(reflectivity)) {
    QORRmaWhy::Note(QORDiagnosticRules::PlacementNotApplied, [&] {
      return "reflectivity " + std::to_string(reflectivity) +
             " is above 0.2: neither texture nor placement applied, the untextured material is kept";
    });
    // This E_FAIL comes with a material still set, unlike the image failure above. A caller must
    // look at the pointer as well as the result, or it loses the material.
    return E_FAIL;
  }

  QORRmaMappingOperator* mappingOperator = new QORRmaMappingOperator(QORMappingCubical);
  // The operator starts as cubical, and a number outside the range from planar to cubical leaves
  // it so; the test also keeps the cast within that range.
  if (mappingType >= QORMappingPlanar && mappingType <= QORMappingCubical)
    mappingOperator->SetType(static_cast<QORMappingType>(mappingType));

  // U goes to S and V to T. Going through QORRmaToFloat turns a value such as 1e39 into an
  // infinity, where a plain cast would be undefined.
  mappingOperator->SetTranslationS(QORRmaToFloat(translationU));
  mappingOperator->SetTranslationT(QORRmaToFloat(translationV));
  mappingOperator->SetRotation(QORRmaToFloat(rotation));
  mappingOperator->SetScaleS(QORRmaToFloat(scaleU));
  mappingOperator->SetScaleT(QORRmaToFloat(scaleV));
  mappingOperator->SetFlipS(FlipOf(flipU));
  mappingOperator->SetFlipT(FlipOf(flipV));
  mappingOperator->SetMatrix(*placement);

  // The material takes charge of the operator.
  material->SetMappingOperator(mappingOperator);
  return S_OK;
}

// S_OK does not promise a material: the pointer stays as it was when the importer has no object of
// that name or the object is no pixel image.
HRESULT QORRmaImportServices::LoadTextureMaterial(QORLightXmlElementItf* element, QORGraphicMaterial*& material) {
  if (!element) return E_INVALIDARG;
  if (!_importManager) return E_FAIL;

  const QORUnicodeString textureName = element->GetAttributeValue(TEXTURE_S);
  // The importer hands the object over with a reference for this call.
  QORRefPtr<QORBaseUnknown> object;
  // The call's own result is not read; the object pointer alone decides whether there is something
  // to translate.
  _importManager->GetTextureObject(textureName, object.out());
  if (!object) return S_OK;

  if (object->IsAKindOf("QORPixelImage")) {
    // The translator keeps a reference of its own on an image it uses.
    if (QORPixelImage* image = dynamic_cast<QORPixelImage*>(object.get()))
      QORZephLightTranslatorServices::TranslateZephTextureMaterial(element, image, &material);
  }
  return S_OK;
}

HRESULT QORRmaImportServices::LoadBasicMaterialFromID(unsigned int /*id*/, QORGraphicMaterial*& /*material*/) {
  return S_OK;
}

HRESULT QORRmaImportServices::LoadTextureMaterialFromID(unsigned int /*id*/, QORGraphicMaterial*& /*material*/) {
  return S_OK;
}
