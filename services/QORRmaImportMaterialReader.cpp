// The material reference reader: one reference id to one graphic material,
// answered from the cache or resolved through "QORMaterialRef.zeph", a
// material domain entry and its rendering features.
#include <iterator>
#include <string>
#include <utility>

#include "QORDiagnosticRules.h"
#include "QORGraphicMaterial.h"
#include "QORIZephImportManager.h"
#include "QORLightXmlElementItf.h"
#include "QORRmaImportServices.h"
#include "QORRmaImportTrace.h"
#include "QORRmaImportVocabulary.h"
#include "QORRmaImportWhy.h"
#include "QORRmaURN.h"
#include "QORRmaWalkIndex.h"

namespace V = QORRmaVocabulary;

namespace {

// The values one rendering feature gives its builder; -1 stands for a value
// the feature does not give.
struct FeatureValues {
  double ambientCoef = -1.0;
  double ambientColor[3] = {-1.0, -1.0, -1.0};
  double diffuseCoef = -1.0;
  double diffuseColor[3] = {-1.0, -1.0, -1.0};
  double specularCoef = -1.0;
  double specularColor[3] = {-1.0, -1.0, -1.0};
  double specularExponent = -1.0;
  double transparency = -1.0;
  double reflectivity = -1.0;
  QORUnicodeString reflectionImage;
  QORUnicodeString textureImage;
  int textureFunction = -1;
  int wrappingModeU = -1;
  int wrappingModeV = -1;
  int previewType = -1;
  double translationU = 0.0;
  double translationV = 0.0;
  double rotation = 0.0;
  double scaleU = 1.0;
  double scaleV = 1.0;
  int flipU = 0;
  int flipV = 0;
  QORUnicodeString shaderFile;
  QORListValQORUnicodeString shaderImageLinks;
  QORListValQORUnicodeString shaderImageParamNames;
  QORListValQORUnicodeString shaderColorNames;
  QORRawCollfloat shaderColorValues;
  QORListValQORUnicodeString shaderFloatNames;
  QORRawCollfloat shaderFloatValues;
};

// The scalar properties, by name; colours and lists are decoded by the
// service object and handled apart.
struct DoubleProperty {
  const char* name;
  double FeatureValues::*value;
};
struct IntProperty {
  const char* name;
  int FeatureValues::*value;
};
struct StringProperty {
  const char* name;
  QORUnicodeString FeatureValues::*value;
};

constexpr DoubleProperty doubleProperties[] = {
    {V::AmbientCoef, &FeatureValues::ambientCoef},
    {V::DiffuseCoef, &FeatureValues::diffuseCoef},
    {V::SpecularCoef, &FeatureValues::specularCoef},
    {V::SpecularExponent, &FeatureValues::specularExponent},
    {V::Transparency, &FeatureValues::transparency},
    {V::Reflectivity, &FeatureValues::reflectivity},
    {V::TranslationU, &FeatureValues::translationU},
    {V::TranslationV, &FeatureValues::translationV},
    {V::Rotation, &FeatureValues::rotation},
    {V::ScaleU, &FeatureValues::scaleU},
    {V::ScaleV, &FeatureValues::scaleV},
};
constexpr IntProperty intProperties[] = {
    {V::TextureFunction, &FeatureValues::textureFunction},
    {V::WrappingModeU, &FeatureValues::wrappingModeU},
    {V::WrappingModeV, &FeatureValues::wrappingModeV},
    {V::PreviewType, &FeatureValues::previewType},
    {V::FlipU, &FeatureValues::flipU},
    {V::FlipV, &FeatureValues::flipV},
};
constexpr StringProperty stringProperties[] = {
    {V::ReflectionImage, &FeatureValues::reflectionImage},
    {V::TextureImage, &FeatureValues::textureImage},
    {V::ExternalShaderFileLink, &FeatureValues::shaderFile},
};

// What a property's name makes of its value: one of the scalar properties
// (its place in that table), a colour, a list, or nothing.
enum class PropertyKind {
  None, Double, Int, String, AmbientColor, DiffuseColor, SpecularColor, ShaderImageLink,
  ShaderImageParamName, ShaderColorName, ShaderColorValue, ShaderFloatName, ShaderFloatValue
};
struct NamedProperty {
  PropertyKind kind = PropertyKind::None;
  size_t index = 0;  // in the table of its kind, for the scalars
};

NamedProperty NameProperty(const QORUnicodeString& name) {
  for (size_t i = 0; i < std::size(doubleProperties); ++i)
    if (name == doubleProperties[i].name) return {PropertyKind::Double, i};
  for (size_t i = 0; i < std::size(intProperties); ++i)
    if (name == intProperties[i].name) return {PropertyKind::Int, i};
  for (size_t i = 0; i < std::size(stringProperties); ++i)
    if (name == stringProperties[i].name) return {PropertyKind::String, i};
  static constexpr std::pair<const char*, PropertyKind> others[] = {
      {V::AmbientColor, PropertyKind::AmbientColor},
      {V::DiffuseColor, PropertyKind::DiffuseColor},
      {V::SpecularColor, PropertyKind::SpecularColor},
      {V::ExternalShaderImageLink, PropertyKind::ShaderImageLink},
      {V::ExternalShaderImageParamName, PropertyKind::ShaderImageParamName},
      {V::ISLShaderColorName, PropertyKind::ShaderColorName},
      {V::ISLShaderColorValue, PropertyKind::ShaderColorValue},
      {V::ISLShaderFloatName, PropertyKind::ShaderFloatName},
      {V::ISLShaderFloatValue, PropertyKind::ShaderFloatValue},
  };
  for (const auto& [text, kind] : others)
    if (name == text) return {kind, 0};
  return {};
}

// True when the element has at least one child to walk.
bool HasChildren(const QORLightXmlElementItf* element) {
  return element && element->GetFirstChildPosition() != 0;
}

}  // namespace

