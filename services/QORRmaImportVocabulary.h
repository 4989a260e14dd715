// The archive vocabulary that the import services read: entry names, tags,
// attribute names, property names and the values compared against.
#pragma once

namespace QORRmaVocabulary {

// Entries.
inline constexpr const char* MaterialRefEntry = "QORMaterialRef.zeph";
// The ids listed in this entry are what the part of a URN after its last "#" is looked up against.
inline constexpr const char* RepImageEntry = "QORRepImage.zeph";

// Material references.
inline constexpr const char* MaterialRefTag = "QORMaterialRef";
// Sets the number for the "MaterialDomain" siblings after it, up to the next such element. In the
// order reference 5, domain A, domain B, reference 7, domain C, number 5 gets A and B, and 7 gets
// C.
inline constexpr const char* MatReferenceTag = "QORMatReference";
// Order matters in the document: a domain that stands before the first reference of its parent is
// filed under no number.
inline constexpr const char* MaterialDomainTag = "MaterialDomain";
// The walk indexes read its text as an unsigned decimal number, starting from 0.
inline constexpr const char* IdAttribute = "id";
// The entry name is the text after the last ":", so urn:a:file.zeph#12 gives file.zeph#12, with
// the reference part still on it.
inline constexpr const char* AssociatedFileAttribute = "associatedFile";
inline constexpr const char* AliasAttribute = "Alias";
inline constexpr const char* RenderingFeatureAlias = "RenderingFeature";
inline constexpr const char* NameAttribute = "Name";
inline constexpr const char* ValueAttribute = "Value";

// Representation images.
inline constexpr const char* RepImageTag = "QORRepImage";
// Looked for only directly under a "QORRepImage" element; several images with the same id are all
// kept, in document order.
inline constexpr const char* RepresentationImageTag = "QORRepresentationImage";

// Connections.
inline constexpr const char* MaterialIdTag = "MaterialId";
inline constexpr const char* MatConnectionTag = "QORMatConnection";
inline constexpr const char* RelationTag = "PLMRelation";
inline constexpr const char* RoleTag = "C_Role";
inline constexpr const char* IdsTag = "Ids";
// Spelled like IdAttribute but used as a tag, so the two stay separate constants.
inline constexpr const char* IdTag = "id";
inline constexpr const char* MatrixTagPrefix = "V_Matrix_";
inline constexpr const char* ReferenceLinkRole = "QORMaterialToReferenceLink";
inline constexpr const char* DressByLinkRole = "QORMaterialDressByLink";
inline constexpr const char* MadeOfLinkRole = "QORMaterialMadeOfLink";

// Rendering feature properties.
inline constexpr const char* AmbientCoef = "AmbientCoef";
inline constexpr const char* AmbientColor = "AmbientColor";
inline constexpr const char* DiffuseCoef = "DiffuseCoef";
inline constexpr const char* DiffuseColor = "DiffuseColor";
inline constexpr const char* SpecularCoef = "SpecularCoef";
inline constexpr const char* SpecularColor = "SpecularColor";
inline constexpr const char* SpecularExponent = "SpecularExponent";
inline constexpr const char* Transparency = "Transparency";
inline constexpr const char* Reflectivity = "Reflectivity";
inline constexpr const char* ReflectionImage = "ReflectionImage";
inline constexpr const char* TextureImage = "TextureImage";
inline constexpr const char* TextureFunction = "TextureFunction";
// This name, like those of the V mode, the texture image and the preview type, is also quoted in
// the message about a missing value, so a new spelling changes that text too.
inline constexpr const char* WrappingModeU = "WrappingModeU";
inline constexpr const char* WrappingModeV = "WrappingModeV";
// Named in the message when a placed texture has no mapping type.
inline constexpr const char* PreviewType = "PreviewType";
inline constexpr const char* TranslationU = "TranslationU";
inline constexpr const char* TranslationV = "TranslationV";
inline constexpr const char* Rotation = "Rotation";
inline constexpr const char* ScaleU = "ScaleU";
inline constexpr const char* ScaleV = "ScaleV";
inline constexpr const char* FlipU = "FlipU";
inline constexpr const char* FlipV = "FlipV";
inline constexpr const char* ExternalShaderFileLink = "ExternalShaderFileLink";
inline constexpr const char* ExternalShaderImageLink = "ExternalShaderImageLink";
inline constexpr const char* ExternalShaderImageParamName = "ExternalShaderImageParamName";
inline constexpr const char* ISLShaderColorName = "ISLShaderColorName";
// The shader build takes three floats for each colour name, so two names need six.
inline constexpr const char* ISLShaderColorValue = "ISLShaderColorValue";
inline constexpr const char* ISLShaderFloatName = "ISLShaderFloatName";
inline constexpr const char* ISLShaderFloatValue = "ISLShaderFloatValue";

// Settings and environment.
inline constexpr const char* SettingsRepository = "MaterialOptionsSettings";
inline constexpr const char* EnvImagePathKey = "EnvImagePath";
inline constexpr const char* EnvImageTypeKey = "EnvImageType";
inline constexpr const char* DefaultEnvironmentImage = "VELMO_EnvironmentMap_Default_256x256";
inline constexpr const char* TempVariable = "QORTemp";

}  // namespace QORRmaVocabulary
