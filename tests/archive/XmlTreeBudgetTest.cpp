// The XML tree budgets: an entry whose tree would pass its own budget, or
// what the archive's budget has beside the trees held, counts as
// unparseable with a reason; a tree the host lets go is kept while the
// budget has room, evicted after, and the entry parses again.
#include <gtest/gtest.h>

#include <string>

#include "QORDiagnostics.h"
#include "QORLightXmlElementItf.h"
#include "QORTestArchives.h"
#include "QORTestSupport.h"
#include "detail/QORLightXmlDocument.h"
#include "detail/QORZephImportManagerImpl.h"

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
  qortest::ListeningDiagnostics _diagnostics;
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

// The trees are asked for the way a host and the library ask: each
// between a mark and the letting go of what was held since.
bool AskedFor(QORIZephImportManager& manager, const char* name) {
  const size_t mark = manager.GetHoldMark();
  const bool parsed = Parses(manager, name);
  manager.LetGoSince(mark);
  return parsed;
}

TEST_P(XmlTreeBudget, LetGoTreesAreEvictedWithinTheBudgetAndParsedAgainWhenAskedFor) {
  qortest::ScopedEnv archiveBudget("QOR_XML_ARCHIVE_BUDGET_MB", "16");
  // Each about 9 MiB of tree: the budget has room for one at a time.
  QORIZephImportManager* manager = Open({TextEntry("a.xml", ManyElements(60000)),
                                         TextEntry("b.xml", ManyElements(60000)),
                                         TextEntry("c.xml", ManyElements(60000))});
  ASSERT_NE(manager, nullptr);
  for (const char* name : {"a.xml", "b.xml", "c.xml", "a.xml"}) {
    EXPECT_TRUE(AskedFor(*manager, name)) << name;
    EXPECT_LE(QORZephGetTreeBytes(manager), size_t{16} << 20) << name;
  }
  EXPECT_EQ(QORZephGetParseCount(manager), 4);
  EXPECT_TRUE(AskedFor(*manager, "a.xml"));  // still kept
  EXPECT_EQ(QORZephGetParseCount(manager), 4);
}

TEST_P(XmlTreeBudget, AHeldTreeStaysWholeAndTheRefusalNamesTheBudgetAndWhatHoldsIt) {
  qortest::ScopedEnv archiveBudget("QOR_XML_ARCHIVE_BUDGET_MB", "16");
  QORIZephImportManager* manager = Open({TextEntry("held.xml", ManyElements(60000)),
                                         TextEntry("small.xml", ManyElements(1000)),
                                         TextEntry("other.xml", ManyElements(60000))});
  ASSERT_NE(manager, nullptr);
  QORLightXmlElementItf* held = nullptr;
  ASSERT_GE(manager->GetEntryRootElement("held.xml", held), 0);
  EXPECT_TRUE(AskedFor(*manager, "small.xml"));
  QORDiagnostics::Take();
  EXPECT_FALSE(AskedFor(*manager, "other.xml"));
  const auto reasons = QORDiagnostics::Take();
  ASSERT_FALSE(reasons.empty());
  EXPECT_EQ(reasons.back().rule, "entry-over-budget");
  EXPECT_NE(reasons.back().message.find("archive's budget of 16 MiB"), std::string::npos) << reasons.back().message;
  EXPECT_NE(reasons.back().message.find("'held.xml'"), std::string::npos) << reasons.back().message;

  // The held tree was not evicted for the small one or the refused one:
  // every element of it is still there.
  int children = 0;
  for (QORChildPosition position = held->GetFirstChildPosition(); position;) {
    const QORLightXmlElementItf* child = held->GetNextChild(position);
    children += child && child->GetTagName().ToUTF8() == "a" ? 1 : 0;
  }
  EXPECT_EQ(children, 60000);

  // The refusal is remembered like any failure: told again, not parsed
  // again, though the tree that held the budget is let go now.
  manager->LetGoSince(0);
  const int parses = QORZephGetParseCount(manager);
  EXPECT_FALSE(AskedFor(*manager, "other.xml"));
  EXPECT_EQ(QORDiagnostics::Take().back().rule, "entry-over-budget");
  EXPECT_EQ(QORZephGetParseCount(manager), parses);
}

