// The built-in environment map's name, resolved once per import instead of
// looked at again for every basic material: the reports of generated
// archives and of the sample are the same byte for byte with and without
// it.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "QORTestHostEnvironment.h"
#include "QORTestSupport.h"
#include "ZephmatGeneratedArchive.h"
#include "ZephmatInProcess.h"
#include "ZephmatReport.h"
#include "detail/QORImageResolution.h"

namespace {

// The report of one in-process import of archive, extracting into
// extractDir, with bare names settled or looked at each time.
std::string Report(const std::string& archive, const std::string& extractDir, bool settle) {
  QORSetSettledImageNames(settle);
  qortest::ScopedEnv temp("QORTemp", extractDir.c_str());
  qortest::InProcessImport import;
  std::string error;
  EXPECT_TRUE(import.Run(archive, error)) << error;
  ZephmatReport report({archive, &import.result, import.plugin.CacheKeys(), import.plugin.CacheMaterials(),
                        ZephmatReportInput::Texts});
  report.SetFreedByFlush(import.Flush());
  std::ostringstream text;
  report.WriteJson(text);
  QORSetSettledImageNames(true);
  return text.str();
}

class SettledNames : public ::testing::TestWithParam<qortest::GeneratedShape>, protected qortest::HostEnvironment {};

TEST_P(SettledNames, ReportIsTheSameWithAndWithout) {
  const std::string archive = qortest::WriteZip(dir.file("generated.zeph"), qortest::GeneratedArchive(GetParam()));
  const std::string extractDir = dir.file("out");
  std::filesystem::create_directory(extractDir);
  const std::string plain = Report(archive, extractDir, false);
  EXPECT_EQ(Report(archive, extractDir, true), plain);
}

INSTANTIATE_TEST_SUITE_P(GeneratedArchives, SettledNames, ::testing::ValuesIn(qortest::GeneratedShapes()),
                         [](const ::testing::TestParamInfo<qortest::GeneratedShape>& info) { return info.param.name; });

class SettledSampleNames : public ::testing::Test, protected qortest::HostEnvironment {};

TEST_F(SettledSampleNames, ReportIsTheSameWithAndWithout) {
  const std::string extractDir = dir.file("out");
  std::filesystem::create_directory(extractDir);
  const std::string plain = Report(QOR_SAMPLE_ARCHIVE, extractDir, false);
  EXPECT_EQ(Report(QOR_SAMPLE_ARCHIVE, extractDir, true), plain);
}

}  // namespace
