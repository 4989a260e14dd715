// Decoding: round trips through every format, damaged and hostile files,
// recognition by content, the one-format readers and format conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AllocationTracker.h"
#include "QORTestImageFiles.h"
#include "QORPixelImage.h"
#include "QORTestSupport.h"
#include "QORTexturePixelImage.h"

using qortest::Bytes;
using qortest::TempDir;
using qortest::TestPixels;
using qortest::WriteFile;

namespace {

// Turns known pixels into image files with the qortest helpers, reads them back and compares size,
// format and pixels with what went in. Bytes go straight to QORDecodePixelImage, or through a
// temporary folder to CreateFromFile and the one-format Read functions. Images handed out as
// pointers are held in an ImagePtr, which gives its reference back with Release rather than
// delete; the format tests at the end use images by value and need no holder. For damaged and
// oversized input the usual expected answer is a null image. Each test makes its own files and
// images, so none relies on another having run first.
struct ReleaseImage {
  void operator()(QORPixelImage* image) const {
    if (image) image->Release();
  }
};
using ImagePtr = std::unique_ptr<QORPixelImage, ReleaseImage>;

ImagePtr Load(const std::string& path) { return ImagePtr(QORPixelImage::CreateFromFile(path.c_str(), QORReadOnly, 0)); }

// An empty vector may hand over a null pointer with length 0, and the Empty case below sends
// exactly that through here.
ImagePtr Decode(const Bytes& bytes) {
  return ImagePtr(QORDecodePixelImage(bytes.data(), static_cast<long long>(bytes.size())));
}

void ExpectImage(const QORPixelImage& image, int width, int height, QORPixelImageFormat format) {
  // Starting at -1 shows up a GetSize that reports success without setting its results, since no
  // caller expects a negative size.
  int w = -1, h = -1;
  EXPECT_EQ(image.GetSize(w, h), S_OK);
  EXPECT_EQ(w, width);
  EXPECT_EQ(h, height);
  EXPECT_EQ(image.GetFormat(), format);
}

// Test pixels with an alpha that varies, so that alpha is really carried.
Bytes PixelsWithAlpha(int width, int height, int channels) {
  Bytes pixels = TestPixels(width, height, channels);
  // The last byte of each pixel becomes seven times its index, cut to eight bits: with four
  // channels, index 3 gives 21, 7 gives 49 and 39 gives 273, stored as 17. At the 5 x 3 size used
  // below no alpha comes out as 255, so a decoder that filled in opaque alpha would fail the
  // comparison.
  for (size_t i = channels - 1; i < pixels.size(); i += channels) pixels[i] = static_cast<unsigned char>(i * 7);
  return pixels;
}

// Lossless formats ---------------------------------------------------------

struct LosslessCase {
  // Serves as the file extension and, joined with the channel count, as the test name, so each
  // pair of name and channels may appear only once.
  const char* name;
  int channels;
  // The format the decoded image must report, which shows that the channel count of the file is
  // kept rather than widened to RGB or RGBA.
  QORPixelImageFormat format;
  Bytes (*encode)(int, int, int, const Bytes&);
};
// Test names show the case, not its bytes.
void PrintTo(const LosslessCase& c, std::ostream* out) { *out << c.name; }

class LosslessRoundTrip : public ::testing::TestWithParam<LosslessCase> {};

TEST_P(LosslessRoundTrip, PixelsComeBackExactly) {
  const LosslessCase& c = GetParam();
  // With three channels a row is 15 bytes, which BMP fills up to 16; with four it is 20 and needs
  // no filling. Unequal sides also show up a swapped width and height.
  const int width = 5, height = 3;  // odd width: BMP rows are padded
  // Two and four channels are the layouts that end in alpha; the others have no alpha byte to
  // vary.
  const Bytes pixels = c.channels == 2 || c.channels == 4 ? PixelsWithAlpha(width, height, c.channels)
                                                          : TestPixels(width, height, c.channels);
  TempDir dir;
  const std::string path = dir.file(std::string("image.") + c.name);
  WriteFile(path, c.encode(width, height, c.channels, pixels));

  ImagePtr image = Load(path);
  ASSERT_TRUE(image);
  ExpectImage(*image, width, height, c.format);
  EXPECT_EQ(image->GetbytesPerPixel(), c.channels);
  EXPECT_EQ(qortest::PixelsOf(*image), pixels);
  EXPECT_EQ(image->GetSourcePath(), path);
  EXPECT_EQ(image->GetReadOnlyState(), QORReadOnly);
  EXPECT_TRUE(image->IsAKindOf("QORPixelImage"));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, LosslessRoundTrip,
    ::testing::Values(LosslessCase{"png", 1, QORPixelFormatGrey, qortest::EncodePNG},
                      LosslessCase{"png", 2, QORPixelFormatGreyAlpha, qortest::EncodePNG},
                      LosslessCase{"png", 3, QORPixelFormatRGB, qortest::EncodePNG},
                      LosslessCase{"png", 4, QORPixelFormatRGBA, qortest::EncodePNG},
                      LosslessCase{"bmp", 3, QORPixelFormatRGB, qortest::EncodeBMP},
                      LosslessCase{"bmp", 4, QORPixelFormatRGBA, qortest::EncodeBMP},
                      LosslessCase{"tga", 3, QORPixelFormatRGB, qortest::EncodeTGA},
                      LosslessCase{"tga", 4, QORPixelFormatRGBA, qortest::EncodeTGA}),
    [](const ::testing::TestParamInfo<LosslessCase>& info) {
      // The format name alone would repeat (png stands for four cases) and GoogleTest needs unique
      // names, so the channel count is added: png1, png2, png3, png4.
      return std::string(info.param.name) + std::to_string(info.param.channels);
    });

TEST(PixelImageDecoding, PalettePNGIsExpandedToRGB) {
  // Three RGB entries. The expected pixels run through entries 0, 1, 2 in the first row and again
  // in the second, so a wrong index or a swapped channel changes the result.
  const Bytes palette = {10, 20, 30, 200, 100, 50, 0, 255, 0};
  ImagePtr image = Decode(qortest::EncodePalettePNG(3, 2, palette, 3));
  ASSERT_TRUE(image);
  ExpectImage(*image, 3, 2, QORPixelFormatRGB);
  const Bytes expected = {10, 20, 30, 200, 100, 50, 0, 255, 0, 10, 20, 30, 200, 100, 50, 0, 255, 0};
  EXPECT_EQ(qortest::PixelsOf(*image), expected);
}

TEST(PixelImageDecoding, SixteenBitPNGIsReducedToEightBitsWithoutChangingColours) {
  const Bytes pixels = TestPixels(4, 2, 3);
  ImagePtr image = Decode(qortest::Encode16BitPNG(4, 2, pixels));
  ASSERT_TRUE(image);
  ExpectImage(*image, 4, 2, QORPixelFormatRGB);
  // Exact equality leaves no room for rounding: a reduction that is off by one in a single sample
  // fails.
  EXPECT_EQ(qortest::PixelsOf(*image), pixels);
}

TEST(PixelImageDecoding, UncompressedTGAReadsBottomUpRows) {
  // The second row is what makes the row order visible; with a single row, reading in the wrong
  // direction would give the same pixels.
  const Bytes pixels = TestPixels(3, 2, 3);
  ImagePtr image = Decode(qortest::EncodeRawTGA(3, 2, pixels));
  ASSERT_TRUE(image);
  ExpectImage(*image, 3, 2, QORPixelFormatRGB);
  EXPECT_EQ(qortest::PixelsOf(*image), pixels);
}

TEST(PixelImageDecoding, JPEGRoundTripKeepsColoursClose) {
  const int width = 8, height = 8;
  const Bytes pixels = TestPixels(width, height, 3);
  TempDir dir;
  WriteFile(dir.file("photo.jpg"), qortest::EncodeJPEG(width, height, 3, pixels, 100));
  // The same file is read by the general loader and by the JPEG reader, and both results must pass
  // the same checks.
  std::vector<ImagePtr> images;
  images.push_back(Load(dir.file("photo.jpg")));
  images.push_back(ImagePtr(ReadJPEGPixelImage(dir.file("photo.jpg").c_str(), QORReadOnly)));
  for (const ImagePtr& image : images) {
    ASSERT_TRUE(image);
    ExpectImage(*image, width, height, QORPixelFormatRGB);
    const Bytes decoded = qortest::PixelsOf(*image);
    // An assertion rather than an expectation, because the loop below indexes the decoded bytes up
    // to the size of the original.
    ASSERT_EQ(decoded.size(), pixels.size());
    int worst = 0;
    // Both bytes are promoted to int before the subtraction, so 10 against 34 gives -24 and counts
    // as 24, which is still accepted.
    for (size_t i = 0; i < pixels.size(); ++i) worst = std::max(worst, std::abs(decoded[i] - pixels[i]));
    EXPECT_LE(worst, 24) << "lossy, but not that lossy";
  }
}

// Damaged files ------------------------------------------------------------

Bytes Truncated(Bytes bytes, double fraction) {
  // The cast drops the fraction: half of 101 bytes is 50.
  bytes.resize(static_cast<size_t>(bytes.size() * fraction));
  return bytes;
}

Bytes WithByte(Bytes bytes, size_t at, unsigned char value) {
  // The parameter is a copy, so the caller's bytes stay whole. An index past the end throws here
  // instead of writing outside the buffer.
  bytes.at(at) = value;
  return bytes;
}

Bytes FirstBytes(Bytes bytes, size_t count) {
  // A count above the size would append zero bytes instead of cutting, so callers have to ask for
  // less than the file holds.
  bytes.resize(count);
  return bytes;
}

struct DamagedCase {
  const char* name;
  // Called inside the test, so a file is encoded when its case runs and not while the cases are
  // being registered.
  std::function<Bytes()> make;
};
// Test names show the case, not its bytes.
void PrintTo(const DamagedCase& c, std::ostream* out) { *out << c.name; }

class DamagedFile : public ::testing::TestWithParam<DamagedCase> {};

// The same bytes take five ways in: from memory, through the general loader and through the three
// one-format readers. The extension .img names no format, so it gives no hint. TGA has no reader
// of its own here and is covered by the first two.
TEST_P(DamagedFile, GivesNull) {
  const Bytes bytes = GetParam().make();
  EXPECT_FALSE(Decode(bytes));
  TempDir dir;
  WriteFile(dir.file("damaged.img"), bytes);
  EXPECT_FALSE(Load(dir.file("damaged.img")));
  EXPECT_FALSE(ReadPNGPixelImage(dir.file("damaged.img").c_str(), QORReadOnly));
  EXPECT_FALSE(ReadJPEGPixelImage(dir.file("damaged.img").c_str(), QORReadOnly));
  EXPECT_FALSE(ReadBMPPixelImage(dir.file("damaged.img").c_str(), QORReadOnly));
}

// Each call encodes again, and the cases below combine the size or a byte of one call with the
// bytes of another. That works only while equal pixels encode to equal bytes.
Bytes Png() { return qortest::EncodePNG(16, 16, 3, TestPixels(16, 16, 3)); }
Bytes Jpeg() { return qortest::EncodeJPEG(16, 16, 3, TestPixels(16, 16, 3)); }
Bytes Bmp() { return qortest::EncodeBMP(16, 16, 3, TestPixels(16, 16, 3)); }
Bytes Tga() { return qortest::EncodeTGA(16, 16, 3, TestPixels(16, 16, 3)); }
Bytes RawTga() { return qortest::EncodeRawTGA(16, 16, TestPixels(16, 16, 3)); }

// The offsets follow from the file layouts. In a PNG, 8 signature bytes, 8 of chunk length and
// type and 13 of header data put the header's CRC at byte 29. The closing chunk takes 12 bytes, so
// cutting 14 also takes 2 from the chunk before it, and the byte 20 from the end lies just ahead
// of that chunk's CRC. A JPEG's last 2 bytes are its end marker. BMP keeps its bit depth at 14 +
// 14 = 28, and TGA its image type at byte 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedFile,
    ::testing::Values(
        DamagedCase{"Empty", [] { return Bytes(); }},
        DamagedCase{"Text", [] { return qortest::ToBytes("this is not an image at all"); }},
        DamagedCase{"PNGSignatureOnly", [] { return FirstBytes(Png(), 8); }},
        DamagedCase{"PNGHalf", [] { return Truncated(Png(), 0.5); }},
        DamagedCase{"PNGLastChunkCut", [] { return FirstBytes(Png(), Png().size() - 14); }},
        DamagedCase{"PNGHeaderCrc", [] { return WithByte(Png(), 29, Png()[29] ^ 0xFF); }},
        DamagedCase{"PNGDataCrc", [] { return WithByte(Png(), Png().size() - 20, Png()[Png().size() - 20] ^ 0x55); }},
        DamagedCase{"JPEGMarkerOnly", [] { return FirstBytes(Jpeg(), 3); }},
        DamagedCase{"JPEGHalf", [] { return Truncated(Jpeg(), 0.5); }},
        DamagedCase{"JPEGWithoutEnd", [] { return FirstBytes(Jpeg(), Jpeg().size() - 2); }},
        DamagedCase{"JPEGZeroWidth", [] { return qortest::ResizedJPEG(0, 16); }},
        DamagedCase{"BMPFileHeaderOnly", [] { return FirstBytes(Bmp(), 14); }},
        DamagedCase{"BMPHalf", [] { return Truncated(Bmp(), 0.5); }},
        DamagedCase{"BMPLastRowShort", [] { return FirstBytes(Bmp(), Bmp().size() - 1); }},
        DamagedCase{"BMPBadBitDepth", [] { return WithByte(Bmp(), 28, 7); }},
        DamagedCase{"BMPZeroWidth", [] { return qortest::ResizedBMP(0, 16); }},
        DamagedCase{"TGAHeaderOnly", [] { return FirstBytes(Tga(), 18); }},
        DamagedCase{"TGARunLengthHalf", [] { return Truncated(Tga(), 0.5); }},
        DamagedCase{"TGARawLastPixelShort", [] { return FirstBytes(RawTga(), RawTga().size() - 1); }},
        DamagedCase{"TGABadImageType", [] { return WithByte(RawTga(), 2, 5); }}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) { return std::string(info.param.name); });

