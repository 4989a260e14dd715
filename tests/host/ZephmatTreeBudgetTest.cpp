// zephmat's import under an XML tree budget far below what the archive's
// trees take together, against the same import with a budget that holds
// every tree: the manager lets trees go and parses them again as they are
// asked for, and the report, the trace, every material's texture and the
// extracted files come out the same. With the default budget every entry
// is read and parsed once.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "QORGraphicMaterial.h"
#include "QORListPtrQORBaseUnknown.h"
#include "QORTestHostEnvironment.h"
#include "QORTestSupport.h"
#include "QORTestTrace.h"
#include "QORTexturePixelImage.h"
#include "ZephmatGeneratedArchive.h"
#include "ZephmatImportOutcome.h"
#include "ZephmatInProcess.h"
#include "ZephmatReport.h"
#include "detail/QORZephImportManagerImpl.h"

namespace {

struct Imported {
  std::string report;  // the JSON report, its extraction folder named "OUT"
  std::string table;
  std::string trace;
  std::vector<std::string> textures;            // per cached material: size, format and pixels
  std::map<std::string, qortest::Bytes> files;  // extracted, by name
  int parses = 0;
};

// Large enough that its trees pass a budget of 1 MiB several times over,
// with a reference list that fits it.
qortest::GeneratedShape ManyMaterials() {
  return {.name = "ManyMaterials", .materials = 400, .ids = 2000, .products = 15, .connections = 30, .damaged = true};
}

// Where two long texts first differ, with a little of each from there (a
// full diff of such texts takes more than a test should).
std::string FirstDifference(const std::string& a, const std::string& b) {
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  if (at == a.size() && at == b.size()) return "the same";
  const size_t from = at > 80 ? at - 80 : 0;
  return "at byte " + std::to_string(at) + ":\n" + qortest::Printable(a.substr(from, 240)) + "\nagainst\n" +
         qortest::Printable(b.substr(from, 240));
}

std::vector<qortest::GeneratedShape> Shapes() {
  std::vector<qortest::GeneratedShape> shapes;
  for (const qortest::GeneratedShape& shape : qortest::GeneratedShapes())
    if (shape.name == "OneOfEachKind" || shape.name == "ManyRepeats" || shape.name == "OddNames" ||
        shape.name == "DamagedEntry")
      shapes.push_back(shape);
  shapes.push_back(ManyMaterials());
  return shapes;
}

class ZephmatTreeBudget : protected qortest::HostEnvironment,
                          public ::testing::TestWithParam<qortest::GeneratedShape> {
protected:
  // One import of the archive with that archive budget (none: the
  // default), its files extracted to a folder of its own.
  Imported Import(const std::string& archive, const std::string& folder, const char* archiveBudgetMiB) {
    Imported imported;
    const std::string out = dir.file(folder);
    std::filesystem::create_directory(out);
    qortest::ScopedEnv temp("QORTemp", out.c_str());
    qortest::ScopedEnv budget("QOR_XML_ARCHIVE_BUDGET_MB", archiveBudgetMiB);
    {
      qortest::InProcessImport import;
      qortest::TraceCapture trace;
      std::string error;
      EXPECT_TRUE(import.Run(archive, error)) << error;
      imported.trace = trace.Text();
      imported.parses = QORZephGetParseCount(import.manager.get());
      ZephmatReport report({archive, &import.result, import.plugin.CacheKeys(), import.plugin.CacheMaterials(),
                            ZephmatReportInput::Texts});
      std::ostringstream json, table;
      report.WriteJson(json);
      report.PrintTable(table);
      imported.report = qortest::Replaced(json.str(), out, "OUT");
      imported.table = qortest::Replaced(table.str(), out, "OUT");
      if (const QORListPtrQORBaseUnknown* materials = import.plugin.CacheMaterials())
        for (int i = 1; i <= materials->Size(); ++i) imported.textures.push_back(qortest::TextureOf((*materials)[i]));
      import.Flush();
    }
    for (const auto& file : std::filesystem::directory_iterator(out))
      imported.files[file.path().filename().string()] = qortest::ReadFile(file.path().string());
    return imported;
  }
};

TEST_P(ZephmatTreeBudget, ASmallBudgetImportsWhatABudgetForEveryTreeImports) {
  const auto entries = qortest::GeneratedArchive(GetParam());
  const std::string archive = qortest::WriteZip(dir.file("generated.zeph"), entries);
  const Imported everyTree = Import(archive, "every", "8192");
  const Imported small = Import(archive, "small", "1");
  EXPECT_TRUE(small.report == everyTree.report) << FirstDifference(small.report, everyTree.report);
  EXPECT_TRUE(small.table == everyTree.table) << FirstDifference(small.table, everyTree.table);
  EXPECT_TRUE(small.trace == everyTree.trace) << FirstDifference(small.trace, everyTree.trace);
  EXPECT_EQ(small.textures, everyTree.textures);
  EXPECT_EQ(small.files, everyTree.files);
  // Held to the end, every entry is parsed once, when the walk or the
  // library first asks for it; under the small budget some are parsed
  // again.
  EXPECT_EQ(everyTree.parses, static_cast<int>(entries.size()));
  if (GetParam().name == "ManyMaterials") {
    EXPECT_GT(small.parses, everyTree.parses);
  }
}

TEST_P(ZephmatTreeBudget, TheDefaultBudgetParsesEveryEntryOnce) {
  const auto entries = qortest::GeneratedArchive(GetParam());
  const std::string archive = qortest::WriteZip(dir.file("generated.zeph"), entries);
  EXPECT_EQ(Import(archive, "default", "").parses, static_cast<int>(entries.size()));
}

INSTANTIATE_TEST_SUITE_P(GeneratedArchives, ZephmatTreeBudget, ::testing::ValuesIn(Shapes()),
                         [](const ::testing::TestParamInfo<qortest::GeneratedShape>& info) { return info.param.name; });

}  // namespace
