// The budget on the bytes an archive inflates: reads within it are served,
// an entry that would pass it is refused unread with a reason naming the
// budget, whichever way it is asked for, and a refused tree is remembered
// like any other failure.
#include <gtest/gtest.h>

#include <string>

#include "QORDiagnostics.h"
#include "QORLightXmlElementItf.h"
#include "QORTestArchives.h"
#include "QORTestSupport.h"
#include "detail/QORZephImportManagerImpl.h"

using qortest::ArchiveFixture;
using qortest::TextEntry;
using qortest::Way;

namespace {

// 400 KiB of XML that compresses to almost nothing, as zeros do.
qortest::Entries FiveLargeEntries() {
  qortest::Entries entries;
  for (int i = 0; i < 5; ++i)
    entries.push_back(TextEntry("e" + std::to_string(i) + ".xml", "<r>" + std::string(400 * 1024, ' ') + "</r>"));
  entries.push_back(TextEntry("empty.txt", ""));
  return entries;
}

class InflateBudget : public ArchiveFixture {
protected:
  qortest::ListeningDiagnostics _diagnostics;

  bool Buffer(QORIZephImportManager& manager, const char* name) {
    unsigned char* buffer = nullptr;
    int size = 0;
    if (manager.GetEntryBuffer(name, buffer, size) < 0) return false;
    ::operator delete(buffer);
    return true;
  }
  bool Tree(QORIZephImportManager& manager, const char* name) {
    QORLightXmlElementItf* root = nullptr;
    return manager.GetEntryRootElement(name, root) >= 0 && root;
  }
};

TEST_P(InflateBudget, EntriesPastTheBudgetAreRefusedUnreadWithAReason) {
  qortest::ScopedEnv budget("QOR_ARCHIVE_INFLATE_BUDGET_MB", "1");
  QORIZephImportManager* manager = Open(FiveLargeEntries());
  ASSERT_NE(manager, nullptr);
  // Two reads of 400 KiB fit 1 MiB; a third would pass it.
  EXPECT_TRUE(Tree(*manager, "e0.xml"));
  EXPECT_TRUE(Buffer(*manager, "e1.xml"));
  QORDiagnostics::Take();
  EXPECT_FALSE(Tree(*manager, "e2.xml"));
  EXPECT_FALSE(Buffer(*manager, "e3.xml"));
  QORBaseUnknown* image = nullptr;
  EXPECT_LT(manager->GetTextureObject("e4.xml", image), 0);
  EXPECT_EQ(image, nullptr);
  const auto reasons = QORDiagnostics::Take();
  ASSERT_EQ(reasons.size(), 3u);
  for (const QORDiagnostic& reason : reasons) {
    EXPECT_EQ(reason.rule, "entry-over-inflate-budget");
    EXPECT_NE(reason.message.find("budget of 1 MiB"), std::string::npos) << reason.message;
  }
  // Nothing more was inflated for the refused ones: an empty entry still
  // reads, and a tree kept is still answered.
  EXPECT_TRUE(Buffer(*manager, "empty.txt"));
  EXPECT_TRUE(Tree(*manager, "e0.xml"));
}

TEST_P(InflateBudget, ARefusedTreeIsRememberedAndToldAgain) {
  qortest::ScopedEnv budget("QOR_ARCHIVE_INFLATE_BUDGET_MB", "1");
  QORIZephImportManager* manager = Open(FiveLargeEntries());
  ASSERT_NE(manager, nullptr);
  for (const char* name : {"e0.xml", "e1.xml"}) ASSERT_TRUE(Buffer(*manager, name));
  EXPECT_FALSE(Tree(*manager, "e2.xml"));
  const std::string first = QORDiagnostics::Take().back().message;
  {
    // A larger budget later does not make the remembered failure go.
    qortest::ScopedEnv larger("QOR_ARCHIVE_INFLATE_BUDGET_MB", "64");
    EXPECT_FALSE(Tree(*manager, "e2.xml"));
    const auto again = QORDiagnostics::Take();
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.back().message, first);
    EXPECT_TRUE(Buffer(*manager, "e3.xml"));
  }
}

TEST_P(InflateBudget, TheDefaultBudgetServesEveryRead) {
  QORIZephImportManager* manager = Open(FiveLargeEntries());
  ASSERT_NE(manager, nullptr);
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(Buffer(*manager, ("e" + std::to_string(i) + ".xml").c_str()));
}

INSTANTIATE_TEST_SUITE_P(BothWays, InflateBudget, testing::Values(Way::Zip, Way::Memory), qortest::WayName);

}  // namespace