// Every truncation and every single damaged byte of a small file of each
// format: no truncation that loses pixel data is accepted; damaged bytes
// may be (JPEG data has no checksum), but never crash the decoder, and
// whatever is accepted holds the pixels its size calls for.
TEST(PixelImageDecoding, EveryTruncationAndDamagedByteIsSurvived) {
  for (const Bytes& original : {Png(), Jpeg(), Bmp(), Tga(), RawTga()}) {
    // The full length is left out, since the whole file is meant to decode. With a file of 100
    // bytes, 87 must be refused, while 88 and more may go either way.
    for (size_t length = 0; length < original.size(); ++length) {
      Bytes cut(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(length));
      // Only the closing chunk of a PNG (12 bytes, after all pixel data)
      // may be missing.
      EXPECT_TRUE(!Decode(cut) || length + 12 >= original.size()) << "accepted " << length << " bytes";
    }
    for (size_t at = 0; at < original.size(); ++at) {
      // The mask is not zero, so the byte really changes whatever it was: 0x00 becomes 0xA5 and
      // 0xA5 becomes 0x00.
      ImagePtr image = Decode(WithByte(original, at, original[at] ^ 0xA5));
      if (image) {
        int width = 0, height = 0;
        EXPECT_EQ(image->GetSize(width, height), S_OK);
        // Widening the first factor makes the whole product long long, so large sides from a
        // damaged header cannot overflow int in the check itself.
        EXPECT_EQ(image->GetByteCount(), static_cast<long long>(width) * height * image->GetbytesPerPixel());
      }
    }
  }
}

