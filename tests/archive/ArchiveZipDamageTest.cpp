// Zip files that are missing, not zips, truncated or damaged, one named
// fixture per defect with the exact reason it must give: a file that
// cannot be opened gives no manager and its reason; a damaged entry fails
// alone, with the underlying error as the diagnostics' cause.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "QORDiagnostics.h"
#include "QORLightXmlElementItf.h"
#include "QORTestArchives.h"
#include "QORTestSupport.h"
#include "QORZephArchive.h"

using namespace qortest;

namespace {

// Position of needle in haystack; fails the test when absent.
size_t Find(const Bytes& haystack, const std::string& needle) {
  auto at = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end());
  EXPECT_NE(at, haystack.end()) << needle;
  return static_cast<size_t>(at - haystack.begin());
}

uint32_t ReadLE32(const Bytes& bytes, size_t at) {
  return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
         uint32_t(bytes[at + 3]) << 24;
}

void WriteLE32(Bytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// A good two-entry archive (deflated) as bytes.
Bytes TwoEntries(const TempDir& dir) {
  return ReadFile(WriteZip(dir.file("good.zip"), {TextEntry("a.xml", "<a>some text</a>"),
                                                  TextEntry("b.xml", "<b>more text</b>")}));
}

// The first keep bytes of the good archive at path.
std::string Truncated(const TempDir& dir, size_t keep) {
  const Bytes bytes = TwoEntries(dir);
  const std::string path = dir.file("truncated.zip");
  WriteFile(path, Bytes(bytes.begin(), bytes.begin() + static_cast<long>(keep)));
  return path;
}

std::string TruncatedBy(const TempDir& dir, size_t cut) { return Truncated(dir, TwoEntries(dir).size() - cut); }

// ---- files that cannot be opened -----------------------------------------

struct UnopenableCase {
  const char* name;
  // Writes the file (or not) and returns its path.
  std::function<std::string(const TempDir&)> make;
  // libzip's words, after "cannot open zip archive '<path>': ".
  const char* cause;
};

void PrintTo(const UnopenableCase& c, std::ostream* os) { *os << c.name; }

class UnopenableZipTest : public testing::TestWithParam<UnopenableCase> {
protected:
  TempDir _dir;
};

TEST_P(UnopenableZipTest, GivesNoManagerAndTheReason) {
  const std::string path = GetParam().make(_dir);
  QORIZephImportManager* manager = reinterpret_cast<QORIZephImportManager*>(0x1);
  std::string reason;
  EXPECT_LT(QORZephArchive::Open(path.c_str(), manager, &reason), 0);
  EXPECT_EQ(manager, nullptr);
  EXPECT_EQ(reason, "cannot open zip archive '" + path + "': " + GetParam().cause);
}

INSTANTIATE_TEST_SUITE_P(
    Defects, UnopenableZipTest,
    testing::Values(
        UnopenableCase{"Missing", [](const TempDir& dir) { return dir.file("missing.zip"); }, "No such file"},
        UnopenableCase{"Folder", [](const TempDir& dir) { return dir.path(); }, "Operation not supported"},
        UnopenableCase{"Empty",
                       [](const TempDir& dir) {
                         WriteFile(dir.file("empty.zip"), Bytes{});
                         return dir.file("empty.zip");
                       },
                       "Not a zip archive"},
        UnopenableCase{"Text",
                       [](const TempDir& dir) {
                         WriteFile(dir.file("text.zip"), std::string("this is not a zip archive at all, just text"));
                         return dir.file("text.zip");
                       },
                       "Not a zip archive"},
        UnopenableCase{"TruncatedToItsFirst30Bytes", [](const TempDir& dir) { return Truncated(dir, 30); },
                       "Not a zip archive"},
        UnopenableCase{"TruncatedToHalf", [](const TempDir& dir) { return Truncated(dir, TwoEntries(dir).size() / 2); },
                       "Not a zip archive"},
        UnopenableCase{"Last10BytesCut", [](const TempDir& dir) { return TruncatedBy(dir, 10); },
                       "Not a zip archive"}),
    [](const testing::TestParamInfo<UnopenableCase>& info) { return std::string(info.param.name); });

TEST(UnopenableZip, NoPathGivesNoManager) {
  QORIZephImportManager* manager = reinterpret_cast<QORIZephImportManager*>(0x1);
  std::string reason;
  EXPECT_LT(QORZephArchive::Open(nullptr, manager, &reason), 0);
  EXPECT_EQ(manager, nullptr);
  EXPECT_EQ(reason, "no zip archive path given");
}

// ---- damaged entries -------------------------------------------------------

// Stored entries, so that their bytes can be found and damaged in the file.
const std::string kData = "DATA-0123456789-ABCDEFGHIJ-payload-of-the-entry";

// "data.bin" and "doc.xml" with one bit of their data flipped (the XML
// stays well-formed); "ok.txt" intact.
std::string CrcMismatch(const TempDir& dir) {
  const std::string path = WriteZip(
      dir.file("crc.zip"),
      {TextEntry("data.bin", kData), TextEntry("doc.xml", "<doc>XMLPAYLOAD</doc>"), TextEntry("ok.txt", "fine")},
      /*store=*/true);
  Bytes bytes = ReadFile(path);
  bytes[Find(bytes, "ABCDEFGHIJ")] ^= 0x01;
  bytes[Find(bytes, "XMLPAYLOAD")] ^= 0x01;
  WriteFile(path, bytes);
  return path;
}

// "data.bin" whose local and central headers both declare 8 of its 64
// bytes: the headers agree with each other, the data does not.
std::string DeclaredSizeTooSmall(const TempDir& dir) {
  const std::string path = WriteZip(dir.file("size.zip"), {TextEntry("data.bin", std::string(64, 'Q'))}, true);
  Bytes bytes = ReadFile(path);
  const size_t localAt = Find(bytes, std::string("PK\x03\x04", 4));
  const size_t centralAt = Find(bytes, std::string("PK\x01\x02", 4));
  EXPECT_EQ(ReadLE32(bytes, localAt + 22), 64u);
  EXPECT_EQ(ReadLE32(bytes, centralAt + 24), 64u);
  WriteLE32(bytes, localAt + 22, 8);
  WriteLE32(bytes, centralAt + 24, 8);
  WriteFile(path, bytes);
  return path;
}

struct DamagedEntryCase {
  const char* name;
  std::function<std::string(const TempDir&)> make;
  const char* entry;
  bool xml;           // read as an element tree, else as a buffer
  const char* cause;  // the underlying error that the diagnostics report
};

void PrintTo(const DamagedEntryCase& c, std::ostream* os) { *os << c.name; }

// Collects diagnostics while it lives.
class DamagedEntryTest : public testing::TestWithParam<DamagedEntryCase> {
protected:
  void SetUp() override {
    QORDiagnostics::SetEnabled(true);
    std::string reason;
    ASSERT_EQ(QORZephArchive::Open(GetParam().make(_dir).c_str(), _manager, &reason), S_OK) << reason;
  }
  void TearDown() override {
    if (_manager) _manager->Release();
    QORDiagnostics::SetEnabled(false);
  }

  TempDir _dir;
  QORIZephImportManager* _manager = nullptr;
};

TEST_P(DamagedEntryTest, FailsWithTheUnderlyingError) {
  const DamagedEntryCase& c = GetParam();
  if (c.xml) {
    QORLightXmlElementItf* root = reinterpret_cast<QORLightXmlElementItf*>(0x1);
    EXPECT_LT(_manager->GetEntryRootElement(c.entry, root), 0);
    EXPECT_EQ(root, nullptr);
  } else {
    unsigned char* buffer = reinterpret_cast<unsigned char*>(0x1);
    int size = 5;
    EXPECT_LT(_manager->GetEntryBuffer(c.entry, buffer, size), 0);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0);
  }
  const std::vector<QORDiagnostic> reasons = QORDiagnostics::Take();
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_EQ(reasons[0].rule, "entry-unreadable");
  EXPECT_EQ(reasons[0].subject, c.entry);
  EXPECT_EQ(reasons[0].cause, c.cause);
}

INSTANTIATE_TEST_SUITE_P(
    Defects, DamagedEntryTest,
    testing::Values(DamagedEntryCase{"CrcMismatchInABuffer", CrcMismatch, "data.bin", false, "CRC error"},
                    DamagedEntryCase{"CrcMismatchInAnXmlEntry", CrcMismatch, "doc.xml", true, "CRC error"},
                    DamagedEntryCase{"DeclaredSizeTooSmall", DeclaredSizeTooSmall, "data.bin", false,
                                     "more data than the 8 bytes declared"}),
    [](const testing::TestParamInfo<DamagedEntryCase>& info) { return std::string(info.param.name); });

TEST(DamagedEntry, LeavesTheOtherEntriesReadable) {
  TempDir dir;
  QORIZephImportManager* manager = nullptr;
  ASSERT_EQ(QORZephArchive::Open(CrcMismatch(dir).c_str(), manager), S_OK);
  unsigned char* buffer = nullptr;
  int size = 0;
  EXPECT_LT(manager->GetEntryBuffer("data.bin", buffer, size), 0);
  ASSERT_EQ(manager->GetEntryBuffer("ok.txt", buffer, size), S_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(size)), "fine");
  ::operator delete(buffer);
  manager->Release();
}

}  // namespace
