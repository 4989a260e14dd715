// Bitmaps in the layouts of the standard BMP suite's good files that the
// image library alone does not read: run-length encoded 8- and 4-bit,
// top-down, and 16- or 24-bit with a palette present; and palette bitmaps
// whose pixels index past their palette, which the library alone would
// colour with whatever its memory held. The tests write each file byte by
// byte and check every decoded pixel; damaged bitmaps stay refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "QORImageEncoder.h"
#include "QORPixelImage.h"

namespace {

using Bytes = std::vector<uint8_t>;
using RGB = std::vector<std::vector<uint8_t>>;  // rows top first, three bytes a pixel

struct Bitmap {
  int32_t width;
  int32_t height;  // negative: rows stored top-down
  uint16_t bitsPerPixel;
  uint32_t compression;
  Bytes palette;  // blue, green, red, reserved per entry
  Bytes masks;    // after the 40-byte header, for bit fields
  Bytes pixels;   // as stored
};

Bytes Write(const Bitmap& bitmap) {
  Bytes afterHeader = bitmap.masks;
  afterHeader.insert(afterHeader.end(), bitmap.palette.begin(), bitmap.palette.end());
  return QOREncodeBMPLayout(bitmap.width, bitmap.height, bitmap.bitsPerPixel, bitmap.compression,
                            static_cast<uint32_t>(bitmap.palette.size() / 4), afterHeader, bitmap.pixels);
}

// Entry i is (i * 16, 255 - i * 16, i * 4) as red, green, blue.
Bytes Palette(int entries) {
  Bytes palette;
  for (int i = 0; i < entries; ++i) {
    palette.push_back(static_cast<uint8_t>(i * 4));
    palette.push_back(static_cast<uint8_t>(255 - i * 16));
    palette.push_back(static_cast<uint8_t>(i * 16));
    palette.push_back(0);
  }
  return palette;
}

std::vector<uint8_t> Entry(int i) {
  return {static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 16), static_cast<uint8_t>(i * 4)};
}

// The rows of those palette entries; an index at or past `held` (the entries
// the file holds) is black.
RGB Rows(const std::vector<std::vector<int>>& indices, int held = 256) {
  RGB rows;
  for (const auto& row : indices) {
    std::vector<uint8_t> bytes;
    for (int i : row) {
      const auto e = i < held ? Entry(i) : std::vector<uint8_t>{0, 0, 0};
      bytes.insert(bytes.end(), e.begin(), e.end());
    }
    rows.push_back(bytes);
  }
  return rows;
}

struct GoodCase {
  const char* name;
  Bitmap bitmap;
  RGB expected;
};

std::vector<GoodCase> GoodCases() {
  return {
      // Bottom row: two of 1, two of 2; top row: literal 0 1 2, one of 3.
      {"Rle8",
       {4, 2, 8, 1, Palette(4), {}, {2, 1, 2, 2, 0, 0, 0, 3, 0, 1, 2, 0, 1, 3, 0, 1}},
       Rows({{0, 1, 2, 3}, {1, 1, 2, 2}})},
      // Bottom row: a delta of two, then three alternating 3 4; top row:
      // literal 1 2 3 4 5 (three bytes, padded to four).
      {"Rle4",
       {5, 2, 4, 2, Palette(16), {}, {0, 2, 2, 0, 3, 0x34, 0, 0, 0, 5, 0x12, 0x34, 0x50, 0, 0, 1}},
       Rows({{1, 2, 3, 4, 5}, {0, 0, 3, 4, 3}})},
      // Rows stored top first: (1,2,3) (4,5,6) over (7,8,9) (10,11,12).
      {"TopDown24",
       {2, -2, 24, 0, {}, {}, {3, 2, 1, 6, 5, 4, 0, 0, 9, 8, 7, 12, 11, 10, 0, 0}},
       {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}},
      {"TopDown8", {2, -2, 8, 0, Palette(4), {}, {1, 2, 0, 0, 3, 0, 0, 0}}, Rows({{1, 2}, {3, 0}})},
      // 5-6-5 bit fields: full red, full green; a palette of two entries
      // before the pixels means nothing.
      {"Rgb16BitFields565WithPalette",
       {2, 1, 16, 3, Palette(2), {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0}, {0x00, 0xF8, 0xE0, 0x07}},
       {{255, 0, 0, 0, 255, 0}}},
      {"Rgb24WithPalette", {1, 1, 24, 0, Palette(3), {}, {30, 20, 10, 0}}, {{10, 20, 30}}},
      // Palettes with fewer entries than the pixels index.
      {"Palette8ShorterThanItsIndices", {4, 1, 8, 0, Palette(2), {}, {0, 1, 5, 200}}, Rows({{0, 1, 5, 200}}, 2)},
      {"Palette4ShorterThanItsIndices", {2, 1, 4, 0, Palette(3), {}, {0x2F, 0, 0, 0}}, Rows({{2, 15}}, 3)},
      {"Palette1WithOneEntry", {3, 1, 1, 0, Palette(1), {}, {0xA0, 0, 0, 0}}, Rows({{1, 0, 1}}, 1)},
      // One run of index 0 and one of index 7, then the end of the bitmap.
      {"Rle8ShorterThanItsIndices", {2, 1, 8, 1, Palette(1), {}, {1, 0, 1, 7, 0, 1}}, Rows({{0, 7}}, 1)},
  };
}

