// The XML tree budgets: an entry whose tree would pass its own budget, or
// what the archive's budget has left, counts as unparseable with a reason;
// a tree the host lets go gives its share back, and the entry parses again.
#include <gtest/gtest.h>

#include <string>

#include "QORDiagnostics.h"
#include "QORLightXmlElementItf.h"
#include "QORTestArchives.h"
#include "QORTestSupport.h"

using qortest::ArchiveFixture;
using qortest::TextEntry;
using qortest::Way;

namespace {

// count empty elements under one root: about 150 bytes of tree each.
std::string ManyElements(int count) {
  std::string text = "<r>";
  for (int i = 0; i < count; ++i) text += "<a/>";
  return text + "</r>";
}

bool Parses(QORIZephImportManager& manager, const char* name) {
  QORLightXmlElementItf* root = nullptr;
  return manager.GetEntryRootElement(name, root) >= 0 && root;
}

class XmlTreeBudget : public ArchiveFixture {
protected:
  void SetUp() override { QORDiagnostics::SetEnabled(true); }
  void TearDown() override {
    QORDiagnostics::Take();
    QORDiagnostics::SetEnabled(false);
    ArchiveFixture::TearDown();
  }
};

TEST_P(XmlTreeBudget, AnEntryPastItsBudgetIsUnparseableWithAReason) {
  qortest::ScopedEnv entryBudget("QOR_XML_ENTRY_BUDGET_MB", "4");
  // 100,000 elements: some 15 MiB of tree from 400 KB of XML.
  QORIZephImportManager* manager = Open({TextEntry("big.xml", ManyElements(100000)), TextEntry("small.xml", "<s/>")});
  ASSERT_NE(manager, nullptr);
  QORDiagnostics::Take();
  EXPECT_FALSE(Parses(*manager, "big.xml"));
  const auto reasons = QORDiagnostics::Take();
  ASSERT_FALSE(reasons.empty());
  EXPECT_EQ(reasons.back().rule, "entry-over-budget");
  EXPECT_NE(reasons.back().message.find("budget of 4 MiB"), std::string::npos) << reasons.back().message;
  EXPECT_TRUE(Parses(*manager, "small.xml"));
}

TEST_P(XmlTreeBudget, WithinTheBudgetTheEntryParses) {
  qortest::ScopedEnv entryBudget("QOR_XML_ENTRY_BUDGET_MB", "64");
  QORIZephImportManager* manager = Open({TextEntry("big.xml", ManyElements(100000))});
  ASSERT_NE(manager, nullptr);
  EXPECT_TRUE(Parses(*manager, "big.xml"));
}

TEST_P(XmlTreeBudget, TheArchiveBudgetCountsTheKeptTreesAndALetGoTreeGivesItsShareBack) {
  qortest::ScopedEnv entryBudget("QOR_XML_ENTRY_BUDGET_MB", "16");
  qortest::ScopedEnv archiveBudget("QOR_XML_ARCHIVE_BUDGET_MB", "16");
  // Each about 9 MiB of tree: one fits the archive's budget, two do not.
  QORIZephImportManager* manager =
      Open({TextEntry("one.xml", ManyElements(60000)), TextEntry("two.xml", ManyElements(60000))});
  ASSERT_NE(manager, nullptr);
  ASSERT_TRUE(Parses(*manager, "one.xml"));
  EXPECT_FALSE(Parses(*manager, "two.xml"));

  EXPECT_EQ(manager->ReleaseEntryRootElement("one.xml"), S_OK);
  EXPECT_EQ(manager->ReleaseEntryRootElement("two.xml"), S_OK);  // forgets its failure
  EXPECT_TRUE(Parses(*manager, "two.xml"));
  EXPECT_FALSE(Parses(*manager, "one.xml"));
}

TEST_P(XmlTreeBudget, ALetGoTreeIsParsedAgainOnRequest) {
  QORIZephImportManager* manager = Open({TextEntry("e.xml", "<root><child/></root>")});
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->ReleaseEntryRootElement("e.xml"), S_FALSE);  // nothing kept yet
  ASSERT_TRUE(Parses(*manager, "e.xml"));
  EXPECT_EQ(manager->ReleaseEntryRootElement("e.xml"), S_OK);
  QORLightXmlElementItf* root = nullptr;
  ASSERT_GE(manager->GetEntryRootElement("e.xml", root), 0);
  EXPECT_EQ(root->GetTagName().ToUTF8(), "root");
  EXPECT_EQ(manager->ReleaseEntryRootElement("missing.xml"), E_FAIL);
}

INSTANTIATE_TEST_SUITE_P(BothWays, XmlTreeBudget, testing::Values(Way::Zip, Way::Memory), qortest::WayName);

}  // namespace
