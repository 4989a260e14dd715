// zephmat preview in headless Chromium with software WebGL and no network:
// the grid's first screen shows each sphere in its material's colour,
// textures are not flat, labels keep clear of each other, search, filters
// and selection work, nothing logs an error and the failing elements are
// listed; at the sample, at every material kind, at every kind with an
// entry that cannot be read (the page is written and lists it, and the
// run exits 1), and at 2,000 materials of 20,000 elements.
#include <gtest/gtest.h>

#include <cstdlib>

#include "QORTestHostEnvironment.h"
#include "QORTestSupport.h"
#include "ZephmatArchives.h"

namespace {

enum class Archive { Sample, Mixed, MixedWithUnusableEntry, Generated };

struct PreviewCase {
  std::string name;
  Archive archive;
};

void PrintTo(const PreviewCase& c, std::ostream* out) { *out << c.name; }

class PreviewTest : public ::testing::TestWithParam<PreviewCase>, protected qortest::HostEnvironment {};

TEST_P(PreviewTest, PageShowsTheMaterials) {
  std::string archive;
  switch (GetParam().archive) {
    case Archive::Sample: archive = QOR_SAMPLE_ARCHIVE; break;
    case Archive::Mixed: archive = qortest::WriteZip(dir.file("mixed.zeph"), qortest::MixedArchive()); break;
    case Archive::MixedWithUnusableEntry: {
      std::vector<QORZephArchive::Entry> entries = qortest::MixedArchive();
      entries.push_back(qortest::TextEntry("Broken.xml", "<a><b></a>"));
      archive = qortest::WriteZip(dir.file("unusable.zeph"), entries);
      break;
    }
    case Archive::Generated:
      // The benchmarks' shape at 2,000 materials, with small textures.
      archive = dir.file("generated.zeph");
      ASSERT_EQ(qortest::RunProgram(GENERATE_ARCHIVE_FILE, {archive, "--materials", "2000", "--textures", "200",
                                                            "--texture-size", "32", "--ids", "20000", "--id-entries",
                                                            "200", "--connections", "200"})
                    .exitCode,
                0);
      break;
  }
  const std::string page = dir.file("page");
  const qortest::Run run = qortest::Zephmat({"preview", archive, "--out", page});
  ASSERT_EQ(run.exitCode, GetParam().archive == Archive::MixedWithUnusableEntry ? 1 : 0) << run.out;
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
  if (GetParam().archive == Archive::MixedWithUnusableEntry)
    EXPECT_NE(browser.out.find("ok: 1 unusable entries listed"), std::string::npos) << browser.out;
}

INSTANTIATE_TEST_SUITE_P(Archives, PreviewTest,
                         ::testing::Values(PreviewCase{"Sample", Archive::Sample}, PreviewCase{"Mixed", Archive::Mixed},
                                           PreviewCase{"MixedWithUnusableEntry", Archive::MixedWithUnusableEntry},
                                           PreviewCase{"Generated2000", Archive::Generated}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