// Hostile headers ----------------------------------------------------------

struct HostileCase {
  const char* name;
  std::function<Bytes()> make;
};
// Test names show the case, not its bytes.
void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

class HostileHeader : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileHeader, IsRefusedBeforeAnythingLargeIsAllocated) {
  const Bytes bytes = GetParam().make();
  // The file is built before tracking starts, so only storage taken while decoding counts. The
  // figure is the largest single allocation, not the sum of them.
  size_t largest = qortest::LargestAllocationDuring([&] { EXPECT_FALSE(Decode(bytes)); });
  EXPECT_LT(largest, 1u << 20);
}

// The cases reach different bounds. One past MaxDimension with 2 rows is small in total, so the
// side itself must be refused; 16384 x 16384 is 268,435,456 pixels and must fail on its total. A
// negative BMP height means rows stored top down, so its magnitude has to be checked too. JPEG and
// TGA keep each side in 16 bits, which is why their cases stay at or below 65535.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileHeader,
    ::testing::Values(HostileCase{"PNG", [] { return qortest::ResizedPNG(100000, 100000); }},
                      HostileCase{"PNGWideLine", [] { return qortest::ResizedPNG(QORPixelImage::MaxDimension + 1, 2); }},
                      HostileCase{"PNGPastByteBound", [] { return qortest::ResizedPNG(16384, 16384); }},
                      HostileCase{"JPEG", [] { return qortest::ResizedJPEG(60000, 60000); }},
                      HostileCase{"BMP", [] { return qortest::ResizedBMP(100000, 100000); }},
                      HostileCase{"BMPTopDown", [] { return qortest::ResizedBMP(100000, -100000); }},
                      HostileCase{"TGA", [] { return qortest::ResizedTGA(65535, 65535); }}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

TEST(PixelImageDecoding, ImageAtTheDimensionBoundIsRead) {
  // One grey row takes one byte per pixel, so this size is also the least storage that the decoded
  // image needs, which the allocation check below relies on.
  const Bytes pixels(QORPixelImage::MaxDimension, 77);
  const Bytes png = qortest::EncodePNG(QORPixelImage::MaxDimension, 1, 1, pixels);
  // Declared outside the lambda so that the image outlives the tracking and can be examined
  // afterwards.
  ImagePtr image;
  // Also shows that the allocation tracker sees the decoders' storage.
  EXPECT_GE(qortest::LargestAllocationDuring([&] { image = Decode(png); }), pixels.size());
  ASSERT_TRUE(image);
  ExpectImage(*image, QORPixelImage::MaxDimension, 1, QORPixelFormatGrey);
}

// Recognition and one-format readers ---------------------------------------

TEST(PixelImageDecoding, ContentDecidesNotTheExtension) {
  TempDir dir;
  WriteFile(dir.file("really-a-png.jpg"), qortest::EncodePNG(2, 2, 3, TestPixels(2, 2, 3)));
  WriteFile(dir.file("really-a-bmp.png"), qortest::EncodeBMP(2, 2, 3, TestPixels(2, 2, 3)));
  WriteFile(dir.file("really-a-jpeg.bmp"), qortest::EncodeJPEG(2, 2, 3, TestPixels(2, 2, 3)));
  WriteFile(dir.file("really-a-tga.png"), qortest::EncodeTGA(2, 2, 3, TestPixels(2, 2, 3)));
  for (const char* name : {"really-a-png.jpg", "really-a-bmp.png", "really-a-jpeg.bmp", "really-a-tga.png"}) {
    ImagePtr image = Load(dir.file(name));
    ASSERT_TRUE(image) << name;
    ExpectImage(*image, 2, 2, QORPixelFormatRGB);
  }
  // The one-format readers go by content as well: each accepts its own format under another
  // format's extension.
  EXPECT_TRUE(ImagePtr(ReadPNGPixelImage(dir.file("really-a-png.jpg").c_str(), QORReadOnly)));
  EXPECT_TRUE(ImagePtr(ReadBMPPixelImage(dir.file("really-a-bmp.png").c_str(), QORReadOnly)));
  EXPECT_TRUE(ImagePtr(ReadJPEGPixelImage(dir.file("really-a-jpeg.bmp").c_str(), QORReadOnly)));
}

TEST(PixelImageDecoding, EachReaderRefusesTheOtherFormats) {
  TempDir dir;
  const Bytes pixels = TestPixels(2, 2, 3);
  WriteFile(dir.file("a.png"), qortest::EncodePNG(2, 2, 3, pixels));
  WriteFile(dir.file("a.jpg"), qortest::EncodeJPEG(2, 2, 3, pixels));
  WriteFile(dir.file("a.bmp"), qortest::EncodeBMP(2, 2, 3, pixels));
  WriteFile(dir.file("a.tga"), qortest::EncodeTGA(2, 2, 3, pixels));
  struct Reader {
    // The one file of the four that this reader must accept; it is compared by name below.
    const char* own;
    QORPixelImage* (*read)(const char*, QORReadOnlyState);
  };
  for (const Reader& reader : {Reader{"a.png", ReadPNGPixelImage}, Reader{"a.jpg", ReadJPEGPixelImage},
                               Reader{"a.bmp", ReadBMPPixelImage}})
    for (const char* file : {"a.png", "a.jpg", "a.bmp", "a.tga"}) {
      // Held at once, so that an image accepted against expectation is still released. Of the
      // twelve pairs three must give an image; a.tga belongs to none of the readers.
      ImagePtr image(reader.read(dir.file(file).c_str(), QORReadOnly));
      // The conversion of a unique_ptr to bool is explicit, so the comparison needs the cast.
      EXPECT_EQ(static_cast<bool>(image), std::string(file) == reader.own) << reader.own << " reading " << file;
    }
}

TEST(PixelImageDecoding, MissingFilesAndFoldersGiveNull) {
  TempDir dir;
  EXPECT_FALSE(Load(dir.file("absent.png")));
  EXPECT_FALSE(Load(dir.path()));
  EXPECT_FALSE(Load(""));
  EXPECT_FALSE(ReadPNGPixelImage(nullptr, QORReadOnly));
  // The length claims ten bytes behind a null pointer; the pointer has to be checked before any
  // are read.
  EXPECT_FALSE(QORDecodePixelImage(nullptr, 10));

  // Only the part before the NUL names a readable image: the name as a whole
  // names nothing.
  const std::string real = dir.file("real.png");
  WriteFile(real, qortest::EncodePNG(2, 2, 3, TestPixels(2, 2, 3)));
  // The NUL is added as a string of length one, because a literal "\0" would be taken as an empty
  // C string and add nothing.
  const QORString withNul(real + std::string(1, '\0') + "x");
  // Calls CreateFromFile itself, since Load passes c_str() and the name would end at the NUL,
  // naming the real file.
  EXPECT_FALSE(ImagePtr(QORPixelImage::CreateFromFile(withNul, QORReadOnly, 0)));
  EXPECT_EQ(QORPixelImage::ResolveImageName(withNul), QORString());
  EXPECT_EQ(QORTexturePixelImage::GetImage(withNul, QORReadOnly), nullptr);
}

// Format conversion --------------------------------------------------------

QORPixelImage MakeImage(int width, int height, QORPixelImageFormat format, const Bytes& pixels) {
  QORPixelImage image(width, height, format);
  // Copies without checking sizes: the pixels must not exceed width x height x channels, and the
  // size must be one the image accepts, since a refused size gives a null pointer here.
  std::copy(pixels.begin(), pixels.end(), image.GetPixelsToModify());
  return image;
}

TEST(PixelImageFormat, RGBToRGBAAddsOpaqueAlphaAndKeepsColours) {
  const Bytes rgb = TestPixels(3, 2, 3);
  QORPixelImage image = MakeImage(3, 2, QORPixelFormatRGB, rgb);
  ASSERT_EQ(image.ChangeFormat(QORPixelFormatRGBA), S_OK);
  EXPECT_EQ(image.GetFormat(), QORPixelFormatRGBA);
  EXPECT_EQ(image.GetbytesPerPixel(), 4);
  // The byte count has to follow the new format: the same six pixels took 18 bytes as RGB and take
  // 24 as RGBA.
  EXPECT_EQ(image.GetByteCount(), 3 * 2 * 4);
  EXPECT_EQ(qortest::PixelsOf(image), TestPixels(3, 2, 4));  // same colours, alpha 255
}

TEST(PixelImageFormat, ConversionsBetweenTheFourFormats) {
  // Each conversion below starts from the result of the one before. The low alphas of 10 and 20
  // show that going to RGB drops alpha without blending it into the colours.
  QORPixelImage rgba = MakeImage(2, 1, QORPixelFormatRGBA, {255, 0, 0, 10, 0, 0, 255, 20});
  ASSERT_EQ(rgba.ChangeFormat(QORPixelFormatRGB), S_OK);
  EXPECT_EQ(qortest::PixelsOf(rgba), (Bytes{255, 0, 0, 0, 0, 255}));
  // Alpha is already gone at this point, so only the colours count. One pure red and one pure blue
  // pixel check the two weights separately.
  ASSERT_EQ(rgba.ChangeFormat(QORPixelFormatGrey), S_OK);
  EXPECT_EQ(qortest::PixelsOf(rgba), (Bytes{77, 29}));  // luminance of pure red and blue

  QORPixelImage grey = MakeImage(2, 1, QORPixelFormatGrey, {0, 200});
  ASSERT_EQ(grey.ChangeFormat(QORPixelFormatRGBA), S_OK);
  EXPECT_EQ(qortest::PixelsOf(grey), (Bytes{0, 0, 0, 255, 200, 200, 200, 255}));
  // Goes back from RGBA, so 200 passes through the colour weighting: three equal channels must
  // give that value again, not 199.
  ASSERT_EQ(grey.ChangeFormat(QORPixelFormatGreyAlpha), S_OK);
  EXPECT_EQ(qortest::PixelsOf(grey), (Bytes{0, 255, 200, 255}));  // grey kept exactly

  // White checks the top of the range: weights adding up to slightly less than one would give 254.
  QORPixelImage white = MakeImage(1, 1, QORPixelFormatRGB, {255, 255, 255});
  ASSERT_EQ(white.ChangeFormat(QORPixelFormatGrey), S_OK);
  EXPECT_EQ(qortest::PixelsOf(white), (Bytes{255}));
}

TEST(PixelImageFormat, SameFormatUnknownFormatAndNoPixels) {
  QORPixelImage image = MakeImage(1, 1, QORPixelFormatRGB, {1, 2, 3});
  EXPECT_EQ(image.ChangeFormat(QORPixelFormatRGB), S_OK);
  EXPECT_EQ(qortest::PixelsOf(image), (Bytes{1, 2, 3}));
  // A refused change must leave the image as it was, so the format is read again after both
  // refusals.
  EXPECT_EQ(image.ChangeFormat(static_cast<QORPixelImageFormat>(9)), E_FAIL);
  EXPECT_EQ(image.ChangeFormat(QORPixelFormatNone), E_FAIL);
  EXPECT_EQ(image.GetFormat(), QORPixelFormatRGB);

  // The sizes are zero, negative, one past the side bound, and 16384 x 16384 x 4 = 1,073,741,824
  // bytes, too large in total. The loop variable is a copy, so copying an image without pixels is
  // exercised as well.
  for (QORPixelImage empty : {QORPixelImage(0, 4, QORPixelFormatRGB), QORPixelImage(-1, 4, QORPixelFormatRGB),
                              QORPixelImage(QORPixelImage::MaxDimension + 1, 1, QORPixelFormatRGB),
                              QORPixelImage(16384, 16384, QORPixelFormatRGBA)}) {
    EXPECT_EQ(empty.GetPixelsToModify(), nullptr);
    EXPECT_EQ(empty.GetByteCount(), 0);
    EXPECT_EQ(empty.ChangeFormat(QORPixelFormatRGBA), E_FAIL);
  }
}

TEST(PixelImageFormat, NewImageIsZeroedAndCopiesAreIndependent) {
  QORPixelImage image(2, 2, QORPixelFormatGreyAlpha);
  // Four pixels of two bytes each. The parentheses make eight zero bytes; braces would make the
  // two bytes 8 and 0.
  EXPECT_EQ(qortest::PixelsOf(image), Bytes(8, 0));
  QORPixelImage copy(image);
  // Writing to the copy first and then reading the original shows that a change does not reach
  // through, whenever the pixels are actually copied.
  copy.GetPixelsToModify()[0] = 9;
  EXPECT_EQ(image.GetPixels()[0], 0);
  // The copy is an object of its own with a single reference; copying must not add to a shared
  // count.
  EXPECT_EQ(copy.GetRefCount(), 1u);
}

}  // namespace
