// Zip files that are missing, not zips, truncated or damaged: a clear
// failure with a reason, never a manager over half an archive.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "QORTestArchives.h"

using qortest::BinaryEntry;
using qortest::Bytes;
using qortest::TextEntry;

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

class ZipDamageTest : public testing::Test {
protected:
  void ExpectRefused(const std::string& path) {
    QORIZephImportManager* manager = reinterpret_cast<QORIZephImportManager*>(0x1);
    std::string reason;
    EXPECT_LT(QORZephArchive::Open(path.c_str(), manager, &reason), 0);
    EXPECT_EQ(manager, nullptr);
    EXPECT_NE(reason.find(path), std::string::npos) << reason;
    EXPECT_GT(reason.size(), path.size() + 10) << reason;
  }

  qortest::TempDir _dir;
};

TEST_F(ZipDamageTest, UnopenableFilesGiveAReason) {
  ExpectRefused(_dir.file("missing.zip"));

  const std::string garbage = _dir.file("garbage.zip");
  qortest::WriteFile(garbage, std::string("this is not a zip archive at all, just some text"));
  ExpectRefused(garbage);

  const std::string empty = _dir.file("empty.zip");
  qortest::WriteFile(empty, Bytes{});
  ExpectRefused(empty);

  ExpectRefused(_dir.path());  // a folder

  const std::string full = qortest::WriteZip(_dir.file("full.zip"), {TextEntry("a.xml", "<a>some text</a>"),
                                                                     TextEntry("b.xml", "<b>more text</b>")});
  const Bytes bytes = qortest::ReadFile(full);
  for (size_t keep : {bytes.size() / 2, bytes.size() - 10, size_t{30}}) {
    SCOPED_TRACE(keep);
    const std::string truncated = _dir.file("truncated" + std::to_string(keep) + ".zip");
    qortest::WriteFile(truncated, Bytes(bytes.begin(), bytes.begin() + static_cast<long>(keep)));
    ExpectRefused(truncated);
  }

  QORIZephImportManager* manager = reinterpret_cast<QORIZephImportManager*>(0x1);
  EXPECT_LT(QORZephArchive::Open(nullptr, manager), 0);  // no reason asked for
  EXPECT_EQ(manager, nullptr);
}

TEST_F(ZipDamageTest, ACrcMismatchFailsTheEntryOnly) {
  const std::string data = "DATA-0123456789-ABCDEFGHIJ-payload-of-the-entry";
  const std::string path = qortest::WriteZip(
      _dir.file("crc.zip"),
      {TextEntry("data.bin", data), TextEntry("doc.xml", "<doc>XMLPAYLOAD</doc>"), TextEntry("ok.txt", "fine")},
      /*store=*/true);
  Bytes bytes = qortest::ReadFile(path);
  bytes[Find(bytes, "ABCDEFGHIJ")] ^= 0x01;
  bytes[Find(bytes, "XMLPAYLOAD")] ^= 0x01;  // still well-formed XML
  qortest::WriteFile(path, bytes);

  QORIZephImportManager* manager = nullptr;
  std::string reason;
  ASSERT_EQ(QORZephArchive::Open(path.c_str(), manager, &reason), S_OK) << reason;

  unsigned char* buffer = reinterpret_cast<unsigned char*>(0x1);
  int size = 5;
  EXPECT_LT(manager->GetEntryBuffer("data.bin", buffer, size), 0);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(size, 0);
  QORLightXmlElementItf* root = nullptr;
  EXPECT_LT(manager->GetEntryRootElement("doc.xml", root), 0);
  EXPECT_EQ(root, nullptr);

  ASSERT_EQ(manager->GetEntryBuffer("ok.txt", buffer, size), S_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(size)), "fine");
  ::operator delete(buffer);
  manager->Release();
}

TEST_F(ZipDamageTest, ADeclaredSizeIsNotTrusted) {
  // Both headers claim fewer bytes than the stored data holds.
  const std::string data(64, 'Q');
  const std::string path = qortest::WriteZip(_dir.file("size.zip"), {TextEntry("data.bin", data)}, true);
  Bytes bytes = qortest::ReadFile(path);
  const std::string local("PK\x03\x04", 4), central("PK\x01\x02", 4);
  const size_t localAt = Find(bytes, local), centralAt = Find(bytes, central);
  ASSERT_EQ(ReadLE32(bytes, localAt + 22), data.size());
  ASSERT_EQ(ReadLE32(bytes, centralAt + 24), data.size());
  WriteLE32(bytes, localAt + 22, 8);
  WriteLE32(bytes, centralAt + 24, 8);
  qortest::WriteFile(path, bytes);

  QORIZephImportManager* manager = nullptr;
  ASSERT_EQ(QORZephArchive::Open(path.c_str(), manager), S_OK);  // the headers agree with each other
  unsigned char* buffer = nullptr;
  int size = 0;
  EXPECT_LT(manager->GetEntryBuffer("data.bin", buffer, size), 0);
  EXPECT_EQ(buffer, nullptr);
  manager->Release();
}

}  // namespace
