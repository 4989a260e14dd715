// Archives imported in the test's own process, as zephmat imports them,
// their files extracted to a folder of the test's own: a generated archive
// of the parameter's shape, or the sample; and folders of output compared
// file by file.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_map>

#include "QORTestHostEnvironment.h"
#include "QORTestSupport.h"
#include "ZephmatDomainNames.h"
#include "ZephmatGeneratedArchive.h"
#include "ZephmatInProcess.h"
#include "ZephmatReport.h"

namespace qortest {

// An archive imported in the test's own process, as zephmat imports it,
// its files extracted to a folder of the test's own.
class InProcessImportFixture : protected HostEnvironment {
protected:
  // Imports the archive; a failure to do so fails the test.
  void ImportArchive(const std::string& path) {
    archive = path;
    extractDir = dir.file("out");
    std::filesystem::create_directory(extractDir);
    _temp = std::make_unique<ScopedEnv>("QORTemp", extractDir.c_str());
    std::string error;
    ASSERT_TRUE(import.Run(archive, error)) << error;
  }

  std::string archive;
  std::string extractDir;  // where QORTemp points
  InProcessImport import;

private:
  std::unique_ptr<ScopedEnv> _temp;
};

class GeneratedImportTest : public InProcessImportFixture, public ::testing::TestWithParam<GeneratedShape> {
protected:
  // Writes the archive of the parameter's shape and imports it.
  void ImportGenerated() { ImportArchive(WriteZip(dir.file("generated.zeph"), GeneratedArchive(GetParam()))); }
};

// The report as a JSON tree whose materials carry the archive's names as
// their "name", as the scene and the page name them: what the plain
// writers, which read trees, are given.
inline nlohmann::json TreeWithNames(const ZephmatReport& report,
                                    const std::unordered_map<std::string, std::string>& names) {
  nlohmann::json tree = report.ToJson();
  for (auto& [id, material] : tree["materials"].items()) {
    const auto& key = material["key"];
    const auto found = key.is_string() ? names.find(ReferenceNumberText(key.get<std::string>())) : names.end();
    if (found != names.end()) material["name"] = found->second;
  }
  return tree;
}

// Two folders hold the same regular files, byte for byte.
inline void ExpectSameFiles(const std::string& one, const std::string& other) {
  const auto left = FolderContents(one), right = FolderContents(other);
  EXPECT_EQ(left.size(), right.size()) << one << " against " << other;
  for (const auto& [file, bytes] : left) {
    const auto found = right.find(file);
    if (found == right.end()) ADD_FAILURE() << file << " is only in " << one;
    else EXPECT_TRUE(bytes == found->second) << file << " differs";
  }
}

// The sample archive: every kind of material, the archive's names, a
// failing element, notes, a texture, a reflection image and a shader.
class SampleImportTest : public InProcessImportFixture, public ::testing::Test {
protected:
  void ImportSample() { ImportArchive(QOR_SAMPLE_ARCHIVE); }
};

}  // namespace qortest