// Fills a stretch of the stack below the caller's frame with a pattern, so
// that a decoder reading memory that it never wrote shows it as wrong pixels
// instead of the zeros of a fresh stack.
[[gnu::noinline]] void DirtyStack() {
  volatile unsigned char junk[64 * 1024];
  for (auto& byte : junk) byte = 0xA5;
}

// Shown by name where GoogleTest prints a case.
void PrintTo(const GoodCase& c, std::ostream* out) { *out << c.name; }

class GoodBitmap : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodBitmap, LoadsWithTheRightPixels) {
  const GoodCase& c = GetParam();
  const Bytes file = Write(c.bitmap);
  DirtyStack();
  QORPixelImage* image = QORDecodePixelImage(file.data(), static_cast<long long>(file.size()));
  ASSERT_NE(image, nullptr);
  int width = 0, height = 0;
  image->GetSize(width, height);
  EXPECT_EQ(width, static_cast<int>(c.expected[0].size() / 3));
  EXPECT_EQ(height, static_cast<int>(c.expected.size()));
  ASSERT_EQ(image->GetFormat(), QORPixelFormatRGB);
  const uint8_t* pixels = image->GetPixels();
  ASSERT_NE(pixels, nullptr);
  RGB rows;
  for (int y = 0; y < height; ++y) rows.emplace_back(pixels + y * width * 3, pixels + (y + 1) * width * 3);
  EXPECT_EQ(rows, c.expected);
  image->Release();
}

std::string GoodName(const ::testing::TestParamInfo<GoodCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(BmpSuiteLayouts, GoodBitmap, ::testing::ValuesIn(GoodCases()), GoodName);

struct BadCase {
  const char* name;
  Bitmap bitmap;
};

std::vector<BadCase> BadCases() {
  return {
      {"RleStoredTopDown", {2, -1, 8, 1, Palette(2), {}, {2, 1, 0, 1}}},
      {"RleRunPastTheRow", {2, 1, 8, 1, Palette(2), {}, {3, 1, 0, 1}}},
      {"RleLiteralPastTheRow", {2, 1, 8, 1, Palette(4), {}, {0, 3, 1, 2, 3, 0, 0, 1}}},
      {"RleDeltaOutsideTheBitmap", {2, 1, 8, 1, Palette(2), {}, {0, 2, 0, 5, 0, 1}}},
      {"RleWithoutItsEnd", {2, 1, 8, 1, Palette(2), {}, {2, 1}}},
      {"RleLiteralCutShort", {4, 1, 8, 1, Palette(4), {}, {0, 4, 1, 2}}},
  };
}

void PrintTo(const BadCase& c, std::ostream* out) { *out << c.name; }

class BadBitmap : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadBitmap, IsRefused) {
  const Bytes file = Write(GetParam().bitmap);
  EXPECT_EQ(QORDecodePixelImage(file.data(), static_cast<long long>(file.size())), nullptr);
}

std::string BadName(const ::testing::TestParamInfo<BadCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(DamagedRunLength, BadBitmap, ::testing::ValuesIn(BadCases()), BadName);

// A 12-byte (core) header: three-byte palette entries, 16-bit sizes. The
// palette holds entries 0 to 3; the 2x1 8-bit pixels are 3 and 9.
Bytes CoreBitmap(uint32_t paletteEntries) {
  const uint32_t offset = 14 + 12 + paletteEntries * 3;
  Bytes out = {'B', 'M'};
  auto put = [&out](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  put(offset + 4, 4);
  put(0, 4);
  put(offset, 4);
  put(12, 4);
  put(2, 2);  // width
  put(1, 2);  // height
  put(1, 2);  // planes
  put(8, 2);  // bits per pixel
  for (uint32_t i = 0; i < paletteEntries; ++i) {
    const auto e = Entry(static_cast<int>(i));
    out.insert(out.end(), {e[2], e[1], e[0]});
  }
  out.insert(out.end(), {3, 9, 0, 0});
  return out;
}

TEST(PaletteBitmap, CoreHeaderPaletteIsReadWhole) {
  const Bytes file = CoreBitmap(4);
  DirtyStack();
  QORPixelImage* image = QORDecodePixelImage(file.data(), static_cast<long long>(file.size()));
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->GetFormat(), QORPixelFormatRGB);
  const uint8_t* pixels = image->GetPixels();
  EXPECT_EQ(RGB({{pixels, pixels + 6}}), Rows({{3, 9}}, 4));
  image->Release();
}

TEST(PaletteBitmap, PaletteStartingInsideTheHeaderIsRefused) {
  // The 40-byte header's bitmap with its pixels said to start five bytes
  // before the header ends, and a core bitmap with no palette at all.
  Bytes inside = Write({2, 1, 8, 0, Palette(2), {}, {0, 1, 0, 0}});
  inside[10] = 49;
  inside[11] = inside[12] = inside[13] = 0;
  EXPECT_EQ(QORDecodePixelImage(inside.data(), static_cast<long long>(inside.size())), nullptr);
  const Bytes none = CoreBitmap(0);
  EXPECT_EQ(QORDecodePixelImage(none.data(), static_cast<long long>(none.size())), nullptr);
}

}  // namespace
