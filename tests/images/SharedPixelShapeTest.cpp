// Equal bytes are not equal pixels: a grey 12x1 image and an RGB 4x1 image
// may hold the same 12 bytes. Images set on materials share their buffer
// only with images of the same size and format, so that a conversion or a
// fill that one of them keeps is never handed to an image of another shape.
// Every result is checked against the same step on a private copy.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QORGraphicMaterial.h"
#include "QORTestImageFiles.h"
#include "QORTestSupport.h"
#include "QORTexturePixelImage.h"

using qortest::Bytes;
using qortest::PixelsOf;
using qortest::TempDir;
using qortest::WriteFile;

namespace {

// Twelve bytes fit every pixel size (1 to 4 bytes a pixel).
constexpr int kBytes = 12;

struct Shape {
  const char* name;
  int width;
  int height;
  QORPixelImageFormat format;
  int bytesPerPixel;
};

const Shape kShapes[] = {
    {"Grey12x1", 12, 1, QORPixelFormatGrey, 1},         {"Grey6x2", 6, 2, QORPixelFormatGrey, 1},
    {"GreyAlpha6x1", 6, 1, QORPixelFormatGreyAlpha, 2}, {"RGB4x1", 4, 1, QORPixelFormatRGB, 3},
    {"RGBA3x1", 3, 1, QORPixelFormatRGBA, 4},
};

struct Target {
  const char* name;
  QORPixelImageFormat format;
  int bytesPerPixel;
};

const Target kTargets[] = {{"Grey", QORPixelFormatGrey, 1},
                           {"GreyAlpha", QORPixelFormatGreyAlpha, 2},
                           {"RGB", QORPixelFormatRGB, 3},
                           {"RGBA", QORPixelFormatRGBA, 4}};

// Two images of the same bytes: the first is converted (and filled) before
// the second is.
struct SameBytes {
  Shape first;
  Shape second;
  Target target;
  std::string name;
};

void PrintTo(const SameBytes& c, std::ostream* out) { *out << c.name; }

std::vector<SameBytes> EveryPairOfShapes() {
  std::vector<SameBytes> cases;
  for (const Shape& first : kShapes)
    for (const Shape& second : kShapes)
      for (const Target& target : kTargets)
        if (&first != &second)
          cases.push_back({first, second, target, std::string(first.name) + "_" + second.name + "_To" + target.name});
  return cases;
}

Bytes TheBytes() {
  Bytes bytes(kBytes);
  for (int i = 0; i < kBytes; ++i) bytes[i] = static_cast<unsigned char>(17 + 19 * i);
  return bytes;
}

// An image of its own, never shared: the plain version of every step.
struct PrivateCopy {
  explicit PrivateCopy(const Shape& shape) : image(shape.width, shape.height, shape.format) {
    const Bytes bytes = TheBytes();
    std::memcpy(image.GetPixelsToModify(), bytes.data(), bytes.size());
  }
  QORPixelImage image;
};

class SharedPixelShape : public ::testing::TestWithParam<SameBytes> {
protected:
  // A texture image loaded from a PNG file of the shape, as a texture
  // material gets it, then set on a material of its own.
  QORTexturePixelImage* OnMaterial(const Shape& shape, QORGraphicMaterial*& material) {
    const std::string path = _dir.file(std::string(shape.name) + ".png");
    WriteFile(path, qortest::EncodePNG(shape.width, shape.height, shape.bytesPerPixel, TheBytes()));
    QORTexturePixelImage* image = QORTexturePixelImage::GetImage(path.c_str(), QORReadOnly);
    if (!image) return nullptr;
    material = new QORGraphicMaterial;
    material->AddReference();
    material->SetTextureImage(image);
    image->SubReference();
    image->Destroy();
    _materials.push_back(material);
    return material->GetTextureImage();
  }

  void TearDown() override {
    for (QORGraphicMaterial* material : _materials) material->SubReference();
  }

  TempDir _dir;
  std::vector<QORGraphicMaterial*> _materials;
};

TEST_P(SharedPixelShape, EveryConversionAndFillEqualsThatOfAPrivateCopy) {
  const SameBytes& c = GetParam();
  QORGraphicMaterial* one = nullptr;
  QORGraphicMaterial* two = nullptr;
  QORTexturePixelImage* first = OnMaterial(c.first, one);
  QORTexturePixelImage* second = OnMaterial(c.second, two);
  ASSERT_TRUE(first && second);
  ASSERT_EQ(first->GetFormat(), c.first.format);
  ASSERT_EQ(second->GetFormat(), c.second.format);
  ASSERT_EQ(PixelsOf(*first), PixelsOf(*second)) << "the same bytes";

  const int bytesPerPixel = c.target.bytesPerPixel;
  const int offset = bytesPerPixel - 1;
  for (const auto& [shape, image] : {std::pair{c.first, first}, std::pair{c.second, second}}) {
    SCOPED_TRACE(shape.name);
    PrivateCopy plain(shape);
    ASSERT_EQ(S_OK, plain.image.ChangeFormat(c.target.format));
    ASSERT_EQ(S_OK, image->ChangeFormat(c.target.format));
    EXPECT_EQ(image->GetFormat(), c.target.format);
    int width = 0, height = 0;
    image->GetSize(width, height);
    EXPECT_EQ(width, shape.width);
    EXPECT_EQ(height, shape.height);
    EXPECT_EQ(image->GetByteCount(), static_cast<long long>(shape.width) * shape.height * bytesPerPixel);
    EXPECT_EQ(PixelsOf(*image), PixelsOf(plain.image));

    // The byte a reflection sets in every pixel, filled the shared way and
    // by the plain loop.
    ASSERT_EQ(S_OK, image->FillPixelByte(offset, 77));
    unsigned char* own = plain.image.GetPixelsToModify();
    for (long long at = offset; at < plain.image.GetByteCount(); at += bytesPerPixel) own[at] = 77;
    EXPECT_EQ(PixelsOf(*image), PixelsOf(plain.image));
  }
}

INSTANTIATE_TEST_SUITE_P(EqualBytes, SharedPixelShape, ::testing::ValuesIn(EveryPairOfShapes()),
                         [](const ::testing::TestParamInfo<SameBytes>& info) { return info.param.name; });

TEST(SharedPixelShape, MaterialsShareEqualBytesOnlyAsPixelsOfOneSizeAndFormat) {
  TempDir dir;
  std::vector<QORTexturePixelImage*> images;
  std::vector<QORGraphicMaterial*> materials;
  // Each shape twice.
  for (int round = 0; round < 2; ++round)
    for (const Shape& shape : kShapes) {
      auto* image = new QORTexturePixelImage(shape.width, shape.height, shape.format);
      const Bytes bytes = TheBytes();
      std::memcpy(image->GetPixelsToModify(), bytes.data(), bytes.size());
      auto* material = new QORGraphicMaterial;
      material->AddReference();
      material->SetTextureImage(image);
      materials.push_back(material);
      images.push_back(material->GetTextureImage());
    }
  const size_t shapes = std::size(kShapes);
  for (size_t i = 0; i < images.size(); ++i)
    for (size_t j = 0; j < images.size(); ++j)
      EXPECT_EQ(images[i]->GetPixels() == images[j]->GetPixels(), i % shapes == j % shapes)
          << kShapes[i % shapes].name << " and " << kShapes[j % shapes].name;
  for (QORGraphicMaterial* material : materials) material->SubReference();
}

}  // namespace
