// Small archives for the reader tests: material references, domains,
// rendering features, a representation-image entry with a 2x2 texture and
// a shader, and a fixture that keeps the process-wide state clean.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "QORGraphicMaterial.h"
#include "QORIShader.h"
#include "QORLightXmlElementItf.h"
#include "QORRmaImportServices.h"
#include "QORRmaImportServicesTestAccess.h"
#include "QORTestSupport.h"
#include "QORTexturePixelImage.h"
#include "QORZephArchive.h"
#include "QORZephImportUtilities.h"

namespace readertest {

using Props = std::vector<std::pair<std::string, std::string>>;
using Entries = std::vector<QORZephArchive::Entry>;

inline std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"')
      out += "&quot;";
    else if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else
      out += c;
  }
  return out;
}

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
  const qortest::Bytes png = qortest::EncodePNG(2, 2, 3, qortest::TestPixels(2, 2, 3));
  return {qortest::TextEntry("QORRepImage.zeph",
                             "<RepImages><QORRepImage>"
                             "<QORRepresentationImage id=\"5\" associatedFile=\"urn:qor:img:tex.png\"/>"
                             "<QORRepresentationImage id=\"6\" associatedFile=\"urn:qor:shd:look.glsl\"/>"
                             "<QORRepresentationImage id=\"8\" associatedFile=\"urn:qor:img:pic.png\"/>"
                             "</QORRepImage></RepImages>"),
          qortest::BinaryEntry("tex.png", png), qortest::BinaryEntry("pic.png", png),
          qortest::TextEntry("look.glsl", ShaderSource())};
}

// The archive of one reference number whose one domain holds the features.
inline Entries SimpleArchive(unsigned id, const std::vector<std::string>& features) {
  Entries entries = RepImageEntries();
  entries.push_back(qortest::TextEntry(
      "QORMaterialRef.zeph", MaterialRefRoot({MaterialRef({MatReference(id), DomainLink("dom.zeph")})})));
  entries.push_back(qortest::TextEntry("dom.zeph", Domain(features)));
  return entries;
}

// A light XML element of our own, for trees the importer never yields
// (null children).
class TestElement : public QORLightXmlElementItf {
public:
  explicit TestElement(std::string tag, std::string text = {}) : _tag(tag.c_str()), _text(text.c_str()) {}

  TestElement* Add(std::unique_ptr<TestElement> child) {
    _owned.push_back(std::move(child));
    _children.push_back(_owned.back().get());
    return _owned.back().get();
  }
  TestElement* Add(const std::string& tag, const std::string& text = {}) {
    return Add(std::make_unique<TestElement>(tag, text));
  }
  void AddNull() { _children.push_back(nullptr); }
  TestElement* Set(const std::string& name, const std::string& value) {
    _attributes[name] = QORUnicodeString(value.c_str());
    return this;
  }

  QORChildPosition GetFirstChildPosition() const override { return _children.empty() ? 0 : 1; }
  QORLightXmlElementItf* GetNextChild(QORChildPosition& position) const override {
    if (position == 0 || position > _children.size()) {
      position = 0;
      return nullptr;
    }
    QORLightXmlElementItf* child = _children[position - 1];
    position = position < _children.size() ? position + 1 : 0;
    return child;
  }
  const QORUnicodeString& GetTagName() const override { return _tag; }
  const QORUnicodeString& GetAttributeValue(const QORUnicodeString& name) const override {
    static const QORUnicodeString empty;
    auto found = _attributes.find(name.ToUTF8());
    return found == _attributes.end() ? empty : found->second;
  }
  const QORUnicodeString& GetTextValue() const override { return _text; }

private:
  QORUnicodeString _tag;
  QORUnicodeString _text;
  std::map<std::string, QORUnicodeString> _attributes;
  std::vector<std::unique_ptr<TestElement>> _owned;
  std::vector<QORLightXmlElementItf*> _children;
};

using Access = QORRmaImportServicesTestAccess;

inline int CacheSize() { return QORRmaImportServices::_MaterialListId.Size(); }
inline std::string CacheKey(int i) { return QORRmaImportServices::_MaterialListId[i].ToUTF8(); }
inline QORGraphicMaterial* CacheMaterial(int i) {
  return static_cast<QORGraphicMaterial*>(QORRmaImportServices::_GraphicMaterialList[i]);
}
inline void FlushCache() { QORRmaImportServices::OnIdleCB(nullptr, 2, nullptr); }

inline float Coefficient(const QORGraphicMaterial* material, QORCoefficientType type) {
  float value = -99.0f;
  material->GetCoefficient(type, value);
  return value;
}

// Every test starts and ends with an empty cache and occurrence table, with
// the temporary and resource folders of its own and no settings; it checks
// that every material and image it caused is gone after the idle flush.
class ReaderFixture : public ::testing::Test {
protected:
  void SetUp() override {
    FlushCache();
    QORZephImportUtilities::ClearOccurrences();
    _aliveMaterials = QORGraphicMaterial::GetAliveCount();
    _loadedImages = QORTexturePixelImage::GetLoadedImageCount();
  }
  void TearDown() override {
    _scope.reset();
    if (_manager) _manager->Release();
    _manager = nullptr;
    FlushCache();
    QORZephImportUtilities::ClearOccurrences();
    QORSetShaderMode(-1);
    EXPECT_EQ(QORGraphicMaterial::GetAliveCount(), _aliveMaterials);
    EXPECT_EQ(QORTexturePixelImage::GetLoadedImageCount(), _loadedImages);
  }

  // Makes the entries the archive being imported until the test ends.
  void Import(const Entries& entries) {
    _scope.reset();
    if (_manager) _manager->Release();
    _manager = nullptr;
    ASSERT_GE(QORZephArchive::FromEntries(entries, _manager), 0);
    ASSERT_NE(_manager, nullptr);
    _scope = std::make_unique<QORZephImportScope>(_manager);
  }
  // The platform's default environment image, found by its bare name.
  void InstallEnvironmentImage() {
    qortest::WriteFile(_resources.file("VELMO_EnvironmentMap_Default_256x256.png"),
                       qortest::EncodePNG(2, 2, 3, qortest::TestPixels(2, 2, 3)));
  }
  // The root of an entry of the current archive.
  QORLightXmlElementItf* Root(const char* entry) {
    QORLightXmlElementItf* root = nullptr;
    if (!_manager || _manager->GetEntryRootElement(entry, root) < 0) return nullptr;
    return root;
  }

  HRESULT Resolve(const char* referenceId, QORGraphicMaterial*& material, unsigned char mappingFlag = 0,
                  QORMathTransformation* placement = nullptr) {
    QORRmaImportServices services;
    return Access::UnStreamMaterial(services, referenceId, material, mappingFlag, placement);
  }

  qortest::TempDir _temp;
  qortest::TempDir _resources;
  qortest::TempDir _settings;
  qortest::ScopedEnv _tempEnv{"QORTemp", _temp.path().c_str()};
  qortest::ScopedEnv _resourceEnv{"QOR_RESOURCE_DIR", _resources.path().c_str()};
  qortest::ScopedEnv _settingsEnv{"QOR_SETTINGS_DIR", _settings.path().c_str()};
  QORIZephImportManager* _manager = nullptr;
  std::unique_ptr<QORZephImportScope> _scope;
  int _aliveMaterials = 0;
  int _loadedImages = 0;
};

}  // namespace readertest
