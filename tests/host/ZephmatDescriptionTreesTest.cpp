// The descriptions recorded on the host thread and made into trees on
// threads of their own against the report's own trees, made as the
// materials are read: every tree equal, and the scene (.glb and .gltf) and
// the preview page written from either byte for byte the same, for
// generated archives and the sample.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "QORTestHostEnvironment.h"
#include "QORTestSupport.h"
#include "ZephmatDescriptionTrees.h"
#include "ZephmatDomainNames.h"
#include "ZephmatGeneratedImport.h"
#include "ZephmatGltfExport.h"
#include "ZephmatOutputFolder.h"
#include "ZephmatPreviewData.h"
#include "ZephmatReport.h"
#include "ZephmatSceneSource.h"

namespace fs = std::filesystem;

namespace {

ZephmatReport Report(qortest::InProcessImport& import, const std::string& archive,
                     ZephmatReportInput::Materials materials) {
  return ZephmatReport(ZephmatReportInput{archive, &import.result, import.plugin.CacheKeys(),
                                          import.plugin.CacheMaterials(), materials});
}

void OpenFolder(const std::string& path, ZephmatOutputFolder& folder) {
  fs::create_directories(path);
  std::string error;
  ASSERT_TRUE(folder.Open(path, false, error)) << error;
}

// Both reports are read before the idle flush, as zephmat reads its one.
void ExpectRecordedAsDescribed(qortest::InProcessImport& import, const std::string& archive,
                               const std::string& root) {
  const ZephmatReport described = Report(import, archive, ZephmatReportInput::Descriptions);
  const ZephmatReport recorded = Report(import, archive, ZephmatReportInput::Recorded);
  const ZephmatDescriptionTrees trees(recorded);
  import.Flush();
  ASSERT_EQ(recorded.MaterialCount(), described.MaterialCount());
  // From the last: a tree asked for before its batch is made waits for it.
  for (int material = described.MaterialCount(); material >= 1; --material) {
    SCOPED_TRACE("m" + std::to_string(material));
    EXPECT_EQ(trees.Of(material), described.Description(material));
    EXPECT_EQ(trees.Of(material).dump(), described.Description(material).dump());
  }
  const auto names = DomainNames(*import.manager);
  for (const char* name : {"scene.glb", "scene.gltf"}) {
    SCOPED_TRACE(name);
    ZephmatOutputFolder fromTrees, fromReport;
    ASSERT_NO_FATAL_FAILURE(OpenFolder(root + "/trees-" + name, fromTrees));
    ASSERT_NO_FATAL_FAILURE(OpenFolder(root + "/report-" + name, fromReport));
    std::string error;
    std::vector<std::string> written;
    ASSERT_TRUE(ExportScene(ZephmatReportSceneSource(recorded, names, &trees), fromTrees, name, written, error))
        << error;
    ASSERT_TRUE(ExportScene(ZephmatReportSceneSource(described, names), fromReport, name, written, error)) << error;
    qortest::ExpectSameFiles(root + "/trees-" + name, root + "/report-" + name);
  }
  ZephmatOutputFolder pageFromTrees, pageFromReport;
  ASSERT_NO_FATAL_FAILURE(OpenFolder(root + "/trees-page", pageFromTrees));
  ASSERT_NO_FATAL_FAILURE(OpenFolder(root + "/report-page", pageFromReport));
  std::string error;
  ASSERT_TRUE(WritePreviewScene(pageFromTrees, recorded, names, error, &trees)) << error;
  ASSERT_TRUE(WritePreviewScene(pageFromReport, described, names, error)) << error;
  qortest::ExpectSameFiles(root + "/trees-page", root + "/report-page");
}

class ZephmatDescriptionTreesTest : public qortest::GeneratedImportTest {};

TEST_P(ZephmatDescriptionTreesTest, RecordedTreesAreTheReportsOwn) {
  ASSERT_NO_FATAL_FAILURE(ImportGenerated());
  ExpectRecordedAsDescribed(import, archive, dir.file("scenes"));
}

INSTANTIATE_TEST_SUITE_P(GeneratedArchives, ZephmatDescriptionTreesTest,
                         ::testing::ValuesIn(qortest::GeneratedShapes()),
                         [](const ::testing::TestParamInfo<qortest::GeneratedShape>& info) { return info.param.name; });

class ZephmatSampleDescriptionTrees : public qortest::SampleImportTest {};

TEST_F(ZephmatSampleDescriptionTrees, RecordedTreesAreTheReportsOwn) {
  ASSERT_NO_FATAL_FAILURE(ImportSample());
  ExpectRecordedAsDescribed(import, archive, dir.file("scenes"));
}

}  // namespace
