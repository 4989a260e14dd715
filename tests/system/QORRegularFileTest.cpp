// Whole-file reading for the platform's readers: a read that ends right at
// the size the file announced stops there instead of asking once more for
// the end, and what it gives is what a plain read of the file gives, for
// sizes around the boundaries of one read and of the bound.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "QORTestSupport.h"
#include "detail/QORRegularFile.h"

using qortest::TempDir;

namespace {

// The file read with the standard library, as the plain version does.
std::string PlainRead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Noise(size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = 0x9E3779B9u ^ static_cast<uint32_t>(size);
  for (char& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

struct Size {
  const char* name;
  size_t bytes;
};

void PrintTo(const Size& c, std::ostream* out) { *out << c.name; }

class RegularFileRead : public ::testing::TestWithParam<Size> {};

TEST_P(RegularFileRead, GivesWhatAPlainReadGives) {
  TempDir dir;
  const std::string path = dir.file("f.bin");
  qortest::WriteFile(path, Noise(GetParam().bytes));
  const std::string plain = PlainRead(path);
  ASSERT_EQ(plain.size(), GetParam().bytes);

  std::string text;
  struct stat info {};
  ASSERT_TRUE(QORReadRegularFile(path, 1 << 22, text, &info));
  EXPECT_EQ(text, plain);
  EXPECT_EQ(static_cast<size_t>(info.st_size), plain.size());
  std::vector<unsigned char> bytes;
  ASSERT_TRUE(QORReadRegularFile(path, 1 << 22, bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), plain);

  // The bound: the file's own size passes, one byte less refuses it.
  EXPECT_TRUE(QORReadRegularFile(path, plain.size(), text));
  EXPECT_EQ(text, plain);
  if (!plain.empty()) {
    EXPECT_FALSE(QORReadRegularFile(path, plain.size() - 1, text));
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, RegularFileRead,
                         ::testing::Values(Size{"Empty", 0}, Size{"OneByte", 1}, Size{"Seven", 7},
                                           Size{"PageLessOne", 4095}, Size{"Page", 4096}, Size{"PagePlusOne", 4097},
                                           Size{"SixtyFourKiBAndThree", (64 << 10) + 3},
                                           Size{"OneMiB", 1 << 20}, Size{"ThreeMiBAndOne", (3 << 20) + 1}),
                         [](const ::testing::TestParamInfo<Size>& info) { return std::string(info.param.name); });

// A file whose announced size is not what it holds (as /proc's files
// announce none) is still read to its end.
TEST(RegularFileRead, AFileAnnouncingNoSizeIsReadToItsEnd) {
  const std::string plain = PlainRead("/proc/self/status");
  if (plain.empty()) GTEST_SKIP() << "no /proc";
  std::string text;
  struct stat info {};
  ASSERT_TRUE(QORReadRegularFile("/proc/self/status", 1 << 20, text, &info));
  EXPECT_EQ(info.st_size, 0);
  EXPECT_GT(text.size(), 0u);
}

}  // namespace
