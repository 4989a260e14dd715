// A file written through ZephmatOutputFile: appends of every size around
// its buffer's and its largest write's (one MiB), and a header overwritten
// at the end, give exactly the bytes appended, whatever pieces they went
// out in.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "QORTestSupport.h"
#include "ZephmatOutputFolder.h"

namespace {

constexpr size_t kMiB = 1 << 20;

// Bytes that differ from one position to the next, so that a piece written
// twice, left out or out of place changes the file.
std::string Pattern(size_t size, size_t seed) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 12)) & 0xFF);
  return bytes;
}

TEST(ZephmatOutputFile, AppendsOfEverySizeGiveTheirBytesInOrder) {
  qortest::TempDir dir;
  ZephmatOutputFolder folder;
  std::string error;
  ASSERT_TRUE(folder.Open(dir.path(), false, error)) << error;
  std::unique_ptr<ZephmatOutputFile> out = folder.Create("scene.glb", error);
  ASSERT_TRUE(out) << error;
  const std::vector<size_t> sizes = {20,       7,           kMiB - 27, 1,        kMiB,     3 * kMiB + 512 * 1024,
                                     kMiB + 1, 2 * kMiB - 1, 0,         16 * kMiB + 3, 5,   kMiB - 1};
  std::string expected;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const std::string piece = Pattern(sizes[i], i);
    out->Append(piece);
    expected += piece;
    ASSERT_EQ(out->Size(), expected.size());
  }
  const std::string header = Pattern(20, 99);
  out->Overwrite(0, header);
  expected.replace(0, header.size(), header);
  ASSERT_TRUE(out->Commit(error)) << error;
  const qortest::Bytes written = qortest::ReadFile(dir.file("scene.glb"));
  ASSERT_EQ(written.size(), expected.size());
  EXPECT_TRUE(std::string(written.begin(), written.end()) == expected) << "the file's bytes differ from those appended";
}

}  // namespace
