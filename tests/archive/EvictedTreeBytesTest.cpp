// Trees evicted before the request they await parse again from the bytes
// kept from their first parse, against a manager that keeps none and reads
// such entries again: the same result, the same tree, the same diagnostics
// and the same parse count for every request of a long script, with more
// trees than the archive's budget holds, a damaged entry, one that is no
// XML, one that is not well-formed, and an inflate budget that runs out
// part way. The keeping manager reads fewer entries, and a large entry
// parsed first does not take the room that the small ones after it need.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QORDiagnostics.h"
#include "QORLightXmlElementItf.h"
#include "QORTestArchives.h"
#include "QORTestSupport.h"
#include "detail/QORZephImportManagerImpl.h"

namespace {

using qortest::TempDir;
using qortest::TextEntry;

// About 0.65 MiB of tree from some 50 KB of XML (bytes small enough to be
// kept), each element's attribute and text telling the entries apart.
std::string Tree(int seed) {
  std::string text = "<r id=\"" + std::to_string(seed) + "\">";
  for (int i = 0; i < 2500; ++i)
    text += "<a n=\"" + std::to_string(seed * 7919 + i) + "\">" + std::to_string(i % 97) + "</a>";
  return text + "</r>";
}

constexpr int kTrees = 8;

std::vector<std::string> Names() {
  std::vector<std::string> names = {"damaged.xml", "binary.png", "broken.xml", "missing.xml"};
  for (int i = 0; i < kTrees; ++i) names.push_back("t" + std::to_string(i) + ".xml");
  return names;
}

// Stored, so that the damaged entry's bytes can be found in the file.
std::string WriteArchive(const TempDir& dir) {
  qortest::Entries entries = {TextEntry("damaged.xml", "<d>DAMAGED-" + Tree(99) + "</d>"),
                              TextEntry("binary.png", std::string("\x89PNG\r\n\x1a\n", 8) + Tree(98)),
                              TextEntry("broken.xml", "<a><b></a>")};
  for (int i = 0; i < kTrees; ++i) entries.push_back(TextEntry("t" + std::to_string(i) + ".xml", Tree(i)));
  const std::string path = qortest::WriteZip(dir.file("trees.zip"), entries, /*store=*/true);
  EXPECT_TRUE(qortest::FlipBitAfter(path, "DAMAGED-", 3));
  return path;
}

// The tree as text: tags, attributes and texts in document order.
void Dump(const QORLightXmlElementItf& element, std::string& text) {
  text += "<" + element.GetTagName().ToUTF8() + " n=" + element.GetAttributeValue("n").ToUTF8() +
          " id=" + element.GetAttributeValue("id").ToUTF8() + ">" + element.GetTextValue().ToUTF8();
  for (QORChildPosition position = element.GetFirstChildPosition(); position;)
    if (const QORLightXmlElementItf* child = element.GetNextChild(position)) Dump(*child, text);
  text += "</>";
}

struct Answer {
  HRESULT result;
  std::string tree;
  std::vector<std::string> reasons;  // rule, subject, message and cause of each
  int parses;
  bool operator==(const Answer&) const = default;
};

// A request as the host and the library make it: the tree held, then let
// go, or (one in five) released as the walk releases a walked entry; a
// held tree stays held over the next requests one time in four, until the
// script lets go of everything.
Answer Ask(QORIZephImportManager& manager, const std::string& name, unsigned draw) {
  const size_t mark = manager.GetHoldMark();
  QORLightXmlElementItf* root = nullptr;
  Answer answer{manager.GetEntryRootElement(name.c_str(), root), {}, {}, 0};
  if (root) Dump(*root, answer.tree);
  for (const QORDiagnostic& reason : QORDiagnostics::Take())
    answer.reasons.push_back(reason.rule + "|" + reason.subject + "|" + reason.message + "|" + reason.cause);
  if (draw % 5 == 0)
    manager.ReleaseEntryRootElement(name.c_str());
  else if (draw % 4 != 0)
    manager.LetGoSince(mark);
  answer.parses = QORZephGetParseCount(&manager);
  return answer;
}

struct ScriptCase {
  const char* name;
  const char* inflateBudgetMiB;
  bool fewerReads;  // whether the keeping manager must read less
};

void PrintTo(const ScriptCase& c, std::ostream* out) { *out << c.name; }

class EvictedTreeBytes : public testing::TestWithParam<ScriptCase> {
protected:
  qortest::ListeningDiagnostics _diagnostics;
  TempDir _dir;
};

TEST_P(EvictedTreeBytes, AnswersWhatReadingTheEvictedEntriesAgainAnswers) {
  // Room for about three of the trees at once.
  qortest::ScopedEnv treeBudget("QOR_XML_ARCHIVE_BUDGET_MB", "2");
  qortest::ScopedEnv inflateBudget("QOR_ARCHIVE_INFLATE_BUDGET_MB", GetParam().inflateBudgetMiB);
  const std::string path = WriteArchive(_dir);
  QORIZephImportManager* keeping = qortest::OpenZipManager(path);
  QORIZephImportManager* plain = qortest::OpenZipManager(path);
  ASSERT_TRUE(keeping && plain);
  ASSERT_EQ(QORZephSetBytesForParse(plain, 0), S_OK);

  const std::vector<std::string> names = Names();
  unsigned state = 11;
  int trees = 0;
  for (int step = 0; step < 400; ++step) {
    state = state * 1103515245u + 12345u;
    const std::string& name = names[(state >> 8) % names.size()];
    const Answer expected = Ask(*plain, name, state >> 20);
    const Answer got = Ask(*keeping, name, state >> 20);
    ASSERT_EQ(got, expected) << "step " << step << ", " << name;
    trees += got.tree.empty() ? 0 : 1;
    if (step % 7 == 6) {  // what was held goes, as at the end of a walked entry
      plain->LetGoSince(0);
      keeping->LetGoSince(0);
    }
  }
  EXPECT_GT(trees, 0);
  if (GetParam().fewerReads) {
    EXPECT_LT(QORZephGetReadCount(keeping), QORZephGetReadCount(plain));
  }
  keeping->Release();
  plain->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, EvictedTreeBytes,
    testing::Values(ScriptCase{"MoreTreesThanTheBudgetHolds", "1024", true},
                    ScriptCase{"InflateBudgetRunsOut", "2", false}),
    [](const testing::TestParamInfo<ScriptCase>& info) { return std::string(info.param.name); });

// The walk parses a large entry and then many small ones, more trees than
// the budget holds; the materials then ask for every small one again.
// Room for the small ones' bytes alone: a large entry's bytes would take
// most of it, and the evicted small ones would be read again.
TEST(EvictedTreeBytesRoom, LargeEntryLeavesTheRoomToTheSmallOnes) {
  qortest::ListeningDiagnostics diagnostics;
  qortest::ScopedEnv treeBudget("QOR_XML_ARCHIVE_BUDGET_MB", "1");
  TempDir dir;
  constexpr int kSmall = 150;
  qortest::Entries entries = {TextEntry("large.xml", "<large>" + std::string(70000, 'x') + "</large>")};
  std::vector<std::string> small;
  size_t smallBytes = 0;
  for (int i = 0; i < kSmall; ++i) {
    std::string text = "<s id=\"" + std::to_string(i) + "\">";
    for (int k = 0; k < 40; ++k) text += "<a n=\"" + std::to_string(i * 100 + k) + "\"/>";
    text += "</s>";
    smallBytes += text.size();
    small.push_back("s" + std::to_string(i) + ".xml");
    entries.push_back(TextEntry(small.back(), text));
  }
  const std::string path = qortest::WriteZip(dir.file("large-first.zip"), entries);
  QORIZephImportManager* keeping = qortest::OpenZipManager(path);
  QORIZephImportManager* plain = qortest::OpenZipManager(path);
  ASSERT_TRUE(keeping && plain);
  ASSERT_EQ(QORZephSetBytesForParse(keeping, smallBytes + 4096), S_OK);
  ASSERT_EQ(QORZephSetBytesForParse(plain, 0), S_OK);

  auto ask = [](QORIZephImportManager& manager, const std::string& name) {
    const size_t mark = manager.GetHoldMark();
    QORLightXmlElementItf* root = nullptr;
    std::string tree;
    const HRESULT result = manager.GetEntryRootElement(name.c_str(), root);
    if (root) Dump(*root, tree);
    manager.LetGoSince(mark);
    return std::make_pair(result, tree);
  };
  for (QORIZephImportManager* manager : {keeping, plain}) {
    ASSERT_EQ(ask(*manager, "large.xml").first, S_OK);
    for (const std::string& name : small) ASSERT_EQ(ask(*manager, name).first, S_OK) << name;
  }
  for (const std::string& name : small) ASSERT_EQ(ask(*keeping, name), ask(*plain, name)) << name;
  EXPECT_GT(QORZephGetReadCount(plain), 1 + kSmall) << "the script must evict small trees";
  EXPECT_EQ(QORZephGetReadCount(keeping), 1 + kSmall) << "every small entry read once";
  // The large one, evicted too, is read again.
  EXPECT_EQ(ask(*keeping, "large.xml"), ask(*plain, "large.xml"));
  EXPECT_TRUE(QORDiagnostics::Take().empty());
  keeping->Release();
  plain->Release();
}

}  // namespace
