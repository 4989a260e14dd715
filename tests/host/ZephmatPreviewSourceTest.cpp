// The preview page's scene and data written from the report of an import in
// its own process (no tree of the report, the data streamed) against those
// written from the same report built as a JSON tree, the plain way: every
// file of the page byte for byte, for generated archives and the sample.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "QORTestHostEnvironment.h"
#include "QORTestSupport.h"
#include "ZephmatDomainNames.h"
#include "ZephmatGeneratedImport.h"
#include "ZephmatOutputFolder.h"
#include "ZephmatPreviewData.h"
#include "ZephmatReport.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

void ExpectBothWaysAlike(qortest::InProcessImport& import, const std::string& archive, const std::string& root) {
  const ZephmatReport report(ZephmatReportInput{archive, &import.result, import.plugin.CacheKeys(),
                                                import.plugin.CacheMaterials(), ZephmatReportInput::Descriptions});
  import.Flush();
  const auto names = DomainNames(*import.manager);
  const json tree = qortest::TreeWithNames(report, names);
  const std::string streamed = root + "/streamed", plain = root + "/plain";
  fs::create_directories(streamed);
  fs::create_directories(plain);
  ZephmatOutputFolder streamedFolder, plainFolder;
  std::string error;
  ASSERT_TRUE(streamedFolder.Open(streamed, false, error)) << error;
  ASSERT_TRUE(plainFolder.Open(plain, false, error)) << error;
  ASSERT_TRUE(WritePreviewScene(streamedFolder, report, names, error)) << error;
  ASSERT_TRUE(WritePreviewScene(plainFolder, tree, error)) << error;
  ASSERT_TRUE(fs::exists(streamed + "/scene.js"));
  qortest::ExpectSameFiles(streamed, plain);
}

class ZephmatPreviewSources : public qortest::GeneratedImportTest {};

TEST_P(ZephmatPreviewSources, ReportAndTreeWriteTheSamePage) {
  ASSERT_NO_FATAL_FAILURE(ImportGenerated());
  ExpectBothWaysAlike(import, archive, dir.file("pages"));
}

INSTANTIATE_TEST_SUITE_P(GeneratedArchives, ZephmatPreviewSources, ::testing::ValuesIn(qortest::GeneratedShapes()),
                         [](const ::testing::TestParamInfo<qortest::GeneratedShape>& info) { return info.param.name; });

class ZephmatSamplePreviewSources : public qortest::SampleImportTest {};

TEST_F(ZephmatSamplePreviewSources, ReportAndTreeWriteTheSamePage) {
  ASSERT_NO_FATAL_FAILURE(ImportSample());
  ExpectBothWaysAlike(import, archive, dir.file("pages"));
}

}  // namespace
