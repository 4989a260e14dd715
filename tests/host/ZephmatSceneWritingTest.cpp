// The scene written in parallel (the nodes on a second thread, the binary
// buffer in pieces) against the plain way (one thread, each material
// converted at its first node, the buffer as one string): every file byte
// for byte, as .glb and as .gltf, for generated archives and the sample;
// and a material whose texture cannot be read fails both ways alike.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "QORTestHostEnvironment.h"
#include "QORTestSupport.h"
#include "ZephmatDomainNames.h"
#include "ZephmatGeneratedImport.h"
#include "ZephmatGltfExport.h"
#include "ZephmatGltfMaterial.h"
#include "ZephmatOutputFolder.h"
#include "ZephmatReport.h"
#include "ZephmatSceneSource.h"

namespace fs = std::filesystem;

namespace {

struct Written {
  bool ok = false;
  std::string error;
  std::vector<std::string> files;  // as named in the folder, without it
};

Written Export(const ZephmatSceneSource& source, const std::string& folderPath, const std::string& name,
               ZephmatSceneWriting writing) {
  fs::create_directories(folderPath);
  ZephmatOutputFolder folder;
  Written result;
  if (!folder.Open(folderPath, false, result.error)) return result;
  std::vector<std::string> written;
  result.ok = ExportScene(source, folder, name, written, result.error, writing);
  for (const std::string& file : written) result.files.push_back(fs::path(file).filename().string());
  // Messages name the folder: the two ways write into two.
  if (const size_t at = result.error.find(folderPath); at != std::string::npos)
    result.error.replace(at, folderPath.size(), "FOLDER");
  return result;
}

// Writes the scene both ways into two folders under root and compares them:
// the result, the files listed and every file in the folders. A folder
// stands at the name blocked in both, when one is given.
void ExpectBothWaysAlike(const ZephmatSceneSource& source, const std::string& root, bool written = true,
                         const std::vector<std::string>& names = {"scene.glb", "scene.gltf"},
                         const std::string& blocked = "") {
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string parallel = root + "/parallel-" + name, plain = root + "/plain-" + name;
    if (!blocked.empty()) {
      fs::create_directories(parallel + "/" + blocked);
      fs::create_directories(plain + "/" + blocked);
    }
    const Written fast = Export(source, parallel, name, ZephmatSceneWriting::Parallel);
    const Written slow = Export(source, plain, name, ZephmatSceneWriting::Plain);
    EXPECT_EQ(fast.ok, written) << fast.error;
    EXPECT_EQ(slow.ok, written) << slow.error;
    EXPECT_EQ(fast.error, slow.error);
    EXPECT_EQ(fast.files, slow.files);
    qortest::ExpectSameFiles(parallel, plain);
  }
}

struct Imported {
  explicit Imported(qortest::InProcessImport& import, const std::string& archive)
      : report(ZephmatReportInput{archive, &import.result, import.plugin.CacheKeys(), import.plugin.CacheMaterials(),
                                  ZephmatReportInput::Descriptions}) {
    import.Flush();
    names = DomainNames(*import.manager);
  }
  ZephmatReport report;
  std::unordered_map<std::string, std::string> names;
};

class ZephmatSceneWriters : public qortest::GeneratedImportTest {};

TEST_P(ZephmatSceneWriters, ParallelAndPlainWriteTheSameScene) {
  ASSERT_NO_FATAL_FAILURE(ImportGenerated());
  const Imported imported(import, archive);
  ExpectBothWaysAlike(ZephmatReportSceneSource(imported.report, imported.names), dir.file("scenes"));
}

// A textured material late in the report has lost its image: the
// conversion fails with the second thread started, which is stopped, and
// neither way leaves a scene or a temporary file, only the side files made
// before.
TEST_P(ZephmatSceneWriters, AnUnreadableTextureFailsBothWaysAlike) {
  ASSERT_NO_FATAL_FAILURE(ImportGenerated());
  const Imported imported(import, archive);
  std::optional<std::string> image;
  for (int material = imported.report.MaterialCount(); material >= 1 && !image; --material)
    if (const auto texture = TextureRequestOf(imported.report.Description(material)))
      image = texture->imagePath;
  if (!image) GTEST_SKIP() << "the shape has no textured material";
  ASSERT_TRUE(fs::remove(*image));
  const std::string root = dir.file("scenes");
  ExpectBothWaysAlike(ZephmatReportSceneSource(imported.report, imported.names), root, false);
  for (const char* name : {"scene.glb", "scene.gltf"}) {
    EXPECT_FALSE(qortest::FileExists(root + "/parallel-" + name + "/" + name)) << name;
    const Written again = Export(ZephmatReportSceneSource(imported.report, imported.names), root + "/again", name,
                                 ZephmatSceneWriting::Parallel);
    EXPECT_EQ(again.error, "cannot read the texture image " + *image + ": No such file or directory");
  }
}

// A side file cannot be written (a folder stands at its name): both ways
// fail at it with the same message, having written the same files before
// it, and nothing after it; the first side file and the last are tried.
TEST_P(ZephmatSceneWriters, AnUnwritableSideFileFailsBothWaysAlike) {
  ASSERT_NO_FATAL_FAILURE(ImportGenerated());
  const Imported imported(import, archive);
  const ZephmatReportSceneSource source(imported.report, imported.names);
  const std::string root = dir.file("scenes");
  int tried = 0;
  for (const std::string name : {"scene.glb", "scene.gltf"}) {
    const Written probe = Export(source, root + "/probe", name, ZephmatSceneWriting::Plain);
    ASSERT_TRUE(probe.ok) << probe.error;
    std::vector<std::string> sideFiles(probe.files.begin(), probe.files.end() - 1);  // the scene is last
    if (sideFiles.empty()) continue;
    for (const std::string& blocked : {sideFiles.front(), sideFiles.back()}) {
      SCOPED_TRACE(blocked);
      ExpectBothWaysAlike(source, root + "/" + std::to_string(tried++), false, {name}, blocked);
      const Written again = Export(source, root + "/again-" + std::to_string(tried), name, ZephmatSceneWriting::Parallel);
      EXPECT_TRUE(again.ok) << again.error;
    }
  }
  if (tried == 0) GTEST_SKIP() << "the shape's scene has no side file";
}

// The shapes of the other comparisons, and one of many nodes per material,
// whose nodes are still being written when the last materials are converted.
std::vector<qortest::GeneratedShape> WritingShapes() {
  std::vector<qortest::GeneratedShape> shapes = qortest::GeneratedShapes();
  shapes.push_back({.name = "ManyNodes", .materials = 40, .ids = 20000, .products = 4, .connections = 30});
  return shapes;
}

INSTANTIATE_TEST_SUITE_P(GeneratedArchives, ZephmatSceneWriters, ::testing::ValuesIn(WritingShapes()),
                         [](const ::testing::TestParamInfo<qortest::GeneratedShape>& info) { return info.param.name; });

class ZephmatSampleSceneWriters : public qortest::SampleImportTest {};

TEST_F(ZephmatSampleSceneWriters, ParallelAndPlainWriteTheSameScene) {
  ASSERT_NO_FATAL_FAILURE(ImportSample());
  const Imported imported(import, archive);
  ExpectBothWaysAlike(ZephmatReportSceneSource(imported.report, imported.names), dir.file("scenes"));
}

}  // namespace
