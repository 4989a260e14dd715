// Reading ahead against reading on request: over the same zip file, a
// manager that reads and parses ahead on threads of its own gives, request
// for request, what a plain manager gives: the same trees, results,
// diagnostics and parse counts, whatever the order of the requests, with
// trees let go, damaged and oversized entries, budgets that bind and a size
// bound changed on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "QORDiagnostics.h"
#include "QORLightXmlElementItf.h"
#include "QORTestSupport.h"
#include "QORZephArchive.h"
#include "detail/QORZephImportManagerImpl.h"

using namespace qortest;

namespace {

// The tree as text: tags, attributes read by the names the entries use,
// texts, in document order.
void Describe(const QORLightXmlElementItf& element, std::string& out) {
  out += "<" + element.GetTagName().ToUTF8();
  for (const char* name : {"id", "name", "value"}) {
    const QORUnicodeString& value = element.GetAttributeValue(QORUnicodeString(name));
    if (!value.IsEmpty()) out += std::string(" ") + name + "=" + value.ToUTF8();
  }
  out += ">" + element.GetTextValue().ToUTF8();
  QORChildPosition position = element.GetFirstChildPosition();
  while (position) {
    const QORLightXmlElementItf* child = element.GetNextChild(position);
    if (child) Describe(*child, out);
  }
  out += "</>";
}

std::string Diagnostics() {
  std::string out;
  for (const QORDiagnostic& reason : QORDiagnostics::Take())
    out += reason.rule + ": " + reason.message + " [" + reason.cause + "]\n";
  return out;
}

// What one request gave.
std::string Ask(QORIZephImportManager& manager, const QORUnicodeString& name) {
  QORLightXmlElementItf* root = nullptr;
  const HRESULT result = manager.GetEntryRootElement(name, root);
  std::string out = name.ToUTF8() + " -> " + std::to_string(result) + " ";
  if (root) Describe(*root, out);
  return out + "\n" + Diagnostics();
}

std::string Products(int count, int faces) {
  std::string text = "<Representation name=\"P\">";
  for (int i = 0; i < faces; ++i) text += "<Face><MaterialId id=\"urn:x#" + std::to_string(count * 1000 + i) + "\"/></Face>";
  return text + "</Representation>";
}

// An archive with every kind of entry the manager tells apart.
std::vector<QORZephArchive::Entry> Entries() {
  std::vector<QORZephArchive::Entry> entries;
  entries.push_back(TextEntry("QORMaterialRef.zeph", Products(0, 2000)));  // a large tree
  for (int i = 1; i <= 150; ++i) {
    entries.push_back(TextEntry("Domain_" + std::to_string(i) + ".zeph",
                                "<MaterialDomain name=\"M" + std::to_string(i) + "\"><Feature value=\"" +
                                    std::to_string(i * 7) + "\">text " + std::to_string(i) + "</Feature></MaterialDomain>"));
    if (i % 40 == 0) entries.push_back(TextEntry("broken_" + std::to_string(i) + ".xml", "<a><b></a>"));
    if (i % 30 == 0) entries.push_back(BinaryEntry("image_" + std::to_string(i) + ".png", EncodePNG(2, 2, 3, TestPixels(2, 2, 3))));
    if (i % 50 == 0) entries.push_back(TextEntry("Product_" + std::to_string(i) + ".xml", Products(i, 400)));
  }
  entries.push_back(TextEntry("shader.glsl", "void main() { gl_FragColor = vec4(1.0); }"));
  entries.push_back(TextEntry("Domain_3.zeph", "<second/>"));  // a name held twice: the first is found
  entries.push_back(TextEntry("damaged.xml", "<a>DAMAGEDBYTES</a>"));
  return entries;
}

// The archive as a stored zip whose last entry fails its CRC.
std::string WriteArchive(const TempDir& dir) {
  const std::string path = WriteZip(dir.file("archive.zip"), Entries(), true);
  Bytes bytes = ReadFile(path);
  const std::string needle = "DAMAGEDBYTES";
  auto at = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end());
  EXPECT_NE(at, bytes.end());
  if (at != bytes.end()) *at = 'X';
  WriteFile(path, bytes);
  return path;
}

struct Order {
  const char* name;
  // The entry indexes to ask for, given how many there are; -1 lets the
  // tree asked for just before go, -2 lowers the entry size bound.
  std::function<std::vector<int>(int)> requests;
};

void PrintTo(const Order& order, std::ostream* out) { *out << order.name; }

std::vector<int> InOrder(int count) {
  std::vector<int> indexes;
  for (int i = 0; i < count; ++i) indexes.push_back(i);
  return indexes;
}

const Order kOrders[] = {
    {"InArchiveOrder", InOrder},
    {"InArchiveOrderLettingEachTreeGo",
     [](int count) {
       std::vector<int> indexes;
       for (int i = 0; i < count; ++i) indexes.insert(indexes.end(), {i, -1, i});
       return indexes;
     }},
    {"Backwards",
     [](int count) {
       std::vector<int> indexes = InOrder(count);
       std::reverse(indexes.begin(), indexes.end());
       return indexes;
     }},
    {"AheadOfTheReadersThenBack",
     [](int count) {
       std::vector<int> indexes = {count - 1, count / 2, 0};
       for (int i = 0; i < count; ++i) indexes.push_back(i);
       return indexes;
     }},
    {"SizeBoundLoweredHalfway",
     [](int count) {
       std::vector<int> indexes = InOrder(count / 2);
       indexes.push_back(-2);
       for (int i = count / 2; i < count; ++i) indexes.push_back(i);
       return indexes;
     }},
};

