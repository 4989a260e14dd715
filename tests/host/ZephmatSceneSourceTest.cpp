// The scene that export writes from the report of an import in its own
// process (no tree of the elements) against the scene written from the
// same report built as a JSON tree, the plain way: every file byte for
// byte, as .glb and as .gltf, for generated archives and the sample.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "QORTestHostEnvironment.h"
#include "QORTestSupport.h"
#include "ZephmatDomainNames.h"
#include "ZephmatGeneratedImport.h"
#include "ZephmatGltfExport.h"
#include "ZephmatOutputFolder.h"
#include "ZephmatReport.h"
#include "ZephmatSceneSource.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Exports the report both ways into two folders under root and compares them.
void ExpectBothWaysAlike(qortest::InProcessImport& import, const std::string& archive, const std::string& root) {
  const ZephmatReport report(ZephmatReportInput{archive, &import.result, import.plugin.CacheKeys(),
                                                import.plugin.CacheMaterials(), ZephmatReportInput::Descriptions});
  import.Flush();
  const auto names = DomainNames(*import.manager);
  const json tree = qortest::TreeWithNames(report, names);
  for (const char* name : {"scene.glb", "scene.gltf"}) {
    SCOPED_TRACE(name);
    const std::string streamed = root + "/streamed-" + name, plain = root + "/plain-" + name;
    fs::create_directories(streamed);
    fs::create_directories(plain);
    ZephmatOutputFolder streamedFolder, plainFolder;
    std::string error;
    std::vector<std::string> written;
    ASSERT_TRUE(streamedFolder.Open(streamed, false, error)) << error;
    ASSERT_TRUE(plainFolder.Open(plain, false, error)) << error;
    ASSERT_TRUE(ExportScene(ZephmatReportSceneSource(report, names), streamedFolder, name, written, error)) << error;
    ASSERT_TRUE(ExportScene(ZephmatJsonSceneSource(tree), plainFolder, name, written, error)) << error;
    qortest::ExpectSameFiles(streamed, plain);
  }
}

class ZephmatSceneSources : public qortest::GeneratedImportTest {};

TEST_P(ZephmatSceneSources, ReportAndTreeWriteTheSameScene) {
  ASSERT_NO_FATAL_FAILURE(ImportGenerated());
  ExpectBothWaysAlike(import, archive, dir.file("scenes"));
}

INSTANTIATE_TEST_SUITE_P(GeneratedArchives, ZephmatSceneSources, ::testing::ValuesIn(qortest::GeneratedShapes()),
                         [](const ::testing::TestParamInfo<qortest::GeneratedShape>& info) { return info.param.name; });

class ZephmatSampleSceneSources : public qortest::SampleImportTest {};

TEST_F(ZephmatSampleSceneSources, ReportAndTreeWriteTheSameScene) {
  ASSERT_NO_FATAL_FAILURE(ImportSample());
  ExpectBothWaysAlike(import, archive, dir.file("scenes"));
}

}  // namespace
