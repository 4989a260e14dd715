// Small archives for the reader tests: material references, domains,
// rendering features, a representation-image entry with a 2x2 texture and
// a shader, and the import fixture with a way to resolve a reference.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "QORRmaImportServices.h"
#include "QORRmaImportServicesTestAccess.h"
#include "QORTestArchives.h"
#include "QORTestElement.h"
#include "QORTestImportFixture.h"
#include "QORTestMaterials.h"
#include "QORTestSupport.h"

namespace qortest {

using Props = std::vector<std::pair<std::string, std::string>>;

// One rendering feature (or, with another alias, a child that is not one).
inline std::string Feature(const Props& props, const std::string& alias = "RenderingFeature",
                           const std::string& tag = "Feature") {
  std::string xml = "<" + tag + " Alias=\"" + alias + "\">";
  for (const auto& [name, value] : props)
    xml += "<Property Name=\"" + Escape(name) + "\" Value=\"" + Escape(value) + "\"/>";
  return xml + "</" + tag + ">";
}

inline std::string Domain(const std::vector<std::string>& features) {
  std::string xml = "<MaterialDomainRoot>";
  for (const auto& feature : features) xml += feature;
  return xml + "</MaterialDomainRoot>";
}

inline std::string MatReference(unsigned id) { return "<QORMatReference id=\"" + std::to_string(id) + "\"/>"; }
inline std::string MatReference(const std::string& id) { return "<QORMatReference id=\"" + id + "\"/>"; }
inline std::string DomainLink(const std::string& entry) {
  return "<MaterialDomain associatedFile=\"urn:qor:domain:" + entry + "\"/>";
}
// A "QORMaterialRef" of the given children.
inline std::string MaterialRef(const std::vector<std::string>& children) {
  std::string xml = "<QORMaterialRef>";
  for (const auto& child : children) xml += child;
  return xml + "</QORMaterialRef>";
}
inline std::string MaterialRefRoot(const std::vector<std::string>& references) {
  std::string xml = "<MaterialRefs>";
  for (const auto& reference : references) xml += reference;
  return xml + "</MaterialRefs>";
}

// A complete basic material; diffuse marks which feature built it.
inline Props BasicProps(const std::string& diffuse = "0.5", const std::string& reflectivity = "0.1") {
  return {{"AmbientCoef", "0.25"},
          {"AmbientColor", "[0.1,0.2,0.3]"},
          {"DiffuseCoef", diffuse},
          {"DiffuseColor", "[0.4,0.5,0.6]"},
          {"SpecularCoef", "0.75"},
          {"SpecularColor", "[0.7,0.8,0.9]"},
          {"SpecularExponent", "0.125"},
          {"Transparency", "0.0"},
          {"Reflectivity", reflectivity}};
}
inline Props With(Props props, const Props& more) {
  props.insert(props.end(), more.begin(), more.end());
  return props;
}

// Representation images: 5 is the 2x2 texture, 6 the shader, 8 a second
// shader image.
inline const char* TextureURN() { return "urn:qor:rep:QORRepImage.zeph#5"; }
inline const char* ShaderURN() { return "urn:qor:rep:QORRepImage.zeph#6"; }
inline const char* ShaderSource() {
  return "uniform float gloss;\nuniform vec3 tint;\nuniform sampler2D picture;\nvoid main() {}\n";
}
inline Props TextureProps() {
  return {{"TextureImage", TextureURN()},
          {"WrappingModeU", "0"},
          {"WrappingModeV", "1"},
          {"TextureFunction", "2"},
          {"PreviewType", "1"},
          {"TranslationU", "0.5"},
          {"TranslationV", "0.125"},
          {"Rotation", "0.25"},
          {"ScaleV", "2"},
          {"FlipU", "1"}};
}
inline Props ShaderProps() {
  return {{"ExternalShaderFileLink", ShaderURN()},
          {"ISLShaderFloatName", "['gloss']"},
          {"ISLShaderFloatValue", "[0.75]"},
          {"ISLShaderColorName", "['tint']"},
          {"ISLShaderColorValue", "[0.1,0.2,0.3]"},
          {"ExternalShaderImageParamName", "['picture']"},
          {"ExternalShaderImageLink", "[urn:qor:rep:QORRepImage.zeph#8]"}};
}

inline Entries RepImageEntries() {
  const Bytes png = EncodePNG(2, 2, 3, TestPixels(2, 2, 3));
  return {RepImageEntry({{"5", "urn:qor:img:tex.png"}, {"6", "urn:qor:shd:look.glsl"}, {"8", "urn:qor:img:pic.png"}}),
          BinaryEntry("tex.png", png), BinaryEntry("pic.png", png), TextEntry("look.glsl", ShaderSource())};
}

// The archive of one reference number whose one domain holds the features.
inline Entries SimpleArchive(unsigned id, const std::vector<std::string>& features) {
  Entries entries = RepImageEntries();
  entries.push_back(TextEntry(
      "QORMaterialRef.zeph", MaterialRefRoot({MaterialRef({MatReference(id), DomainLink("dom.zeph")})})));
  entries.push_back(TextEntry("dom.zeph", Domain(features)));
  return entries;
}

using Access = QORRmaImportServicesTestAccess;

// The import fixture, resolving references through a service object made
// for the call, as the component does.
class ReaderFixture : public ImportFixture {
protected:
  HRESULT Resolve(const char* referenceId, QORGraphicMaterial*& material, unsigned char mappingFlag = 0,
                  QORMathTransformation* placement = nullptr) {
    QORRmaImportServices services;
    return Access::UnStreamMaterial(services, referenceId, material, mappingFlag, placement);
  }
  // The platform's default environment image: a 2x2 picture.
  void InstallEnvironmentImage() { WriteDefaultEnvironmentImage(EncodePNG(2, 2, 3, TestPixels(2, 2, 3))); }
};

}  // namespace qortest
