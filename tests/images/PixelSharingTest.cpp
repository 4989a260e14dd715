// Shared pixel storage: images read from one unchanged file, converted
// alike or set on materials with equal pixels share a buffer, yet each
// stays an object of its own whose writes no other image sees. Every shared
// result is checked against a plain decode or conversion of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QORTestImageFiles.h"
#include "QORGraphicMaterial.h"
#include "QORTestSupport.h"
#include "QORTexturePixelImage.h"
#include "detail/QORPixelBuffer.h"

using qortest::Bytes;
using qortest::PixelsOf;
using qortest::TempDir;
using qortest::TestPixels;
using qortest::WriteFile;

namespace {

// The image that the file's bytes decode to when nothing is shared.
Bytes PlainDecode(const Bytes& file) {
  QORPixelImage* image = QORDecodePixelImage(file.data(), static_cast<long long>(file.size()));
  if (!image) return {};
  Bytes pixels = PixelsOf(*image);
  image->Release();
  return pixels;
}

Bytes Png(int seed) {
  Bytes pixels = TestPixels(4, 3, 3);
  for (auto& byte : pixels) byte = static_cast<unsigned char>(byte + seed);
  return qortest::EncodePNG(4, 3, 3, pixels);
}

class PixelSharing : public ::testing::Test {
protected:
  TempDir _dir;
  const std::string _path = _dir.file("map.png");
};

TEST_F(PixelSharing, ImagesOfOneUnchangedFileAreDistinctObjectsWithTheirOwnWrites) {
  const Bytes file = Png(0);
  WriteFile(_path, file);
  QORPixelImage* first = QORPixelImage::CreateFromFile(_path.c_str(), QORReadOnly, 0);
  QORPixelImage* second = QORPixelImage::CreateFromFile(_path.c_str(), QORReadOnly, 0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(PixelsOf(*first), PlainDecode(file));
  EXPECT_EQ(PixelsOf(*second), PlainDecode(file));
  EXPECT_EQ(first->GetSourcePath(), second->GetSourcePath());

  // A write goes to the writer's own pixels only.
  first->GetPixelsToModify()[0] ^= 0xFF;
  EXPECT_NE(PixelsOf(*first), PlainDecode(file));
  EXPECT_EQ(PixelsOf(*second), PlainDecode(file));
  QORPixelImage* third = ReadPNGPixelImage(_path.c_str(), QORReadOnly);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(PixelsOf(*third), PlainDecode(file));

  // Texture images made from a shared image keep the isolation.
  QORTexturePixelImage texture(*third);
  texture.GetPixelsToModify()[1] ^= 0xFF;
  EXPECT_EQ(PixelsOf(*third), PlainDecode(file));
  first->Release();
  second->Release();
  third->Release();
}

// A file changed between two reads, at once (within the clock's grain).
struct FileChange {
  const char* name;
  Bytes (*replacement)();
};
// Test names show the case, not its bytes.
void PrintTo(const FileChange& c, std::ostream* out) { *out << c.name; }

class ChangedFile : public PixelSharing, public ::testing::WithParamInterface<FileChange> {};

TEST_P(ChangedFile, TheSecondReadShowsWhatThePlainDecodeShows) {
  WriteFile(_path, Png(0));
  QORPixelImage* before = QORPixelImage::CreateFromFile(_path.c_str(), QORReadOnly, 0);
  ASSERT_NE(before, nullptr);
  const Bytes replacement = GetParam().replacement();
  WriteFile(_path, replacement);
  QORPixelImage* after = QORPixelImage::CreateFromFile(_path.c_str(), QORReadOnly, 0);
  const Bytes expected = PlainDecode(replacement);
  if (expected.empty()) {
    EXPECT_EQ(after, nullptr);
  } else {
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(PixelsOf(*after), expected);
    after->Release();
  }
  EXPECT_EQ(PixelsOf(*before), PlainDecode(Png(0)));
  before->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Rewrites, ChangedFile,
    ::testing::Values(FileChange{"OtherPixelsSameSize", [] { return Png(1); }},
                      FileChange{"SamePixels", [] { return Png(0); }},
                      FileChange{"LargerImage", [] { return qortest::EncodePNG(5, 5, 3, TestPixels(5, 5, 3)); }},
                      FileChange{"NotAnImage", [] { return Bytes{'n', 'o', 'p', 'e'}; }}),
    [](const ::testing::TestParamInfo<FileChange>& info) { return std::string(info.param.name); });

TEST_F(PixelSharing, AFileThatWentGivesNoImage) {
  WriteFile(_path, Png(0));
  QORPixelImage* before = QORPixelImage::CreateFromFile(_path.c_str(), QORReadOnly, 0);
  ASSERT_NE(before, nullptr);
  std::remove(_path.c_str());
  EXPECT_EQ(QORPixelImage::CreateFromFile(_path.c_str(), QORReadOnly, 0), nullptr);
  EXPECT_EQ(ReadPNGPixelImage(_path.c_str(), QORReadOnly), nullptr);
  before->Release();
}

TEST_F(PixelSharing, AReaderOfAnotherKindStillRefusesAKnownFile) {
  WriteFile(_path, Png(0));
  QORPixelImage* png = QORPixelImage::CreateFromFile(_path.c_str(), QORReadOnly, 0);
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(ReadJPEGPixelImage(_path.c_str(), QORReadOnly), nullptr);
  EXPECT_EQ(ReadBMPPixelImage(_path.c_str(), QORReadOnly), nullptr);
  png->Release();
}

class SharedConversion : public PixelSharing, public ::testing::WithParamInterface<QORPixelImageFormat> {};

TEST_P(SharedConversion, EqualsTheConversionOfAnUnsharedCopy) {
  const Bytes file = Png(3);
  WriteFile(_path, file);
  QORPixelImage* first = QORPixelImage::CreateFromFile(_path.c_str(), QORReadOnly, 0);
  QORPixelImage* second = QORPixelImage::CreateFromFile(_path.c_str(), QORReadOnly, 0);
  QORPixelImage* plain = QORDecodePixelImage(file.data(), static_cast<long long>(file.size()));
  ASSERT_TRUE(first && second && plain);
  ASSERT_EQ(S_OK, plain->ChangeFormat(GetParam()));
  ASSERT_EQ(S_OK, first->ChangeFormat(GetParam()));
  ASSERT_EQ(S_OK, second->ChangeFormat(GetParam()));
  EXPECT_EQ(PixelsOf(*first), PixelsOf(*plain));
  EXPECT_EQ(PixelsOf(*second), PixelsOf(*plain));
  EXPECT_EQ(first->GetFormat(), GetParam());
  EXPECT_EQ(first->GetbytesPerPixel(), plain->GetbytesPerPixel());

  second->GetPixelsToModify()[0] ^= 0xFF;
  EXPECT_EQ(PixelsOf(*first), PixelsOf(*plain));
  first->Release();
  second->Release();
  plain->Release();
}

INSTANTIATE_TEST_SUITE_P(Formats, SharedConversion,
                         ::testing::Values(QORPixelFormatGrey, QORPixelFormatRGB, QORPixelFormatRGBA,
                                           QORPixelFormatGreyAlpha),
                         [](const ::testing::TestParamInfo<QORPixelImageFormat>& info) {
                           switch (info.param) {
                             case QORPixelFormatGrey: return std::string("Grey");
                             case QORPixelFormatRGB: return std::string("RGB");
                             case QORPixelFormatRGBA: return std::string("RGBA");
                             default: return std::string("GreyAlpha");
                           }
                         });

// Two texture images filled like the environment map of two materials.
struct Fill {
  const char* name;
  unsigned char first;
  unsigned char second;
};
// Test names show the case, not its bytes.
void PrintTo(const Fill& c, std::ostream* out) { *out << c.name; }

class MaterialsWithFilledImages : public ::testing::TestWithParam<Fill> {};

TEST_P(MaterialsWithFilledImages, ShareOneBufferOnlyForEqualPixels) {
  auto* a = new QORTexturePixelImage(3, 2, QORPixelFormatRGBA);
  auto* b = new QORTexturePixelImage(3, 2, QORPixelFormatRGBA);
  for (int i = 3; i < 24; i += 4) {
    a->GetPixelsToModify()[i] = GetParam().first;
    b->GetPixelsToModify()[i] = GetParam().second;
  }
  const Bytes aPixels = PixelsOf(*a), bPixels = PixelsOf(*b);
  auto* one = new QORGraphicMaterial;
  auto* two = new QORGraphicMaterial;
  one->AddReference();
  two->AddReference();
  one->SetTextureImage(a);
  two->SetTextureImage(b);
  EXPECT_NE(one->GetTextureImage(), two->GetTextureImage());
  EXPECT_EQ(one->GetTextureImage()->GetPixels() == two->GetTextureImage()->GetPixels(),
            GetParam().first == GetParam().second);
  EXPECT_EQ(PixelsOf(*one->GetTextureImage()), aPixels);
  EXPECT_EQ(PixelsOf(*two->GetTextureImage()), bPixels);

  // A later write on one material's image is that image's alone.
  two->GetTextureImage()->GetPixelsToModify()[0] = 99;
  EXPECT_EQ(PixelsOf(*one->GetTextureImage()), aPixels);
  EXPECT_EQ(two->GetTextureImage()->GetPixels()[0], 99);
  one->SubReference();
  two->SubReference();
}

INSTANTIATE_TEST_SUITE_P(Fills, MaterialsWithFilledImages,
                         ::testing::Values(Fill{"SameFill", 127, 127}, Fill{"OtherFill", 127, 128},
                                           Fill{"ZeroAndFull", 0, 255}),
                         [](const ::testing::TestParamInfo<Fill>& info) { return std::string(info.param.name); });

TEST(PixelImageCopy, OfPixelsStillBeingWrittenIsACopyOfItsOwn) {
  QORPixelImage source(2, 2, QORPixelFormatRGB);
  unsigned char* pixels = source.GetPixelsToModify();
  QORPixelImage copy(source);
  pixels[0] = 7;  // the pointer handed out before the copy
  EXPECT_EQ(source.GetPixels()[0], 7);
  EXPECT_EQ(copy.GetPixels()[0], 0);
  EXPECT_NE(copy.GetPixels(), source.GetPixels());
}

}  // namespace

namespace {

// A byte of every pixel set by the platform, against the plain loop over a
// private copy: the same bytes, for pixels shared or not.
struct ByteFill {
  const char* name;
  QORPixelImageFormat format;
  int offset;
  unsigned char value;
};

void PrintTo(const ByteFill& c, std::ostream* out) { *out << c.name; }

class FillPixelByte : public PixelSharing, public ::testing::WithParamInterface<ByteFill> {};

TEST_P(FillPixelByte, GivesWhatThePlainLoopGives) {
  const ByteFill& c = GetParam();
  WriteFile(_path, Png(5));
  QORPixelImage* first = QORPixelImage::CreateFromFile(_path.c_str(), QORReadOnly, 0);
  QORPixelImage* second = QORPixelImage::CreateFromFile(_path.c_str(), QORReadOnly, 0);
  QORPixelImage* third = QORPixelImage::CreateFromFile(_path.c_str(), QORReadOnly, 0);
  ASSERT_TRUE(first && second && third);
  for (QORPixelImage* image : {first, second, third}) ASSERT_EQ(S_OK, image->ChangeFormat(c.format));

  // The plain loop, on pixels of its own.
  QORPixelImage plain(*first);
  unsigned char* own = plain.GetPixelsToModify();
  for (long long at = c.offset; at < plain.GetByteCount(); at += plain.GetbytesPerPixel()) own[at] = c.value;

  ASSERT_EQ(S_OK, first->FillPixelByte(c.offset, c.value));
  ASSERT_EQ(S_OK, second->FillPixelByte(c.offset, c.value));
  ASSERT_EQ(S_OK, third->FillPixelByte(c.offset, static_cast<unsigned char>(c.value + 1)));
  EXPECT_EQ(PixelsOf(*first), PixelsOf(plain));
  EXPECT_EQ(PixelsOf(*second), PixelsOf(plain));
  EXPECT_NE(PixelsOf(*third), PixelsOf(plain));
  EXPECT_EQ(first->GetPixels(), second->GetPixels());  // filled alike: one buffer
  EXPECT_NE(first->GetPixels(), third->GetPixels());

  // Still each image's own to write: a byte outside the filled ones (when
  // a pixel has one), changed, stays changed when the now unshared image is
  // filled again in place.
  const int step = first->GetbytesPerPixel();
  const int other = step > 1 ? (c.offset + 1) % step : 0;
  first->GetPixelsToModify()[other] ^= 0xFF;
  EXPECT_EQ(PixelsOf(*second), PixelsOf(plain));
  ASSERT_EQ(S_OK, first->FillPixelByte(c.offset, c.value));
  if (step > 1) own[other] ^= 0xFF;
  EXPECT_EQ(PixelsOf(*first), PixelsOf(plain));
  for (QORPixelImage* image : {first, second, third}) image->Release();
}

INSTANTIATE_TEST_SUITE_P(Cases, FillPixelByte,
                         ::testing::Values(ByteFill{"RgbaAlpha", QORPixelFormatRGBA, 3, 127},
                                           ByteFill{"RgbaRed", QORPixelFormatRGBA, 0, 0},
                                           ByteFill{"RgbGreen", QORPixelFormatRGB, 1, 255},
                                           ByteFill{"GreyAlphaAlpha", QORPixelFormatGreyAlpha, 1, 9},
                                           ByteFill{"Grey", QORPixelFormatGrey, 0, 200}),
                         [](const ::testing::TestParamInfo<ByteFill>& info) { return std::string(info.param.name); });

// A fill that no image holds any more is kept while fills that images
// still hold come after it (as basic materials keep theirs), and forgotten
// once more than eight others that nobody holds came after it; either way the next image filled
// alike shows what the plain loop gives.
struct LetGoFill {
  const char* name;
  int heldBetween;    // fills asked between, each kept by its image
  int letGoBetween;   // fills asked between, each let go at once
  bool keptFill;      // the first fill's buffer is taken again (else made anew)
};

void PrintTo(const LetGoFill& c, std::ostream* out) { *out << c.name; }

class FillLetGo : public PixelSharing, public ::testing::WithParamInterface<LetGoFill> {};

TEST_P(FillLetGo, IsTakenAgainWhileKeptAndGivesWhatThePlainLoopGives) {
  const LetGoFill& c = GetParam();
  // Pixels of this case's own: equal pixels that earlier cases keep would
  // be shared with it.
  WriteFile(_path, Png(40 + 31 * c.heldBetween + c.letGoBetween));
  auto filled = [&](unsigned char value) {
    QORPixelImage* image = QORPixelImage::CreateFromFile(_path.c_str(), QORReadOnly, 0);
    EXPECT_NE(image, nullptr);
    EXPECT_EQ(S_OK, image->ChangeFormat(QORPixelFormatRGBA));
    EXPECT_EQ(S_OK, image->FillPixelByte(3, value));
    return image;
  };
  QORPixelImage* source = QORPixelImage::CreateFromFile(_path.c_str(), QORReadOnly, 0);
  ASSERT_NE(source, nullptr);
  ASSERT_EQ(S_OK, source->ChangeFormat(QORPixelFormatRGBA));
  QORPixelImage plain(*source);
  unsigned char* own = plain.GetPixelsToModify();
  for (long long at = 3; at < plain.GetByteCount(); at += 4) own[at] = 25;

  QORPixelImage* first = filled(25);
  const unsigned char* firstPixels = first->GetPixels();
  first->Release();
  std::vector<QORPixelImage*> held;
  for (int i = 0; i < c.heldBetween; ++i) held.push_back(filled(static_cast<unsigned char>(100 + i)));
  for (int i = 0; i < c.letGoBetween; ++i) filled(static_cast<unsigned char>(200 + i))->Release();

  const size_t before = QORPixelBytesInUse();
  QORPixelImage* again = filled(25);
  EXPECT_EQ(PixelsOf(*again), PixelsOf(plain));
  // Made anew, the buffer may well land where the forgotten one was, so
  // only taking the kept one again can be told.
  if (c.keptFill) {
    EXPECT_EQ(again->GetPixels(), firstPixels) << "the kept fill is taken again";
    EXPECT_EQ(QORPixelBytesInUse(), before) << "nothing made";
  }
  again->Release();
  for (QORPixelImage* image : held) image->Release();
  source->Release();
}

INSTANTIATE_TEST_SUITE_P(Cases, FillLetGo,
                         ::testing::Values(LetGoFill{"NothingBetween", 0, 0, true},
                                           LetGoFill{"TwentyHeldFillsBetween", 20, 0, true},
                                           LetGoFill{"SevenLetGoBetween", 0, 7, true},
                                           LetGoFill{"TwentyHeldAndSevenLetGoBetween", 20, 7, true},
                                           LetGoFill{"EightLetGoBetween", 0, 8, true},
                                           LetGoFill{"NineLetGoBetween", 0, 9, false},
                                           LetGoFill{"TwentyHeldAndNineLetGoBetween", 20, 9, false}),
                         [](const ::testing::TestParamInfo<LetGoFill>& info) { return std::string(info.param.name); });

TEST(PixelImageFill, OutsideAPixelOrWithoutPixelsFails) {
  QORPixelImage image(2, 2, QORPixelFormatRGB);
  EXPECT_EQ(E_FAIL, image.FillPixelByte(3, 1));
  EXPECT_EQ(E_FAIL, image.FillPixelByte(-1, 1));
  QORPixelImage none(0, 0, QORPixelFormatRGBA);
  EXPECT_EQ(E_FAIL, none.FillPixelByte(3, 1));
  EXPECT_EQ(none.GetPixels(), nullptr);
}

}  // namespace
