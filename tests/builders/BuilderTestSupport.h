// Fixtures of the material builder tests: an in-memory archive made current
// with its representation-image entry, isolated settings, resource and
// temporary folders, and reads of what a material carries.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "QORGraphicMaterial.h"
#include "QORIShader.h"
#include "QORRmaImportServices.h"
#include "QORRmaImportServicesTestAccess.h"
#include "QORRmaImportVocabulary.h"
#include "QORSystemServices.h"
#include "QORTestSupport.h"
#include "QORTexturePixelImage.h"
#include "QORZephArchive.h"

namespace builderstest {

using Access = QORRmaImportServicesTestAccess;
using Entries = std::vector<QORZephArchive::Entry>;
using qortest::Bytes;

// Lists files by id in a "QORRepImage.zeph" entry.
inline QORZephArchive::Entry RepImageEntry(const std::vector<std::pair<unsigned, std::string>>& files) {
  std::string xml = "<Root><QORRepImage>";
  for (const auto& [id, file] : files)
    xml += "<QORRepresentationImage id=\"" + std::to_string(id) + "\" associatedFile=\"urn:file:" + file + "\"/>";
  xml += "</QORRepImage></Root>";
  return qortest::TextEntry(QORRmaVocabulary::RepImageEntry, xml);
}

inline QORUnicodeString Urn(unsigned id) { return QORUnicodeString("urn:zeph:image#" + std::to_string(id)); }

// A 2x1 RGBA image whose alpha bytes are alpha.
inline Bytes RgbaPixels(unsigned char alpha) { return {10, 20, 30, alpha, 40, 50, 60, alpha}; }
inline Bytes RgbaPNG(unsigned char alpha) { return qortest::EncodePNG(2, 1, 4, RgbaPixels(alpha)); }

// The alpha byte of every pixel of a four-byte-a-pixel image.
inline std::vector<int> Alphas(const QORPixelImage* image) {
  std::vector<int> alphas;
  if (!image || image->GetbytesPerPixel() != 4 || !image->GetPixels()) return alphas;
  for (long long at = 3; at < image->GetByteCount(); at += 4) alphas.push_back(image->GetPixels()[at]);
  return alphas;
}

inline float Coefficient(const QORGraphicMaterial& material, QORCoefficientType type) {
  float value = -12345.0f;
  EXPECT_EQ(1, material.GetCoefficient(type, value)) << "coefficient " << type << " not set";
  return value;
}

struct Color {
  float r, g, b;
};
inline Color ColorOf(const QORGraphicMaterial& material, QORColorType type) {
  Color color{-1.0f, -1.0f, -1.0f};
  EXPECT_EQ(1, material.GetColor(type, color.r, color.g, color.b)) << "colour " << type << " not set";
  return color;
}

// The folders and the archive a build sees: settings without any repository,
// a resource folder whose default environment map is a 2x1 RGBA PNG with
// alpha 200, a fresh extraction folder, and the archive current while the
// object lives. Every material and image built must be gone at the end.
class BuilderFixture : public ::testing::Test {
protected:
  BuilderFixture()
      : _settingsEnv("QOR_SETTINGS_DIR", _settings.path().c_str()),
        _resourceEnv("QOR_RESOURCE_DIR", _resources.path().c_str()),
        _tempEnv(QORRmaVocabulary::TempVariable, TempPath().c_str()) {
    // Extracted files land in QORTemp, a folder inside the temporary one.
    std::filesystem::create_directories(TempPath());
    WriteDefaultImage(RgbaPNG(200));
    _materialsBefore = QORGraphicMaterial::GetAliveCount();
    _imagesBefore = QORTexturePixelImage::GetLoadedImageCount();
  }

  ~BuilderFixture() override {
    _archive.reset();
    EXPECT_EQ(_materialsBefore, QORGraphicMaterial::GetAliveCount()) << "a material outlived its test";
    EXPECT_EQ(_imagesBefore, QORTexturePixelImage::GetLoadedImageCount()) << "a listed image outlived its test";
  }

  std::string TempPath() const { return _temp.path() + "/x"; }
  // The path under which extraction writes an entry.
  std::string ExtractedPath(const std::string& entry) const {
    return TempPath() + QORGetPathSeparator() + entry;
  }

  void WriteDefaultImage(const Bytes& png) {
    qortest::WriteFile(_resources.file(std::string(QORRmaVocabulary::DefaultEnvironmentImage) + ".png"), png);
  }
  void RemoveDefaultImage() {
    std::filesystem::remove(_resources.file(std::string(QORRmaVocabulary::DefaultEnvironmentImage) + ".png"));
  }
  void WriteSettings(const std::string& text) {
    qortest::WriteFile(_settings.file(std::string(QORRmaVocabulary::SettingsRepository) + ".conf"), text);
  }

  // Makes the archive current and a service object over it.
  QORRmaImportServices& Services(const Entries& entries = {RepImageEntry({})}) {
    _archive = std::make_unique<Archive>(entries);
    return _archive->services;
  }

  qortest::TempDir _files;  // image files named by settings

private:
  struct Archive {
    explicit Archive(const Entries& entries) : manager(Make(entries)), scope(manager) {}
    ~Archive() {
      if (manager) manager->Release();
    }
    static QORIZephImportManager* Make(const Entries& entries) {
      QORIZephImportManager* made = nullptr;
      EXPECT_FALSE(FAILED(QORZephArchive::FromEntries(entries, made)));
      return made;
    }
    QORIZephImportManager* manager;
    QORZephImportScope scope;
    QORRmaImportServices services;  // last: built inside the scope, gone first
  };

  qortest::TempDir _settings;
  qortest::TempDir _resources;
  qortest::TempDir _temp;
  qortest::ScopedEnv _settingsEnv;
  qortest::ScopedEnv _resourceEnv;
  qortest::ScopedEnv _tempEnv;
  std::unique_ptr<Archive> _archive;
  int _materialsBefore = 0;
  int _imagesBefore = 0;
};

// Gives back a material the test holds no reference on.
inline void Discard(QORGraphicMaterial*& material) {
  if (material) material->Destroy();
  material = nullptr;
}

}  // namespace builderstest
