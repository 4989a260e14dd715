// The rule codes of the diagnostics, the platform's and the plug-in's, in
// one list. A code is a short stable name that programs match on instead
// of a message's words; docs/report.md says what each one means and the
// report's schema lists them all. One code, one meaning: a failure that
// two places can tell of (a shader that generates nothing, an image that
// does not decode) has one code, whoever tells of it.
#pragma once

// RULE(Name, "code"), in the order docs/report.md lists them.
#define QOR_DIAGNOSTIC_RULES(RULE) \
  /* Settings (platform), told as warnings */ \
  RULE(SettingsFolderUnusable, "settings-folder-unusable") \
  RULE(SettingsFileUnusable, "settings-file-unusable") \
  RULE(SettingsLineIgnored, "settings-line-ignored") \
  /* The environment image (services), told as warnings */ \
  RULE(SettingNotANumber, "setting-not-a-number") \
  RULE(EnvImageTypeUnknown, "env-image-type-unknown") \
  RULE(EnvImagePathUnresolved, "env-image-path-unresolved") \
  RULE(EnvImageUnreadable, "env-image-unreadable") \
  RULE(EnvironmentMapMissing, "environment-map-missing") \
  /* The archive importer (platform) */ \
  RULE(EntryMissing, "entry-missing") \
  RULE(EntryUnreadable, "entry-unreadable") \
  RULE(EntryOverBudget, "entry-over-budget") \
  RULE(EntryNotWellFormed, "entry-not-well-formed") \
  RULE(EntryNotXml, "entry-not-xml") \
  RULE(EntryUnusable, "entry-unusable") \
  RULE(EntryOverInflateBudget, "entry-over-inflate-budget") \
  RULE(EntryNotImage, "entry-not-image") \
  /* Files (platform) */ \
  RULE(FileOpen, "file-open") \
  RULE(FileWrite, "file-write") \
  RULE(FileClose, "file-close") \
  /* Images and shaders (platform) */ \
  RULE(ImageUnreadable, "image-unreadable") \
  RULE(ImageUndecodable, "image-undecodable") \
  RULE(PixelBudget, "pixel-budget") \
  RULE(ShaderUnreadable, "shader-unreadable") \
  /* The material reference reader */ \
  RULE(NoArchive, "no-archive") \
  RULE(EmptyMaterialId, "empty-material-id") \
  RULE(MaterialIdWithoutNumber, "material-id-without-number") \
  RULE(MaterialReferencesUnusable, "material-references-unusable") \
  RULE(NoMaterialReference, "no-material-reference") \
  RULE(NoMaterialDomain, "no-material-domain") \
  RULE(DomainEntryUnusable, "domain-entry-unusable") \
  RULE(NoRenderingFeature, "no-rendering-feature") \
  /* The builders */ \
  RULE(MissingValue, "missing-value") \
  RULE(TextureNotLoaded, "texture-not-loaded") \
  RULE(TextureNotShown, "texture-not-shown") \
  RULE(NoPlacement, "no-placement") \
  RULE(PlacementNotApplied, "placement-not-applied") \
  RULE(ShaderModeOff, "shader-mode-off") \
  RULE(ShaderNotExtracted, "shader-not-extracted") \
  RULE(ShaderNotGenerated, "shader-not-generated") \
  RULE(ShaderParameterUnknown, "shader-parameter-unknown") \
  RULE(ShaderParametersMismatch, "shader-parameters-mismatch") \
  RULE(ShaderImagesUnset, "shader-images-unset") \
  /* Extraction */ \
  RULE(UrnWithoutId, "urn-without-id") \
  RULE(ImageListUnusable, "image-list-unusable") \
  RULE(ImageIdUnknown, "image-id-unknown") \
  RULE(EntryNameNotPlain, "entry-name-not-plain") \
  RULE(EntryNotExtracted, "entry-not-extracted") \
  RULE(ExtractionRefused, "extraction-refused") \
  RULE(NoTempFolder, "no-temp-folder") \
  /* The connection reader and the component */ \
  RULE(ConnectionIncomplete, "connection-incomplete") \
  RULE(ConnectionDropped, "connection-dropped") \
  RULE(MixedChildren, "mixed-children") \
  RULE(NoMaterial, "no-material") \
  RULE(NullChild, "null-child") \
  RULE(SeveralMaterials, "several-materials")

namespace QORDiagnosticRules {

#define QOR_DIAGNOSTIC_RULE_CONSTANT(name, code) inline constexpr const char name[] = code;
QOR_DIAGNOSTIC_RULES(QOR_DIAGNOSTIC_RULE_CONSTANT)
#undef QOR_DIAGNOSTIC_RULE_CONSTANT

// Every code, in the order listed.
inline constexpr const char* All[] = {
#define QOR_DIAGNOSTIC_RULE_ITEM(name, code) code,
    QOR_DIAGNOSTIC_RULES(QOR_DIAGNOSTIC_RULE_ITEM)
#undef QOR_DIAGNOSTIC_RULE_ITEM
};

}  // namespace QORDiagnosticRules

// The named values (QORDiagnostic::details) that a dropped connection
// carries: its place among the element's connections (from 1) and its two
// id lists.
namespace QORDiagnosticDetails {
inline constexpr const char Connection[] = "connection";
inline constexpr const char ReferenceIds[] = "reference_ids";
inline constexpr const char OccurrenceIds[] = "occurrence_ids";
}  // namespace QORDiagnosticDetails
