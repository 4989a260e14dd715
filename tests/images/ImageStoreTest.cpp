// The image store against a plain load: one path read as a texture and by
// name, in both orders, while its file is rewritten (through the platform
// or by another writer, within the clock's grain), gives what decoding the
// bytes the file then holds gives: the same pixels, format and size, the
// same reasons when they do not decode, nothing when the file went. A
// texture image let go by the store keeps its own pixels for its holder.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "QORDiagnostics.h"
#include "QORPixelImage.h"
#include "QORSystemServices.h"
#include "QORTestImageFiles.h"
#include "QORTestSupport.h"
#include "QORTexturePixelImage.h"

using qortest::Bytes;

namespace {

// What a load of a file gave, or of its bytes plainly decoded.
struct Loaded {
  bool image = false;
  int width = 0, height = 0;
  QORPixelImageFormat format = QORPixelFormatNone;
  Bytes pixels;
  std::vector<std::string> reasons;  // rule and cause of each diagnostic

  bool operator==(const Loaded&) const = default;
};

// Test output names the shape and the reasons, never the bytes.
void PrintTo(const Loaded& loaded, std::ostream* out) {
  *out << (loaded.image ? "image " : "no image ") << loaded.width << "x" << loaded.height << " format "
       << static_cast<int>(loaded.format) << ", " << loaded.pixels.size() << " bytes of pixels";
  for (const auto& reason : loaded.reasons) *out << "; " << reason;
}

std::vector<std::string> Reasons() {
  std::vector<std::string> reasons;
  for (const auto& diagnostic : QORDiagnostics::Take()) reasons.push_back(diagnostic.rule + ": " + diagnostic.cause);
  return reasons;
}

Loaded Describe(const QORPixelImage* image) {
  Loaded loaded;
  loaded.reasons = Reasons();
  if (!image) return loaded;
  loaded.image = true;
  image->GetSize(loaded.width, loaded.height);
  loaded.format = image->GetFormat();
  loaded.pixels = qortest::PixelsOf(*image);
  return loaded;
}

Loaded Plain(const Bytes& bytes) {
  QORPixelImage* image = QORDecodePixelImage(bytes.data(), static_cast<long long>(bytes.size()));
  Loaded loaded = Describe(image);
  if (image) image->Release();
  return loaded;
}

Bytes Grey12() { return qortest::EncodePNG(12, 1, 1, qortest::TestPixels(4, 1, 3)); }
Bytes Rgb4() { return qortest::EncodePNG(4, 1, 3, qortest::TestPixels(4, 1, 3)); }
Bytes Png(int seed) {
  Bytes pixels = qortest::TestPixels(3, 2, 3);
  for (auto& byte : pixels) byte = static_cast<unsigned char>(byte + seed);
  return qortest::EncodePNG(3, 2, 3, pixels);
}
Bytes Bmp() { return qortest::EncodeBMP(2, 2, 3, qortest::TestPixels(2, 2, 3)); }
Bytes NotAnImage() { return qortest::ToBytes("not an image"); }
Bytes Gone() { return {}; }

// One state of the file: its bytes (none: removed), written through the
// platform (recorded as this process's own write) or not.
struct Version {
  Bytes (*bytes)();
  bool platform;
};

struct Sequence {
  const char* name;
  std::vector<Version> versions;
};

void PrintTo(const Sequence& s, std::ostream* out) { *out << s.name; }

void Put(const std::string& path, const Version& version) {
  const Bytes bytes = version.bytes();
  if (bytes.empty()) {
    std::remove(path.c_str());
    return;
  }
  if (!version.platform) {
    qortest::WriteFile(path, bytes);
    return;
  }
  int fd = -1;
  ASSERT_GE(QORFOpen(QORUnicodeString(path.c_str()), "wb", fd), 0);
  int written = 0;
  ASSERT_GE(QORFWrite(fd, bytes.data(), static_cast<int>(bytes.size()), written), 0);
  ASSERT_GE(QORFClose(fd), 0);
}

class ImageStore : public ::testing::TestWithParam<Sequence> {
protected:
  void SetUp() override {
    QORDiagnostics::SetEnabled(true);
    QORDiagnostics::Take();
  }
  void TearDown() override { QORDiagnostics::SetEnabled(false); }
  qortest::TempDir _dir;
};

TEST_P(ImageStore, EveryLoadGivesWhatThePlainDecodeOfTheFileGives) {
  for (const bool textureFirst : {true, false}) {
    SCOPED_TRACE(textureFirst ? "texture first" : "by name first");
    const std::string path = _dir.file(textureFirst ? "t.png" : "n.png");
    std::vector<std::pair<QORTexturePixelImage*, Loaded>> held;
    for (size_t step = 0; step < GetParam().versions.size(); ++step) {
      SCOPED_TRACE("version " + std::to_string(step));
      const Version& version = GetParam().versions[step];
      Put(path, version);
      const Bytes bytes = version.bytes();
      const Loaded plain = bytes.empty() ? Loaded{} : Plain(bytes);
      QORDiagnostics::Take();

      QORTexturePixelImage* texture = nullptr;
      Loaded asTexture, byName;
      for (int turn = 0; turn < 2; ++turn) {
        if ((turn == 0) == textureFirst) {
          texture = QORTexturePixelImage::GetImage(path.c_str(), QORReadOnly);
          asTexture = Describe(texture);
        } else {
          QORPixelImage* image = QORPixelImage::CreateFromFile(path.c_str(), QORReadOnly, 0);
          byName = Describe(image);
          if (image) image->Release();
        }
      }
      // A texture load that cannot read the file says so; a read by name
      // stays silent then, as a plain load of nothing does.
      Loaded expectedTexture = plain;
      if (bytes.empty()) expectedTexture.reasons = {"image-unreadable: " + QORErrnoText(ENOENT)};
      EXPECT_EQ(asTexture, expectedTexture);
      EXPECT_EQ(byName, plain);
      // Asked again, both answer the same without a reason.
      if (texture) {
        EXPECT_EQ(QORTexturePixelImage::GetImageFromList(path.c_str()), texture);
        QORPixelImage* again = ReadPNGPixelImage(path.c_str(), QORReadOnly);
        Loaded expected = plain;
        if (bytes.size() < 4 || bytes[1] != 'P' || bytes[2] != 'N' || bytes[3] != 'G') expected = Loaded{};  // a PNG reader's answer
        EXPECT_EQ(Describe(again), expected);
        if (again) again->Release();
        held.emplace_back(texture, asTexture);
      }
      for (const auto& [image, loaded] : held) {
        Loaded own = loaded;
        own.reasons.clear();
        EXPECT_EQ(Describe(image), own);
      }
    }
    for (const auto& item : held) item.first->SubReference();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rewrites, ImageStore,
    ::testing::Values(
        Sequence{"OtherPixels", {{[] { return Png(0); }, false}, {[] { return Png(9); }, false}}},
        Sequence{"OtherPixelsWrittenByThePlatform", {{[] { return Png(0); }, true}, {[] { return Png(9); }, true}}},
        Sequence{"SameBytesAgain", {{[] { return Png(0); }, true}, {[] { return Png(0); }, false},
                                    {[] { return Png(0); }, true}}},
        Sequence{"EqualBytesAsGreyThenAsRGB", {{Grey12, true}, {Rgb4, true}, {Grey12, false}}},
        Sequence{"NotAnImageInBetween", {{[] { return Png(1); }, true}, {NotAnImage, true}, {[] { return Png(1); },
                                                                                             true}}},
        Sequence{"RemovedInBetween", {{[] { return Png(2); }, false}, {Gone, false}, {[] { return Png(2); }, false}}},
        Sequence{"AnotherKind", {{[] { return Png(3); }, true}, {Bmp, true}, {[] { return Png(3); }, false}}}),
    [](const ::testing::TestParamInfo<Sequence>& info) { return std::string(info.param.name); });

}  // namespace
