// zephmat preview in headless Chromium with software WebGL: the page shows
// every sphere in its material's colour, textures are not flat, nothing
// logs an error and the failing elements are listed.
#include <gtest/gtest.h>

#include <cstdlib>

#include "QORTestHostEnvironment.h"
#include "QORTestSupport.h"
#include "ZephmatArchives.h"

namespace {

struct PreviewCase {
  std::string name;
  bool sample;  // the sample archive, else the mixed generated one
};

void PrintTo(const PreviewCase& c, std::ostream* out) { *out << c.name; }

class PreviewTest : public ::testing::TestWithParam<PreviewCase>, protected qortest::HostEnvironment {};

TEST_P(PreviewTest, PageShowsTheMaterials) {
  const std::string archive = GetParam().sample ? std::string(QOR_SAMPLE_ARCHIVE)
                                                : qortest::WriteZip(dir.file("mixed.zeph"), qortest::MixedArchive());
  const std::string page = dir.file("page");
  const qortest::Run run = qortest::Zephmat({"preview", archive, "--out", page});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  for (const char* file : {"index.html", "preview.js", "scene.js", "scene.glb"})
    EXPECT_TRUE(qortest::FileExists(page + "/" + file)) << file;

  // QOR_TEST_SCREENSHOTS=DIR keeps a screenshot of each page there.
  std::string screenshot;
  if (const char* folder = std::getenv("QOR_TEST_SCREENSHOTS"); folder && *folder)
    screenshot = " " + qortest::Quote(std::string(folder) + "/" + GetParam().name + ".png");
  const qortest::Run browser = qortest::Shell(qortest::Quote(NODE_EXECUTABLE) + " " +
                                                    qortest::Quote(WEB_DIR "/test-preview.mjs") + " " +
                                                    qortest::Quote(page) + screenshot,
                                                dir.file("browser.err"));
  EXPECT_EQ(browser.exitCode, 0) << browser.out;
  EXPECT_NE(browser.out.find("ok: no page errors"), std::string::npos) << browser.out;
}

INSTANTIATE_TEST_SUITE_P(Archives, PreviewTest,
                         ::testing::Values(PreviewCase{"Sample", true}, PreviewCase{"Mixed", false}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
