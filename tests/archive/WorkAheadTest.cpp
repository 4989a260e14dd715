// Work done ahead inside a QORWorkAhead scope, against the same requests
// without it: the walk gets the trees, results and reasons it gets from its
// own reads, from the very file the manager opened; a texture load takes
// pixels decoded ahead only for exactly the same bytes; the scope's end
// stops the workers and forgets what nobody took; an archive rewritten in
// place under the import gives each entry or a failure, never another
// entry's bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "QORDiagnostics.h"
#include "QORIZephImportManager.h"
#include "QORLightXmlElementItf.h"
#include "QORPixelImage.h"
#include "QORRefPtr.h"
#include "QORTestImageFiles.h"
#include "QORTestSupport.h"
#include "QORTexturePixelImage.h"
#include "QORWorkAhead.h"
#include "QORZephArchive.h"
#include "detail/QORZephImportManagerImpl.h"

using qortest::BinaryEntry;
using qortest::Bytes;
using qortest::TextEntry;

namespace {

// A 4x4 RGBA image that differs with seed.
Bytes Png(int seed) {
  Bytes pixels(4 * 4 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(seed * 31 + i * 7);
  return qortest::EncodePNG(4, 4, 4, pixels);
}

// depth elements, each inside the one before.
std::string Nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<d>";
  for (int i = 0; i < depth; ++i) text += "</d>";
  return text;
}

// Many small XML entries (a few damaged or not XML at all) with images among
// them; text marks every entry's content.
std::vector<QORZephArchive::Entry> Entries(const std::string& text, int count = 1500) {
  std::vector<QORZephArchive::Entry> entries;
  for (int i = 0; i < count; ++i) {
    const std::string name = "e" + std::to_string(i);
    if (i % 250 == 7)
      entries.push_back(TextEntry(name + ".xml", "<Broken at='" + std::to_string(i) + "'>"));
    else if (i % 250 == 9)
      entries.push_back(TextEntry(name + ".txt", "plain words " + text));
    else if (i % 250 == 11)  // XML by its first character, not by its name
      entries.push_back(TextEntry(name + ".txt", "  <Unclosed n='" + std::to_string(i) + "'><a></Unclosed>"));
    else if (i % 250 == 13)  // well-formed, but nested too deep
      entries.push_back(TextEntry(name + ".xml", Nested(600)));
    else if (i % 100 == 3)
      entries.push_back(BinaryEntry(name + ".png", Png(i)));
    else
      entries.push_back(TextEntry(name + ".xml", "<Entry n='" + std::to_string(i) + "' text='" + text + "'/>"));
  }
  return entries;
}

// What the walk sees of every entry in archive order: the result, the
// root's tag and attributes, and every reason the diagnostics heard; with
// serials, the tree's serial counted from the first tree's, which tells
// the order in which the trees were taken into use.
std::vector<std::string> Walk(QORIZephImportManager& manager, bool serials = false) {
  std::vector<std::string> seen;
  QORDiagnostics::SetEnabled(true);
  unsigned long long first = 0;
  for (int i = 0; i < manager.GetEntryCount(); ++i) {
    const QORUnicodeString name = manager.GetEntryName(i);
    QORLightXmlElementItf* root = nullptr;
    const HRESULT result = manager.GetEntryRootElement(name, root);
    std::string line = name.ToUTF8() + " " + std::to_string(result);
    if (root)
      line += " <" + root->GetTagName().ToUTF8() + " n=" + root->GetAttributeValue("n").ToUTF8() +
              " text=" + root->GetAttributeValue("text").ToUTF8() + ">";
    if (root && serials) {
      if (!first) first = root->GetDocumentSerial();
      line += " serial+" + std::to_string(root->GetDocumentSerial() - first);
    }
    for (const QORDiagnostic& reason : QORDiagnostics::Take())
      line += " [" + reason.rule + ": " + reason.message + ": " + reason.cause + "]";
    seen.push_back(line);
  }
  QORDiagnostics::SetEnabled(false);
  return seen;
}

QORRefPtr<QORIZephImportManager> Open(const std::string& path) {
  QORRefPtr<QORIZephImportManager> manager;
  std::string error;
  EXPECT_EQ(QORZephArchive::Open(path.c_str(), manager.out(), &error), S_OK) << error;
  return manager;
}

// The walk of an opening of its own of path: made before a test's
// work-ahead scope, what the walk sees without the workers.
std::vector<std::string> WalkWithoutWorkers(const std::string& path, bool serials = false) {
  QORRefPtr<QORIZephImportManager> manager = Open(path);
  if (!manager) {
    ADD_FAILURE() << "no manager for " << path;
    return {};
  }
  return Walk(*manager, serials);
}

// The first request for a tree starts the worker; then waits until it has
// read count more entries (the walk would otherwise read them all itself
// on a fast machine).
void StartAndLetItRead(QORIZephImportManager& manager, size_t count) {
  const size_t readBefore = QORWorkAhead::GetEntriesRead();
  QORLightXmlElementItf* root = nullptr;
  ASSERT_EQ(manager.GetEntryRootElement(manager.GetEntryName(0), root), S_OK);
  ASSERT_TRUE(qortest::Eventually([&] { return QORWorkAhead::GetEntriesRead() >= readBefore + count; }));
}

class WorkAhead : public ::testing::Test {
protected:
  void SetUp() override {
    QORWorkAhead::Scope probe;
    if (!QORWorkAhead::IsAllowed()) GTEST_SKIP() << "a single processor: nothing is done ahead";
  }
  qortest::TempDir dir;
};

TEST_F(WorkAhead, WalkSeesWhatItSeesWithoutIt) {
  const std::string path = qortest::WriteZip(dir.file("a.zeph"), Entries("old"));
  const std::vector<std::string> plain = WalkWithoutWorkers(path, true);
  const size_t takenBefore = QORWorkAhead::GetEntriesTaken();
  const size_t treesBefore = QORWorkAhead::GetTreesTaken();
  std::vector<std::string> ahead;
  {
    QORWorkAhead::Scope scope;
    QORRefPtr<QORIZephImportManager> manager = Open(path);
    ASSERT_TRUE(manager);
    ASSERT_NO_FATAL_FAILURE(StartAndLetItRead(*manager, 100));
    ahead = Walk(*manager, true);
    // And once more: every tree is kept, none read twice.
    EXPECT_EQ(Walk(*manager, true), plain);
  }
  EXPECT_EQ(ahead, plain);
  EXPECT_GT(QORWorkAhead::GetEntriesTaken(), takenBefore) << "the worker read nothing the walk took";
  EXPECT_GT(QORWorkAhead::GetTreesTaken(), treesBefore) << "the worker parsed nothing the walk took";
}

// An archive whose trees would not all fit its budget: read ahead, never
// parsed ahead, and the walk the same.
TEST_F(WorkAhead, TreesThatWouldNotAllFitTheBudgetAreNotParsedAhead) {
  qortest::ScopedEnv archiveBudget("QOR_XML_ARCHIVE_BUDGET_MB", "1");
  // Some 200 KB of XML: more than an eighth of the budget.
  const std::string path = qortest::WriteZip(dir.file("a.zeph"), Entries(std::string(100, 'x')));
  const std::vector<std::string> plain = WalkWithoutWorkers(path, true);
  const size_t takenBefore = QORWorkAhead::GetEntriesTaken();
  const size_t treesBefore = QORWorkAhead::GetTreesTaken();
  QORWorkAhead::Scope scope;
  QORRefPtr<QORIZephImportManager> manager = Open(path);
  ASSERT_TRUE(manager);
  ASSERT_NO_FATAL_FAILURE(StartAndLetItRead(*manager, 100));
  EXPECT_EQ(Walk(*manager, true), plain);
  EXPECT_GT(QORWorkAhead::GetEntriesTaken(), takenBefore);
  EXPECT_EQ(QORWorkAhead::GetTreesTaken(), treesBefore);
}

TEST_F(WorkAhead, ArchiveReplacedAfterOpeningIsReadOnlyByTheManager) {
  const std::string path = qortest::WriteZip(dir.file("a.zeph"), Entries("old"));
  const std::vector<std::string> plain = WalkWithoutWorkers(path);
  QORRefPtr<QORIZephImportManager> manager = Open(path);
  ASSERT_TRUE(manager);
  // Another archive with the same names takes the path: the manager still
  // reads the file it opened, and the worker must not read the new one.
  const std::string replacement = qortest::WriteZip(dir.file("b.zeph"), Entries("new"));
  ASSERT_EQ(std::rename(replacement.c_str(), path.c_str()), 0);
  const size_t readBefore = QORWorkAhead::GetEntriesRead();
  QORWorkAhead::Scope scope;
  EXPECT_EQ(Walk(*manager), plain);
  // The worker gives up on a file it cannot tell is the manager's; long
  // enough for it to have read, had it started.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(QORWorkAhead::GetEntriesRead(), readBefore);
}

TEST_F(WorkAhead, EntryBoundLoweredAfterTheWorkerReadStillRefuses) {
  std::vector<QORZephArchive::Entry> entries = Entries("x", 40);
  entries.push_back(TextEntry("large.xml", "<Large text='" + std::string(4000, 'x') + "'/>"));
  const std::string path = qortest::WriteZip(dir.file("a.zeph"), entries);
  QORWorkAhead::Scope scope;
  QORRefPtr<QORIZephImportManager> manager = Open(path);
  ASSERT_TRUE(manager);
  // Every entry is within the reading's window: the large one is read too.
  ASSERT_NO_FATAL_FAILURE(StartAndLetItRead(*manager, 40));
  ASSERT_EQ(QORZephSetEntrySizeLimit(manager.get(), 1000), S_OK);
  QORLightXmlElementItf* root = nullptr;
  EXPECT_LT(manager->GetEntryRootElement("large.xml", root), 0);
  EXPECT_EQ(root, nullptr);
  EXPECT_EQ(manager->GetEntryRootElement(manager->GetEntryName(1), root), S_OK);
}

// count empty elements under one root: about 150 bytes of tree each.
std::string ManyElements(int count) {
  std::string text = "<r>";
  for (int i = 0; i < count; ++i) text += "<a/>";
  return text + "</r>";
}

// The trees a host holds leave less of the archive's budget than a worker's
// parse of the next entry took: the walk refuses that tree and parses the
// entry itself, to refuse it with its own reason, naming what it holds.
TEST_F(WorkAhead, TreeOverTheBudgetLeftAtTheRequestIsRefusedAsWithoutIt) {
  qortest::ScopedEnv archiveBudget("QOR_XML_ARCHIVE_BUDGET_MB", "6");
  // Each about 3 MiB of tree, and more while it is parsed: one held leaves
  // too little room for the parse of the other.
  std::vector<QORZephArchive::Entry> entries = {TextEntry("held.xml", ManyElements(20000))};
  for (int i = 0; i < 40; ++i) entries.push_back(TextEntry("e" + std::to_string(i) + ".xml", "<e/>"));
  entries.push_back(TextEntry("other.xml", ManyElements(20000)));
  entries.push_back(TextEntry("after.xml", "<after/>"));
  const std::string path = qortest::WriteZip(dir.file("a.zeph"), entries);
  // held.xml first, held to the end; then the rest in order.
  const auto requests = [](QORIZephImportManager& manager) {
    std::vector<std::string> seen = Walk(manager);
    QORLightXmlElementItf* root = nullptr;
    seen.push_back("again " + std::to_string(manager.GetEntryRootElement("other.xml", root)));
    return seen;
  };
  std::vector<std::string> plain;
  {
    QORRefPtr<QORIZephImportManager> manager = Open(path);
    ASSERT_TRUE(manager);
    plain = requests(*manager);
  }
  ASSERT_NE(plain[41].find("entry-over-budget"), std::string::npos) << plain[41];
  ASSERT_NE(plain[41].find("held by 41 trees: 'held.xml'"), std::string::npos) << plain[41];

  QORWorkAhead::Scope scope;
  QORRefPtr<QORIZephImportManager> manager = Open(path);
  ASSERT_TRUE(manager);
  // Every entry after the first read and parsed ahead.
  ASSERT_NO_FATAL_FAILURE(StartAndLetItRead(*manager, entries.size() - 1));
  const size_t takenBefore = QORWorkAhead::GetEntriesTaken();
  const size_t treesBefore = QORWorkAhead::GetTreesTaken();
  EXPECT_EQ(requests(*manager), plain);
  // The 42 entries after held.xml came from the worker, all but other.xml
  // as trees.
  EXPECT_EQ(QORWorkAhead::GetEntriesTaken(), takenBefore + entries.size() - 1);
  EXPECT_EQ(QORWorkAhead::GetTreesTaken(), treesBefore + entries.size() - 2);
}

TEST_F(WorkAhead, TextureLoadTakesPixelsOnlyForTheSameBytes) {
  std::vector<QORZephArchive::Entry> entries = {TextEntry("first.xml", "<First/>")};
  for (int i = 0; i < 6; ++i) entries.push_back(BinaryEntry("t" + std::to_string(i) + ".png", Png(i)));
  const std::string path = qortest::WriteZip(dir.file("a.zeph"), entries);
  // The files a host would have extracted: two as the entries hold them,
  // one of other bytes.
  qortest::WriteFile(dir.file("same0.png"), Png(0));
  qortest::WriteFile(dir.file("same1.png"), Png(1));
  qortest::WriteFile(dir.file("other.png"), Png(77));
  std::vector<std::string> plain;
  for (const char* name : {"same0.png", "same1.png", "other.png"}) {
    QORPixelImage* image = QORPixelImage::CreateFromFile(QORString(dir.file(name).c_str()), QORReadWrite, 0);
    plain.push_back(qortest::ImageSummary(image));
    if (image) image->Release();
  }

  {
    QORWorkAhead::Scope scope;
    QORRefPtr<QORIZephImportManager> manager = Open(path);
    ASSERT_TRUE(manager);
    const size_t decodedBefore = QORWorkAhead::GetImagesDecoded();
    QORLightXmlElementItf* root = nullptr;
    ASSERT_EQ(manager->GetEntryRootElement("first.xml", root), S_OK);
    ASSERT_TRUE(qortest::Eventually([&] { return QORWorkAhead::GetImagesDecoded() >= decodedBefore + 6; }));

    const size_t takenBefore = QORWorkAhead::GetImagesTaken();
    std::vector<std::string> loaded;
    for (const char* name : {"same0.png", "same1.png", "other.png"}) {
      QORTexturePixelImage* image = QORTexturePixelImage::GetImage(QORString(dir.file(name).c_str()), QORReadWrite);
      loaded.push_back(qortest::ImageSummary(image));
      if (image) image->SubReference();
    }
    EXPECT_EQ(loaded, plain);
    EXPECT_EQ(QORWorkAhead::GetImagesTaken(), takenBefore + 2);
  }

  // The scope's end forgot the rest: an entry's bytes are decoded again.
  qortest::WriteFile(dir.file("same2.png"), Png(2));
  const size_t takenBefore = QORWorkAhead::GetImagesTaken();
  QORTexturePixelImage* image = QORTexturePixelImage::GetImage(QORString(dir.file("same2.png").c_str()), QORReadWrite);
  ASSERT_NE(image, nullptr);
  image->SubReference();
  EXPECT_EQ(QORWorkAhead::GetImagesTaken(), takenBefore);
  EXPECT_FALSE(QORWorkAhead::IsAllowed());
}

// An archive rewritten in place after the manager opened it and before
// the workers open it: the same file, of the same size, in which some
// entries of equal size changed. Gives the archive as rewritten and the
// indexes of the entries that changed.
struct Rewrite {
  const char* name;
  std::vector<QORZephArchive::Entry> (*rewrite)(std::vector<QORZephArchive::Entry> entries);
};

void PrintTo(const Rewrite& rewrite, std::ostream* out) { *out << rewrite.name; }

// Pairs of neighbouring XML entries of the same size among the first
// hundred of Entries().
constexpr int kSwapped[] = {20, 30, 40, 50, 60, 70, 80, 90};

const Rewrite kRewrites[] = {
    {"ContentsSwapped",
     [](std::vector<QORZephArchive::Entry> entries) {
       for (int i : kSwapped) std::swap(entries[i].bytes, entries[i + 1].bytes);
       return entries;
     }},
    {"EntriesSwapped",
     [](std::vector<QORZephArchive::Entry> entries) {
       for (int i : kSwapped) std::swap(entries[i], entries[i + 1]);
       return entries;
     }},
};

bool Changed(size_t index) {
  for (int i : kSwapped)
    if (index == static_cast<size_t>(i) || index == static_cast<size_t>(i) + 1) return true;
  return false;
}

// Whether a line of Walk() tells a request that failed.
bool Failed(const std::string& line) { return line.find(" -") == line.find(' '); }

class WorkAheadRewrite : public ::testing::TestWithParam<Rewrite> {
protected:
  void SetUp() override {
    QORWorkAhead::Scope probe;
    if (!QORWorkAhead::IsAllowed()) GTEST_SKIP() << "a single processor: nothing is done ahead";
  }
  qortest::TempDir dir;
};

TEST_P(WorkAheadRewrite, WalkGetsEachEntryOrAFailureNeverAnother) {
  const std::vector<QORZephArchive::Entry> entries = Entries("old", 400);
  // Stored, so that entries of the same size keep every offset.
  const std::string path = qortest::WriteZip(dir.file("a.zeph"), entries, true);
  const std::vector<std::string> plain = WalkWithoutWorkers(path);
  const Bytes rewritten = qortest::ReadFile(qortest::WriteZip(dir.file("b.zeph"), GetParam().rewrite(entries), true));
  ASSERT_EQ(rewritten.size(), qortest::ReadFile(path).size());

  QORRefPtr<QORIZephImportManager> manager = Open(path);
  ASSERT_TRUE(manager);
  {
    // Over the same file, as a shared mapping or another program's write
    // would change it.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.write(reinterpret_cast<const char*>(rewritten.data()), static_cast<std::streamsize>(rewritten.size()));
    file.close();
    ASSERT_TRUE(file);
  }
  const size_t refusedBefore = QORWorkAhead::GetEntriesRefused();
  const size_t takenBefore = QORWorkAhead::GetEntriesTaken();
  QORWorkAhead::Scope scope;
  // The workers open the archive now, as rewritten, and read past every
  // changed entry before the walk comes to them.
  ASSERT_NO_FATAL_FAILURE(StartAndLetItRead(*manager, 150));
  const std::vector<std::string> ahead = Walk(*manager);
  ASSERT_EQ(ahead.size(), plain.size());
  for (size_t i = 0; i < ahead.size(); ++i) {
    if (Changed(i))
      EXPECT_TRUE(ahead[i] == plain[i] || Failed(ahead[i])) << ahead[i] << "\n where the archive had " << plain[i];
    else
      EXPECT_EQ(ahead[i], plain[i]);
  }
  EXPECT_GE(QORWorkAhead::GetEntriesRefused(), refusedBefore + 2 * std::size(kSwapped))
      << "the changed entries were not read ahead";
  EXPECT_GT(QORWorkAhead::GetEntriesTaken(), takenBefore) << "the entries that did not change were not read ahead";
}

INSTANTIATE_TEST_SUITE_P(InPlace, WorkAheadRewrite, ::testing::ValuesIn(kRewrites),
                         [](const ::testing::TestParamInfo<Rewrite>& info) { return info.param.name; });

TEST_F(WorkAhead, ArchivesInMemoryAreNotReadAhead) {
  QORRefPtr<QORIZephImportManager> manager;
  QORWorkAhead::Scope scope;
  ASSERT_EQ(QORZephArchive::FromEntries(Entries("m", 300), manager.out()), S_OK);
  const size_t readBefore = QORWorkAhead::GetEntriesRead();
  const std::vector<std::string> seen = Walk(*manager);
  EXPECT_EQ(seen.size(), 300u);
  EXPECT_EQ(QORWorkAhead::GetEntriesRead(), readBefore);
}

}  // namespace
