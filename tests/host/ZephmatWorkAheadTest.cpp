// zephmat's import with the platform's work ahead (as zephmat runs it)
// against the same import without: the same report, the same pixels in
// every material's texture and the same extracted files.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "QORGraphicMaterial.h"
#include "QORListPtrQORBaseUnknown.h"
#include "QORTestHostEnvironment.h"
#include "QORTestSupport.h"
#include "QORTexturePixelImage.h"
#include "QORWorkAhead.h"
#include "ZephmatGeneratedArchive.h"
#include "ZephmatImportOutcome.h"
#include "ZephmatInProcess.h"
#include "ZephmatReport.h"

namespace {

struct Imported {
  std::string report;                        // the JSON report, its extraction folder named "OUT"
  std::vector<std::string> textures;         // per cached material: size, format and pixels
  std::map<std::string, qortest::Bytes> files;  // extracted, by name
};

class ZephmatWorkAhead : protected qortest::HostEnvironment,
                         public ::testing::TestWithParam<qortest::GeneratedShape> {
protected:
  // One import of the archive, its files extracted to a folder of its own.
  Imported Import(const std::string& archive, const std::string& folder, bool ahead) {
    Imported imported;
    const std::string out = dir.file(folder);
    std::filesystem::create_directory(out);
    // The variable is set before the scope opens and restored after it
    // ends, as the work ahead asks.
    qortest::ScopedEnv temp("QORTemp", out.c_str());
    {
      qortest::InProcessImport import;
      std::optional<QORWorkAhead::Scope> scope;
      if (ahead) scope.emplace();
      std::string error;
      EXPECT_TRUE(import.Run(archive, error)) << error;
      ZephmatReport report({archive, &import.result, import.plugin.CacheKeys(), import.plugin.CacheMaterials(),
                            ZephmatReportInput::Texts});
      std::ostringstream json;
      report.WriteJson(json);
      imported.report = qortest::Replaced(json.str(), out, "OUT");
      if (const QORListPtrQORBaseUnknown* materials = import.plugin.CacheMaterials())
        for (int i = 1; i <= materials->Size(); ++i) imported.textures.push_back(qortest::TextureOf((*materials)[i]));
      import.Flush();
    }
    for (const auto& file : std::filesystem::directory_iterator(out))
      imported.files[file.path().filename().string()] = qortest::ReadFile(file.path().string());
    return imported;
  }
};

TEST_P(ZephmatWorkAhead, ImportsWhatThePlainImportImports) {
  {
    QORWorkAhead::Scope probe;
    if (!QORWorkAhead::IsAllowed()) GTEST_SKIP() << "a single processor: nothing is done ahead";
  }
  const std::string archive = qortest::WriteZip(dir.file("generated.zeph"), qortest::GeneratedArchive(GetParam()));
  const Imported plain = Import(archive, "plain", false);
  // How much the worker gets done first depends on the machine; whatever
  // it is, nothing may differ.
  const Imported ahead = Import(archive, "ahead", true);
  EXPECT_EQ(ahead.report, plain.report);
  EXPECT_EQ(ahead.textures, plain.textures);
  EXPECT_EQ(ahead.files, plain.files);
}

INSTANTIATE_TEST_SUITE_P(GeneratedArchives, ZephmatWorkAhead, ::testing::ValuesIn(qortest::GeneratedShapes()),
                         [](const ::testing::TestParamInfo<qortest::GeneratedShape>& info) { return info.param.name; });

}  // namespace
