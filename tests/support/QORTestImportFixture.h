// The one fixture of the tests that import: folders of their own for
// extraction, resources and settings, the archive being imported, and the
// process-wide state that an import leaves behind.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "QORCommand.h"
#include "QORGraphicMaterial.h"
#include "QORIShader.h"
#include "QORSystemServices.h"
#include "QORTestArchives.h"
#include "QORTestMaterials.h"
#include "QORTestSupport.h"
#include "QORTexturePixelImage.h"
#include "QORZephImportUtilities.h"

namespace qortest {

// Every test starts and ends with an empty cache, no armed idle command, an
// empty occurrence table and the default shader mode, and checks that no
// material, listed image or command that it caused outlives it.
//
// $QORTemp names "out", a folder inside a root folder of the test's own, so
// that a write beside or above it shows in the root's listing;
// $QOR_RESOURCE_DIR and $QOR_SETTINGS_DIR name empty folders of their own.
class ImportFixture : public ::testing::Test {
protected:
  // Construction and destruction, not SetUp and TearDown, so that a derived
  // fixture's own SetUp and TearDown need not call these.
  ImportFixture() {
    std::filesystem::create_directory(_out);
    ResetState();
    _materials = QORGraphicMaterial::GetAliveCount();
    _images = QORTexturePixelImage::GetLoadedImageCount();
    _commands = QORCommand::GetAliveCount();
  }
  ~ImportFixture() override {
    _archive.reset();
    ResetState();
    EXPECT_EQ(QORGraphicMaterial::GetAliveCount(), _materials) << "a material outlived its test";
    EXPECT_EQ(QORTexturePixelImage::GetLoadedImageCount(), _images) << "a listed image outlived its test";
    EXPECT_EQ(QORCommand::GetAliveCount(), _commands) << "a command outlived its test";
  }

  // Makes entries the archive being imported until the test ends or the
  // next Import.
  QORIZephImportManager* Import(const Entries& entries) {
    _archive.reset();
    _archive = std::make_unique<CurrentArchive>(entries);
    return _archive->manager();
  }
  // The root element of an entry of the archive being imported.
  QORLightXmlElementItf* Root(const char* entry) {
    QORLightXmlElementItf* root = nullptr;
    if (!_archive || !_archive->manager() || _archive->manager()->GetEntryRootElement(entry, root) < 0) return nullptr;
    return root;
  }

  // The path under which extraction writes an entry.
  std::string Out(const std::string& entry) const { return _out + QORGetPathSeparator() + entry; }

  // The platform's default environment image, found by its bare name.
  void WriteDefaultEnvironmentImage(const Bytes& png) {
    WriteFile(_resources.file("VELMO_EnvironmentMap_Default_256x256.png"), png);
  }
  void RemoveDefaultEnvironmentImage() {
    std::filesystem::remove(_resources.file("VELMO_EnvironmentMap_Default_256x256.png"));
  }
  // The "MaterialOptionsSettings" repository.
  void WriteSettings(const std::string& text) { WriteFile(_settings.file("MaterialOptionsSettings.conf"), text); }

  TempDir _root;
  const std::string _out = _root.file("out");
  TempDir _resources;
  TempDir _settings;
  // What was alive before the test.
  int _materials = 0;
  int _images = 0;
  int _commands = 0;

private:
  static void ResetState() {
    FlushCache();
    QORZephImportUtilities::ClearOccurrences();
    QORSetShaderMode(-1);
  }

  ScopedEnv _tempEnv{"QORTemp", _out.c_str()};
  ScopedEnv _resourceEnv{"QOR_RESOURCE_DIR", _resources.path().c_str()};
  ScopedEnv _settingsEnv{"QOR_SETTINGS_DIR", _settings.path().c_str()};
  std::unique_ptr<CurrentArchive> _archive;
};

}  // namespace qortest