struct Budget {
  const char* name;
  const char* entryMiB;    // null: the default
  const char* archiveMiB;
};

void PrintTo(const Budget& budget, std::ostream* out) { *out << budget.name; }

const Budget kBudgets[] = {
    {"DefaultBudgets", nullptr, nullptr},
    {"ArchiveBudgetBinds", nullptr, "1"},
    {"EntryBudgetBinds", "1", nullptr},
};

class ReadAheadTest : public testing::TestWithParam<std::tuple<Order, Budget>> {};

TEST_P(ReadAheadTest, GivesWhatReadingOnRequestGives) {
  const auto& [order, budget] = GetParam();
  TempDir dir;
  const std::string path = WriteArchive(dir);
  ScopedEnv entryBudget("QOR_XML_ENTRY_BUDGET_MB", budget.entryMiB);
  ScopedEnv archiveBudget("QOR_XML_ARCHIVE_BUDGET_MB", budget.archiveMiB);
  QORDiagnostics::SetEnabled(true);

  std::string transcripts[2];
  int parses[2] = {};
  int takenAhead[2] = {};
  for (int ahead = 0; ahead < 2; ++ahead) {
    QORIZephImportManager* manager = nullptr;
    ASSERT_EQ(QORZephArchive::Open(path.c_str(), manager), S_OK);
    if (ahead) {
      EXPECT_EQ(QORZephArchive::ReadAhead(manager), S_OK);
    }
    std::string& out = transcripts[ahead];
    QORUnicodeString last;
    for (int request : order.requests(manager->GetEntryCount())) {
      if (request == -1) {
        out += "let go: " + std::to_string(manager->ReleaseEntryRootElement(last)) + "\n";
      } else if (request == -2) {
        QORZephSetEntrySizeLimit(manager, 1000);
      } else {
        last = manager->GetEntryName(request);
        out += Ask(*manager, last);
      }
    }
    parses[ahead] = QORZephGetParseCount(manager);
    takenAhead[ahead] = QORZephGetReadAheadCount(manager);
    EXPECT_EQ(QORZephArchive::ReadAhead(manager, false), ahead ? S_OK : S_FALSE);
    manager->Release();
  }
  QORDiagnostics::SetEnabled(false);
  EXPECT_EQ(transcripts[1], transcripts[0]);
  EXPECT_EQ(parses[1], parses[0]);
  // The cases reach what they are about.
  EXPECT_NE(transcripts[0].find("entry-not-well-formed"), std::string::npos);
  EXPECT_NE(transcripts[0].find("entry-unreadable"), std::string::npos);
  EXPECT_NE(transcripts[0].find("entry-not-xml"), std::string::npos);
  if (budget.entryMiB || budget.archiveMiB) {
    EXPECT_NE(transcripts[0].find("entry-over-budget"), std::string::npos);
  }
  // And the readers' trees were the ones handed out where they could be.
  EXPECT_EQ(takenAhead[0], 0);
  if (std::string(order.name).rfind("InArchiveOrder", 0) == 0 && !budget.archiveMiB) {
    EXPECT_GT(takenAhead[1], 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, ReadAheadTest, testing::Combine(testing::ValuesIn(kOrders), testing::ValuesIn(kBudgets)),
                         [](const testing::TestParamInfo<std::tuple<Order, Budget>>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

TEST(ReadAhead, OnlyOverZipFilesAndOnce) {
  QORIZephImportManager* memory = nullptr;
  ASSERT_EQ(QORZephArchive::FromEntries({TextEntry("a.xml", "<a/>")}, memory), S_OK);
  EXPECT_EQ(QORZephArchive::ReadAhead(memory), S_FALSE);
  memory->Release();

  TempDir dir;
  const std::string path = WriteZip(dir.file("a.zip"), {TextEntry("a.xml", "<a/>")});
  QORIZephImportManager* zip = nullptr;
  ASSERT_EQ(QORZephArchive::Open(path.c_str(), zip), S_OK);
  EXPECT_EQ(QORZephArchive::ReadAhead(zip), S_OK);
  EXPECT_EQ(QORZephArchive::ReadAhead(zip), S_FALSE);
  zip->Release();  // with its readers still running
  EXPECT_EQ(QORZephArchive::ReadAhead(nullptr), E_INVALIDARG);
}

TEST(ReadAhead, NotOverAFileChangedSinceItWasOpened) {
  TempDir dir;
  const std::string path = WriteZip(dir.file("a.zip"), {TextEntry("a.xml", "<a/>")});
  QORIZephImportManager* manager = nullptr;
  ASSERT_EQ(QORZephArchive::Open(path.c_str(), manager), S_OK);
  WriteZip(path, {TextEntry("a.xml", "<b>other</b>"), TextEntry("b.xml", "<b/>")});
  EXPECT_EQ(QORZephArchive::ReadAhead(manager), S_FALSE);
  manager->Release();
}

}  // namespace
