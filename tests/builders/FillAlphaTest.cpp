// The reflectivity fill on images of every pixel layout: only the alpha
// byte of a four-byte pixel is written, and never a colour byte of an
// image that kept fewer bytes a pixel.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "QORPixelImage.h"
#include "QORRmaImportBuilderSupport.h"

namespace {

struct FillCase {
  const char* name;
  QORPixelImageFormat format;
  int width;
  int height;
  std::vector<long long> written;  // positions that receive the fill
};

void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

class FillAlphaTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillAlphaTest, WritesOnlyAlphaBytes) {
  const FillCase& c = GetParam();
  QORPixelImage image(c.width, c.height, c.format);
  constexpr unsigned char kFill = 0xA7;
  QORRmaBuilderSupport::FillAlpha(image, kFill);

  const unsigned char* pixels = image.GetPixels();
  if (!pixels) {
    EXPECT_TRUE(c.written.empty());
    return;
  }
  std::vector<long long> written;
  for (long long at = 0; at < image.GetByteCount(); ++at) {
    if (pixels[at] == kFill)
      written.push_back(at);
    else
      EXPECT_EQ(0, pixels[at]) << "byte " << at;
  }
  EXPECT_EQ(c.written, written);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, FillAlphaTest,
    ::testing::Values(FillCase{"RgbaTwoByTwo", QORPixelFormatRGBA, 2, 2, {3, 7, 11, 15}},
                      FillCase{"RgbaOnePixel", QORPixelFormatRGBA, 1, 1, {3}},
                      FillCase{"RgbKeepsColours", QORPixelFormatRGB, 2, 2, {}},
                      FillCase{"GreyAlphaKeepsGrey", QORPixelFormatGreyAlpha, 3, 2, {}},
                      FillCase{"GreyOfThreeBytes", QORPixelFormatGrey, 3, 1, {}},
                      FillCase{"GreyKeepsEveryByte", QORPixelFormatGrey, 8, 2, {}},
                      FillCase{"WithoutPixels", QORPixelFormatRGBA, 0, 5, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