TEST_P(XmlTreeBudget, ARememberedFailureOutlivesTheEvictions) {
  qortest::ScopedEnv archiveBudget("QOR_XML_ARCHIVE_BUDGET_MB", "16");
  QORIZephImportManager* manager = Open({TextEntry("bad.xml", "<a><b></a>"), TextEntry("a.xml", ManyElements(60000)),
                                         TextEntry("b.xml", ManyElements(60000))});
  ASSERT_NE(manager, nullptr);
  QORDiagnostics::Take();
  EXPECT_FALSE(AskedFor(*manager, "bad.xml"));
  const auto first = QORDiagnostics::Take();
  ASSERT_FALSE(first.empty());
  EXPECT_TRUE(AskedFor(*manager, "a.xml"));
  EXPECT_TRUE(AskedFor(*manager, "b.xml"));  // evicts a.xml
  QORDiagnostics::Take();
  EXPECT_FALSE(AskedFor(*manager, "bad.xml"));
  const auto again = QORDiagnostics::Take();
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(again.back().rule, first.back().rule);
  EXPECT_EQ(again.back().message, first.back().message);
  EXPECT_EQ(QORZephGetParseCount(manager), 3);
}

// Which tree goes first when room is needed, by how often each was asked
// for since it was parsed.
TEST_P(XmlTreeBudget, TreesAskedForTwiceAreEvictedBeforeTheOthers) {
  qortest::ScopedEnv archiveBudget("QOR_XML_ARCHIVE_BUDGET_MB", "16");
  // About 3.6 MiB of tree each, and 9 MiB for the one that needs room.
  QORIZephImportManager* manager = Open({TextEntry("often.xml", ManyElements(25000)),
                                         TextEntry("once.xml", ManyElements(25000)),
                                         TextEntry("twice.xml", ManyElements(25000)),
                                         TextEntry("large.xml", ManyElements(60000))});
  ASSERT_NE(manager, nullptr);
  for (const char* name : {"often.xml", "often.xml", "often.xml", "once.xml", "twice.xml", "twice.xml"})
    ASSERT_TRUE(AskedFor(*manager, name)) << name;
  ASSERT_TRUE(AskedFor(*manager, "large.xml"));
  const int parses = QORZephGetParseCount(manager);
  EXPECT_TRUE(AskedFor(*manager, "often.xml"));
  EXPECT_TRUE(AskedFor(*manager, "once.xml"));
  EXPECT_EQ(QORZephGetParseCount(manager), parses);  // both kept
  EXPECT_TRUE(AskedFor(*manager, "twice.xml"));
  EXPECT_EQ(QORZephGetParseCount(manager), parses + 1);  // evicted for large.xml
}

// An element at the deepest level allowed, with a child one level deeper
// and a long text after it: under a budget that its text's charge passes
// the entry is refused for its budget, as an element is charged before its
// children's depth is told; under a larger one it is refused for its depth.
TEST_P(XmlTreeBudget, AnElementPastTheBudgetIsRefusedForItBeforeItsDepth) {
  std::string text;
  for (int i = 1; i < QORLightXmlDocument::MaxDepth; ++i) text += "<a>";
  // The text alone is charged 2 MiB.
  text += "<a><b/>" + std::string(512 * 1024, 't') + "</a>";
  for (int i = 1; i < QORLightXmlDocument::MaxDepth; ++i) text += "</a>";
  struct Case {
    const char* budget;
    const char* rule;
    const char* said;
  };
  for (const Case& c : {Case{"2", "entry-over-budget", "budget of 2 MiB"},
                        Case{"64", "entry-not-well-formed", "elements nested deeper than 512"}}) {
    SCOPED_TRACE(c.budget);
    qortest::ScopedEnv entryBudget("QOR_XML_ENTRY_BUDGET_MB", c.budget);
    QORIZephImportManager* manager = Open({TextEntry("deep.xml", text)});
    ASSERT_NE(manager, nullptr);
    QORDiagnostics::Take();
    EXPECT_FALSE(Parses(*manager, "deep.xml"));
    const auto reasons = QORDiagnostics::Take();
    ASSERT_FALSE(reasons.empty());
    EXPECT_EQ(reasons.back().rule, c.rule);
    EXPECT_NE((reasons.back().message + " " + reasons.back().cause).find(c.said), std::string::npos)
        << reasons.back().message << ": " << reasons.back().cause;
  }
}

INSTANTIATE_TEST_SUITE_P(BothWays, XmlTreeBudget, testing::Values(Way::Zip, Way::Memory), qortest::WayName);

}  // namespace