HRESULT QORRmaImportServices::UnStreamMaterial(const QORUnicodeString& referenceId, QORGraphicMaterial*& material,
                                               const unsigned char& mappingFlag,
                                               QORMathTransformation* placement) {
  QORRmaImportTrace::Print("QORRmaImportServices::UnStreamMaterial() \n");
  using QORRmaWhy::Quote;
  if (!_importManager) {
    QORRmaWhy::Error(QORDiagnosticRules::NoArchive, [] { return std::string("no archive is being imported"); });
    return E_FAIL;
  }
  if (referenceId.IsEmpty()) {
    QORRmaWhy::Error(QORDiagnosticRules::EmptyMaterialId, [] { return std::string("the material id is empty"); });
    return E_FAIL;
  }

  // The cache compares keys as text, the archive references by number: ids
  // ending in #07 and #7 share a reference but not a cache entry.
  const QORUnicodeString key = UrnReferencePart(referenceId);
  unsigned int referenceNumber = 0;
  key.ConvertToNum(&referenceNumber, "%u");
  if (referenceNumber == 0) {
    QORRmaWhy::Error(QORDiagnosticRules::MaterialIdWithoutNumber,
                     [&] { return "material id " + Quote(referenceId) + " names no material reference number"; });
    return E_FAIL;
  }

  // The first build of a key wins until the next idle flush, whatever
  // mapping and placement later requests ask for.
  if (QORGraphicMaterial* cached = FindCachedMaterial(key)) {
    material = cached;
    return S_OK;
  }

  QORLightXmlElementItf* root = nullptr;
  const HRESULT opened = _importManager->GetEntryRootElement(QORUnicodeString(V::MaterialRefEntry), root);
  if (FAILED(opened) || !HasChildren(root)) {
    QORRmaWhy::Error(QORDiagnosticRules::MaterialReferencesUnusable, [&] {
      return std::string(V::MaterialRefEntry) +
             (FAILED(opened) ? " cannot be used: no material reference " : " holds no material reference, so none ") +
             std::to_string(referenceNumber);
    });
    return E_FAIL;
  }

  const QORUnicodeString nameAttribute(V::NameAttribute);
  const QORUnicodeString valueAttribute(V::ValueAttribute);
  const QORUnicodeString associatedFileAttribute(V::AssociatedFileAttribute);
  const QORUnicodeString aliasAttribute(V::AliasAttribute);

  HRESULT result = E_FAIL;
  // How far the search came, to say where it stopped.
  bool referenceFound = false;
  bool domainNamed = false;

  // Reads one rendering feature into fresh values. Decoding failures are
  // silent: a value keeps what it had.
  auto readFeature = [&](const QORLightXmlElementItf& feature) {
    FeatureValues values;
    QORChildPosition position = feature.GetFirstChildPosition();
    while (position != 0) {
      QORLightXmlElementItf* property = feature.GetNextChild(position);
      if (!property) continue;
      // The element's strings are only lent until its next call: the name
      // is judged before the value is asked for, and the value used before
      // anything else is asked of the element (the colours ask for their
      // own), so neither is copied.
      const NamedProperty named = NameProperty(property->GetAttributeValue(nameAttribute));
      if (named.kind == PropertyKind::None) continue;
      const QORUnicodeString& value = property->GetAttributeValue(valueAttribute);
      switch (named.kind) {
        case PropertyKind::Double:
          value.ConvertToNum(&(values.*doubleProperties[named.index].value), "%le");
          break;
        case PropertyKind::Int:
          value.ConvertToNum(&(values.*intProperties[named.index].value), "%d");
          break;
        case PropertyKind::String:
          values.*stringProperties[named.index].value = value;
          break;
        case PropertyKind::AmbientColor:
          TranslateZephRGBColor(property, values.ambientColor[0], values.ambientColor[1], values.ambientColor[2]);
          break;
        case PropertyKind::DiffuseColor:
          TranslateZephRGBColor(property, values.diffuseColor[0], values.diffuseColor[1], values.diffuseColor[2]);
          break;
        case PropertyKind::SpecularColor:
          TranslateZephRGBColor(property, values.specularColor[0], values.specularColor[1], values.specularColor[2]);
          break;
        case PropertyKind::ShaderImageLink:
          DecodeStringList(value, 1, values.shaderImageLinks);
          break;
        case PropertyKind::ShaderImageParamName:
          DecodeStringList(value, 0, values.shaderImageParamNames);
          break;
        case PropertyKind::ShaderColorName:
          DecodeStringList(value, 0, values.shaderColorNames);
          break;
        case PropertyKind::ShaderColorValue:
          DecodeValueList(value, values.shaderColorValues);
          break;
        case PropertyKind::ShaderFloatName:
          DecodeStringList(value, 0, values.shaderFloatNames);
          break;
        case PropertyKind::ShaderFloatValue:
          DecodeValueList(value, values.shaderFloatValues);
          break;
        case PropertyKind::None:
          break;
      }
    }
    return values;
  };

  // Builds with the builder that the values call for: the shader builder
  // when a shader file is linked, else the textured or mapped builder when
  // a texture image is, else the basic builder. material is not cleared
  // between builds: a later feature of the same call works on what the
  // earlier one left.
  auto build = [&](FeatureValues& values) {
    if (!values.shaderFile.IsEmpty())
      return BuildShaderMaterial(values.shaderFile, values.shaderImageParamNames, values.shaderImageLinks,
                                 values.shaderColorNames, values.shaderColorValues, values.shaderFloatNames,
                                 values.shaderFloatValues, material);
    if (!values.textureImage.IsEmpty() && mappingFlag == 0)
      return BuildTexturedMaterial(values.ambientCoef, values.ambientColor, values.diffuseCoef, values.diffuseColor,
                                   values.specularCoef, values.specularColor, values.specularExponent,
                                   values.transparency, values.reflectivity, values.reflectionImage,
                                   values.textureFunction, values.wrappingModeU, values.wrappingModeV,
                                   values.textureImage, material);
    if (!values.textureImage.IsEmpty())
      return BuildTexturedMaterialWithMapping(
          values.ambientCoef, values.ambientColor, values.diffuseCoef, values.diffuseColor, values.specularCoef,
          values.specularColor, values.specularExponent, values.transparency, values.reflectivity,
          values.reflectionImage, values.wrappingModeU, values.wrappingModeV, values.textureImage,
          values.previewType, values.textureFunction, values.translationU, values.translationV, values.rotation,
          values.scaleU, values.scaleV, values.flipU, values.flipV, placement, material);
    return BuildBasicMaterial(values.ambientCoef, values.ambientColor, values.diffuseCoef, values.diffuseColor,
                              values.specularCoef, values.specularColor, values.specularExponent,
                              values.transparency, values.reflectivity, values.reflectionImage, material);
  };

  // Reads and builds one rendering feature and caches what the build
  // leaves behind.
  auto buildFeature = [&](const QORLightXmlElementItf& feature) {
    FeatureValues values = readFeature(feature);
    try {
      result = build(values);
    } catch (...) {
      // Out of memory inside a builder: a material it had just created goes
      // (one that an earlier feature left is cached and stays).
      if (material) material->Destroy();
      material = nullptr;
      throw;
    }

    // Whatever the result: a builder that fails after creating its material
    // (the mapped one above the texture threshold) still hands it out.
    if (!material) return;
    try {
      CacheMaterial(key, material);
    } catch (...) {
      material->Destroy();  // frees it unless an earlier feature cached it
      material = nullptr;
      throw;
    }
  };

  // The walk over the references, answered by the index of the parsed entry:
  // every "MaterialDomain" that a matching "QORMatReference" precedes within
  // its "QORMaterialRef", in document order.
  QORRmaWalkIndex::Elements domains;
  referenceFound = QORRmaWalkIndex::MaterialDomains(*root, referenceNumber, domains);
  for (QORLightXmlElementItf* child : domains) {
    domainNamed = true;
    const QORUnicodeString entry = UrnEntryName(child->GetAttributeValue(associatedFileAttribute));
    QORLightXmlElementItf* domain = nullptr;
    const HRESULT domainOpened = _importManager->GetEntryRootElement(entry, domain);
    if (FAILED(domainOpened) || !HasChildren(domain)) {
      QORRmaWhy::Error(QORDiagnosticRules::DomainEntryUnusable, [&] {
        return "material reference " + std::to_string(referenceNumber) + " names domain entry " + Quote(entry) +
               (FAILED(domainOpened) ? ", which cannot be used" : ", which is empty");
      });
      continue;
    }

    bool featureFound = false;
    QORChildPosition featurePosition = domain->GetFirstChildPosition();
    while (featurePosition != 0) {
      QORLightXmlElementItf* feature = domain->GetNextChild(featurePosition);
      if (!feature) continue;
      if (feature->GetAttributeValue(aliasAttribute) != V::RenderingFeatureAlias) continue;
      featureFound = true;
      buildFeature(*feature);
    }
    if (!featureFound)
      QORRmaWhy::Error(QORDiagnosticRules::NoRenderingFeature, [&] {
        return "domain entry " + Quote(entry) + " has no element with " + V::AliasAttribute + "=\"" +
               V::RenderingFeatureAlias + "\"";
      });
  }
  if (!referenceFound) {
    QORRmaWhy::Error(QORDiagnosticRules::NoMaterialReference, [&] {
      return "no material reference " + std::to_string(referenceNumber) + " in " + V::MaterialRefEntry;
    });
  } else if (!domainNamed) {
    QORRmaWhy::Error(QORDiagnosticRules::NoMaterialDomain, [&] {
      return "material reference " + std::to_string(referenceNumber) + " has no " + V::MaterialDomainTag;
    });
  }
  return result;
}
