// The loaded-image list tells an unchanged file from a changed one without
// reading back files this process wrote whole: after every kind of rewrite,
// the list answers what the plain rule (compare the bytes) answers: the
// same image for the same bytes, none for others.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "QORSystemServices.h"
#include "QORPixelImage.h"
#include "QORTestImageFiles.h"
#include "QORTestSupport.h"
#include "QORTexturePixelImage.h"

using qortest::Bytes;

namespace {

// Writes bytes as the extraction does: opened, written, closed through the
// platform, in pieces of at most piece bytes.
void PlatformWrite(const std::string& path, const Bytes& bytes, const char* mode = "wb", size_t piece = 0) {
  int fd = -1;
  ASSERT_GE(QORFOpen(QORUnicodeString(path.c_str()), mode, fd), 0);
  size_t at = 0;
  do {
    const size_t count = piece ? std::min(piece, bytes.size() - at) : bytes.size() - at;
    int written = 0;
    ASSERT_GE(QORFWrite(fd, bytes.data() + at, static_cast<int>(count), written), 0);
    at += count;
  } while (at < bytes.size());
  ASSERT_GE(QORFClose(fd), 0);
}

Bytes Png(int seed) {
  Bytes pixels = qortest::TestPixels(3, 3, 3);
  for (auto& byte : pixels) byte = static_cast<unsigned char>(byte * 7 + seed);
  return qortest::EncodePNG(3, 3, 3, pixels);
}

// A large image, so that a change in its middle is beyond the bytes read
// back at its ends.
Bytes LargePng(int seed) {
  Bytes pixels = qortest::TestPixels(96, 96, 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
  pixels[pixels.size() / 2] = static_cast<unsigned char>(seed);
  return qortest::EncodePNG(96, 96, 3, pixels);
}

struct Rewrite {
  const char* name;
  Bytes (*first)();
  // Rewrites the file after its image was loaded; returns the bytes the
  // file holds afterwards (empty when it is gone).
  Bytes (*rewrite)(const std::string& path);
};

// Test names show the case, not its bytes.
void PrintTo(const Rewrite& c, std::ostream* out) { *out << c.name; }

class LoadedImageRule : public ::testing::TestWithParam<Rewrite> {
protected:
  qortest::TempDir _dir;
  const std::string _path = _dir.file("out\\tex.png");  // as the extraction names files
};

TEST_P(LoadedImageRule, AnswersAsComparingTheBytesWould) {
  const Bytes first = GetParam().first();
  PlatformWrite(_path, first);
  QORTexturePixelImage* loaded = QORTexturePixelImage::GetImage(_path.c_str(), QORReadOnly);
  ASSERT_NE(loaded, nullptr);
  // Asked again at once: the file has its own write's stamp.
  EXPECT_EQ(QORTexturePixelImage::GetImageFromList(_path.c_str()), loaded);

  const Bytes now = GetParam().rewrite(_path);
  QORTexturePixelImage* answer = QORTexturePixelImage::GetImageFromList(_path.c_str());
  if (now == first) {
    EXPECT_EQ(answer, loaded);
  } else {
    EXPECT_EQ(answer, nullptr);
  }
  // A second question gets the same answer.
  EXPECT_EQ(QORTexturePixelImage::GetImageFromList(_path.c_str()), answer);
  loaded->SubReference();
}

// Loaded only after the rewrite, the image is that of the bytes the file
// holds then, and the list tells those bytes (not the ones this process
// wrote before) from others: written again with them, the file still
// answers the image; written with the first bytes, it does not, unless
// they are the same.
TEST_P(LoadedImageRule, LoadedAfterTheRewriteAnswersForTheBytesThenInTheFile) {
  const Bytes first = GetParam().first();
  PlatformWrite(_path, first);
  const Bytes now = GetParam().rewrite(_path);
  QORTexturePixelImage* loaded = QORTexturePixelImage::GetImage(_path.c_str(), QORReadOnly);
  if (now.empty()) {
    EXPECT_EQ(loaded, nullptr);
    return;
  }
  ASSERT_NE(loaded, nullptr);
  QORPixelImage* plain = QORDecodePixelImage(now.data(), static_cast<long long>(now.size()));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(qortest::PixelsOf(*loaded), qortest::PixelsOf(*plain));
  plain->Release();

  PlatformWrite(_path, now);
  EXPECT_EQ(QORTexturePixelImage::GetImageFromList(_path.c_str()), loaded);
  PlatformWrite(_path, first);
  QORTexturePixelImage* answer = QORTexturePixelImage::GetImageFromList(_path.c_str());
  if (now == first) {
    EXPECT_EQ(answer, loaded);
  } else {
    EXPECT_EQ(answer, nullptr);
  }
  loaded->SubReference();
}

// A rewrite through the platform that changes one byte between the first
// and last 4 KiB (which are read back) is told by the digest alone,
// wherever the byte is: a digest that missed some positions (a word of a
// lane skipped, a tail left out) would answer the old image.
TEST(LoadedImageRuleDigest, EveryByteBetweenTheEdgesCounts) {
  qortest::TempDir dir;
  const std::string path = dir.file("large.png");
  // Noise, which does not compress: the file is several times 8 KiB.
  Bytes pixels = qortest::TestPixels(96, 96, 3);
  uint32_t state = 2463534242u;
  for (auto& byte : pixels) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<unsigned char>(state);
  }
  const Bytes original = qortest::EncodePNG(96, 96, 3, pixels);
  ASSERT_GT(original.size(), 3 * 4096u);
  for (size_t at = 4096; at < original.size() - 4096; at += at < 4096 + 64 ? 1 : 331) {
    PlatformWrite(path, original);
    QORTexturePixelImage* loaded = QORTexturePixelImage::GetImage(path.c_str(), QORReadOnly);
    ASSERT_NE(loaded, nullptr);
    Bytes changed = original;
    changed[at] ^= 0x01;
    PlatformWrite(path, changed);
    EXPECT_EQ(QORTexturePixelImage::GetImageFromList(path.c_str()), nullptr) << "byte " << at;
    loaded->SubReference();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rewrites, LoadedImageRule,
    ::testing::Values(
        Rewrite{"SameBytesThroughThePlatform", [] { return Png(1); },
                [](const std::string& path) {
                  PlatformWrite(path, Png(1));
                  return Png(1);
                }},
        Rewrite{"OtherBytesSameSizeThroughThePlatform", [] { return Png(1); },
                [](const std::string& path) {
                  PlatformWrite(path, Png(2));
                  return Png(2);
                }},
        Rewrite{"SameBytesInPieces", [] { return Png(1); },
                [](const std::string& path) {
                  PlatformWrite(path, Png(1), "wb", 7);
                  return Png(1);
                }},
        Rewrite{"OtherBytesInPieces", [] { return Png(1); },
                [](const std::string& path) {
                  PlatformWrite(path, Png(3), "wb", 7);
                  return Png(3);
                }},
        Rewrite{"AppendedThroughThePlatform", [] { return Png(1); },
                [](const std::string& path) {
                  PlatformWrite(path, Bytes{0}, "ab");
                  Bytes now = Png(1);
                  now.push_back(0);
                  return now;
                }},
        Rewrite{"OtherBytesByAnotherWriter", [] { return Png(1); },
                [](const std::string& path) {
                  qortest::WriteFile(path, Png(4));
                  return Png(4);
                }},
        Rewrite{"SameBytesByAnotherWriter", [] { return Png(1); },
                [](const std::string& path) {
                  qortest::WriteFile(path, Png(1));
                  return Png(1);
                }},
        Rewrite{"ShorterBytesThroughThePlatform", [] { return LargePng(1); },
                [](const std::string& path) {
                  PlatformWrite(path, Png(5));
                  return Png(5);
                }},
        Rewrite{"LargeFileSameBytesThroughThePlatform", [] { return LargePng(1); },
                [](const std::string& path) {
                  PlatformWrite(path, LargePng(1));
                  return LargePng(1);
                }},
        Rewrite{"LargeFileOtherMiddleThroughThePlatform", [] { return LargePng(1); },
                [](const std::string& path) {
                  PlatformWrite(path, LargePng(2));
                  return LargePng(2);
                }},
        Rewrite{"Removed", [] { return Png(1); },
                [](const std::string& path) {
                  std::remove(path.c_str());
                  return Bytes{};
                }}),
    [](const ::testing::TestParamInfo<Rewrite>& info) { return std::string(info.param.name); });

}  // namespace
