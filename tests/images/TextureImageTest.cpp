// Texture images: references, the list of loaded images and its answers
// after a file changed, bare names and the resource folder.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "QORTestImageFiles.h"
#include "QORGraphicMaterial.h"
#include "QORTestSupport.h"
#include "QORTexturePixelImage.h"

using qortest::Bytes;
using qortest::ScopedEnv;
using qortest::TempDir;
using qortest::TestPixels;
using qortest::WriteFile;

namespace {

// A folder with one small PNG, and the list's size before the test.
class TextureImageList : public ::testing::Test {
protected:
  void SetUp() override {
    _baseline = QORTexturePixelImage::GetLoadedImageCount();
    WriteFile(_path, qortest::EncodePNG(2, 2, 3, TestPixels(2, 2, 3)));
  }
  void TearDown() override { EXPECT_EQ(QORTexturePixelImage::GetLoadedImageCount(), _baseline) << "an image leaked"; }

  TempDir _dir;
  const std::string _path = _dir.file("texture.png");
  int _baseline = 0;
};

TEST_F(TextureImageList, GetImageTwiceIsOneObjectWithTwoReferences) {
  QORTexturePixelImage* first = QORTexturePixelImage::GetImage(_path.c_str(), QORReadOnly);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetReferenceNumber(), 1);
  EXPECT_EQ(first->GetListedPath(), _path);
  EXPECT_TRUE(first->IsAKindOf("QORPixelImage"));
  EXPECT_TRUE(first->IsAKindOf("QORTexturePixelImage"));

  QORTexturePixelImage* second = QORTexturePixelImage::GetImage(_path.c_str(), QORReadOnly);
  EXPECT_EQ(second, first);
  EXPECT_EQ(first->GetReferenceNumber(), 2);
  EXPECT_EQ(first->GetRefCount(), 2u);
  EXPECT_EQ(QORTexturePixelImage::GetLoadedImageCount(), _baseline + 1);

  // The list answers without adding a reference.
  EXPECT_EQ(QORTexturePixelImage::GetImageFromList(_path.c_str()), first);
  EXPECT_EQ(first->GetReferenceNumber(), 2);

  first->SubReference();
  EXPECT_EQ(QORTexturePixelImage::GetImageFromList(_path.c_str()), first);
  first->SubReference();  // the last one frees it, and it leaves the list
  EXPECT_EQ(QORTexturePixelImage::GetImageFromList(_path.c_str()), nullptr);
  EXPECT_EQ(QORTexturePixelImage::GetLoadedImageCount(), _baseline);
}

TEST_F(TextureImageList, UnknownOrUnreadablePathsGiveNull) {
  EXPECT_EQ(QORTexturePixelImage::GetImageFromList(_path.c_str()), nullptr);
  EXPECT_EQ(QORTexturePixelImage::GetImage(_dir.file("absent.png").c_str(), QORReadOnly), nullptr);
  WriteFile(_dir.file("junk.png"), std::string("junk"));
  EXPECT_EQ(QORTexturePixelImage::GetImage(_dir.file("junk.png").c_str(), QORReadOnly), nullptr);
  EXPECT_EQ(QORTexturePixelImage::GetImage("", QORReadOnly), nullptr);
  EXPECT_EQ(QORTexturePixelImage::GetLoadedImageCount(), _baseline);
}

// How a host's later archive rewrites a file of the same name.
enum class Rewrite { OtherSize, SameSizeLaterTime, SameSizeSameTime, Replaced, Removed };
void PrintTo(Rewrite rewrite, std::ostream* out) {
  static const char* const names[] = {"other size", "same size, later time", "same size, same time", "replaced",
                                      "removed"};
  *out << names[static_cast<int>(rewrite)];
}

// A 2x2 PNG other than the fixture's whose encoding has exactly size bytes.
Bytes OtherPNGOfSize(size_t size) {
  for (int variant = 1; variant < 256; ++variant) {
    Bytes pixels = TestPixels(2, 2, 3);
    for (auto& byte : pixels) byte = static_cast<unsigned char>(byte ^ variant);
    Bytes png = qortest::EncodePNG(2, 2, 3, pixels);
    if (png.size() == size) return png;
  }
  return {};
}

const char* RewriteName(Rewrite how) {
  const char* names[] = {"OtherSize", "SameSizeLaterTime", "SameSizeSameTime", "Replaced", "Removed"};
  return names[static_cast<int>(how)];
}

// The fixture's file, listed with an image that the test holds, then
// changed in one way.
class RewrittenFile : public TextureImageList, public ::testing::WithParamInterface<Rewrite> {
protected:
  void SetUp() override {
    TextureImageList::SetUp();
    _old = QORTexturePixelImage::GetImage(_path.c_str(), QORReadOnly);
    ASSERT_NE(_old, nullptr);
    ASSERT_NO_FATAL_FAILURE(Change(GetParam()));
  }
  void TearDown() override {
    if (_old) _old->SubReference();
    _old = nullptr;
    TextureImageList::TearDown();
  }

  void Change(Rewrite how) {
    switch (how) {
      case Rewrite::OtherSize:
        WriteFile(_path, qortest::EncodePNG(3, 1, 3, TestPixels(3, 1, 3)));
        break;
      case Rewrite::SameSizeLaterTime: {
        Bytes bytes = OtherPNGOfSize(qortest::ReadFile(_path).size());
        ASSERT_FALSE(bytes.empty());
        WriteFile(_path, bytes);
        struct timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
        struct stat status {};
        ASSERT_EQ(stat(_path.c_str(), &status), 0);
        times[1].tv_sec = status.st_mtim.tv_sec + 10;
        ASSERT_EQ(utimensat(AT_FDCWD, _path.c_str(), times, 0), 0);
        break;
      }
      case Rewrite::SameSizeSameTime: {
        // Rewritten in place (same inode) with as many bytes, and the old
        // modification time put back, as an extraction within one tick of the
        // file system's clock, or a tool that keeps entry times, leaves it.
        struct stat before {};
        ASSERT_EQ(stat(_path.c_str(), &before), 0);
        Bytes bytes = OtherPNGOfSize(static_cast<size_t>(before.st_size));
        ASSERT_FALSE(bytes.empty());
        WriteFile(_path, bytes);
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, _path.c_str(), times, 0), 0);
        struct stat after {};
        ASSERT_EQ(stat(_path.c_str(), &after), 0);
        ASSERT_EQ(after.st_ino, before.st_ino);
        ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        break;
      }
      case Rewrite::Replaced:  // a new file renamed over the old one
        WriteFile(_path + ".new", qortest::EncodePNG(2, 2, 3, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
        std::filesystem::rename(_path + ".new", _path);
        break;
      case Rewrite::Removed:
        std::filesystem::remove(_path);
        break;
    }
  }

  QORTexturePixelImage* _old = nullptr;
};

TEST_P(RewrittenFile, TheOldImageLeavesTheListAndLivesForItsHolder) {
  EXPECT_EQ(QORTexturePixelImage::GetImageFromList(_path.c_str()), nullptr);
  EXPECT_EQ(_old->GetListedPath(), QORString()) << "no longer listed";
  EXPECT_EQ(_old->GetReferenceNumber(), 1) << "still alive for its holder";
}

INSTANTIATE_TEST_SUITE_P(Ways, RewrittenFile,
                         ::testing::Values(Rewrite::OtherSize, Rewrite::SameSizeLaterTime, Rewrite::SameSizeSameTime,
                                           Rewrite::Replaced, Rewrite::Removed),
                         [](const auto& info) { return std::string(RewriteName(info.param)); });

class RewrittenFileStillThere : public RewrittenFile {};

TEST_P(RewrittenFileStillThere, IsLoadedAfreshAsANewListedImage) {
  QORTexturePixelImage* fresh = QORTexturePixelImage::GetImage(_path.c_str(), QORReadOnly);
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, _old);
  EXPECT_EQ(fresh->GetReferenceNumber(), 1);
  EXPECT_EQ(QORTexturePixelImage::GetImageFromList(_path.c_str()), fresh);
  fresh->SubReference();
  // Freeing the stale image leaves the new entry alone.
  _old->SubReference();
  _old = nullptr;
  EXPECT_EQ(QORTexturePixelImage::GetLoadedImageCount(), _baseline);
}

INSTANTIATE_TEST_SUITE_P(Ways, RewrittenFileStillThere,
                         ::testing::Values(Rewrite::OtherSize, Rewrite::SameSizeLaterTime, Rewrite::SameSizeSameTime,
                                           Rewrite::Replaced),
                         [](const auto& info) { return std::string(RewriteName(info.param)); });

TEST_F(TextureImageList, FileRewrittenInAnotherSizeLoadsTheNewSize) {
  QORTexturePixelImage* old = QORTexturePixelImage::GetImage(_path.c_str(), QORReadOnly);
  ASSERT_NE(old, nullptr);
  WriteFile(_path, qortest::EncodePNG(3, 1, 3, TestPixels(3, 1, 3)));
  QORTexturePixelImage* fresh = QORTexturePixelImage::GetImage(_path.c_str(), QORReadOnly);
  ASSERT_NE(fresh, nullptr);
  int width = 0, height = 0;
  fresh->GetSize(width, height);
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 1);
  fresh->SubReference();
  old->SubReference();
}

TEST_F(TextureImageList, RemovedFileLoadsNothing) {
  QORTexturePixelImage* old = QORTexturePixelImage::GetImage(_path.c_str(), QORReadOnly);
  ASSERT_NE(old, nullptr);
  std::filesystem::remove(_path);
  EXPECT_EQ(QORTexturePixelImage::GetImage(_path.c_str(), QORReadOnly), nullptr);
  old->SubReference();
}

// Extracting the same archive twice into one folder writes identical bytes
// again: the image stays listed and shared.
TEST_F(TextureImageList, FileWrittenAgainWithTheSameBytesKeepsItsImage) {
  QORTexturePixelImage* image = QORTexturePixelImage::GetImage(_path.c_str(), QORReadOnly);
  ASSERT_NE(image, nullptr);
  const Bytes bytes = qortest::ReadFile(_path);
  std::filesystem::remove(_path);
  WriteFile(_path, bytes);  // a new file: another inode and time, the same bytes
  EXPECT_EQ(QORTexturePixelImage::GetImageFromList(_path.c_str()), image);
  QORTexturePixelImage* again = QORTexturePixelImage::GetImage(_path.c_str(), QORReadOnly);
  EXPECT_EQ(again, image);
  EXPECT_EQ(image->GetReferenceNumber(), 2);
  image->SubReference();
  image->SubReference();
}


TEST_F(TextureImageList, DestroyFreesOnlyAnImageWithoutReferences) {
  QORTexturePixelImage* image = QORTexturePixelImage::GetImage(_path.c_str(), QORReadOnly);
  ASSERT_NE(image, nullptr);
  image->Destroy();  // one reference held: stays
  EXPECT_EQ(QORTexturePixelImage::GetImageFromList(_path.c_str()), image);
  image->AddRef();
  EXPECT_EQ(image->GetReferenceNumber(), 2);
  EXPECT_EQ(image->Release(), 1u);
  EXPECT_EQ(image->GetReferenceNumber(), 1);

  // A copy is a separate image: no references, not listed.
  QORTexturePixelImage* copy = new QORTexturePixelImage(*image);
  EXPECT_EQ(copy->GetReferenceNumber(), 0);
  EXPECT_EQ(copy->GetListedPath(), QORString());
  EXPECT_EQ(qortest::PixelsOf(*copy), qortest::PixelsOf(*image));
  copy->SubReference();  // nothing to give back: nothing happens
  EXPECT_EQ(copy->GetReferenceNumber(), 0);
  copy->Destroy();
  EXPECT_EQ(QORTexturePixelImage::GetImageFromList(_path.c_str()), image);

  EXPECT_EQ(image->Release(), 0u);  // the last reference: freed and unlisted
  EXPECT_EQ(QORTexturePixelImage::GetImageFromList(_path.c_str()), nullptr);
}

TEST_F(TextureImageList, AnImageHeldByAMaterialOutlivesItsBuilder) {
  QORTexturePixelImage* image = QORTexturePixelImage::GetImage(_path.c_str(), QORReadOnly);
  ASSERT_NE(image, nullptr);
  auto* material = new QORGraphicMaterial();
  material->SetTextureImage(image);
  image->SubReference();
  image->Destroy();
  EXPECT_EQ(QORTexturePixelImage::GetImageFromList(_path.c_str()), image);
  EXPECT_EQ(image->GetReferenceNumber(), 1);
  material->Destroy();  // gives back the image's last reference
  EXPECT_EQ(QORTexturePixelImage::GetImageFromList(_path.c_str()), nullptr);
}

TEST(TextureImage, MadeFromAPixelImageNeedsNoSource) {
  auto* source = new QORPixelImage(2, 1, QORPixelFormatRGB);
  source->GetPixelsToModify()[0] = 42;
  auto* texture = new QORTexturePixelImage(*source);
  source->Release();
  EXPECT_EQ(texture->GetReferenceNumber(), 0);
  EXPECT_EQ(texture->GetFormat(), QORPixelFormatRGB);
  EXPECT_EQ(texture->GetPixels()[0], 42);
  texture->AddReference();
  texture->SubReference();  // freed here
}

// Bare names and the resource folder ---------------------------------------

TEST(ImageResources, BareNamesAreFoundInTheResourceFolder) {
  TempDir dir;
  ScopedEnv resources("QOR_RESOURCE_DIR", dir.path().c_str());
  EXPECT_EQ(QORPixelImage::GetResourceDirectory(), dir.path());
  WriteFile(dir.file("sky.bmp"), qortest::EncodeBMP(2, 2, 3, TestPixels(2, 2, 3)));
  WriteFile(dir.file("both.jpg"), qortest::EncodeJPEG(2, 2, 3, TestPixels(2, 2, 3)));
  WriteFile(dir.file("both.png"), qortest::EncodePNG(2, 2, 3, TestPixels(2, 2, 3)));

  EXPECT_EQ(QORPixelImage::ResolveImageName("sky"), dir.file("sky.bmp"));
  EXPECT_EQ(QORPixelImage::ResolveImageName("both"), dir.file("both.png")) << ".png is tried first";
  EXPECT_EQ(QORPixelImage::ResolveImageName("nothing"), QORString());
  // Anything with a folder or an extension is used as it is.
  EXPECT_EQ(QORPixelImage::ResolveImageName("sky.bmp"), "sky.bmp");
  EXPECT_EQ(QORPixelImage::ResolveImageName("some/where"), "some/where");

  QORPixelImage* image = QORPixelImage::CreateFromFile("sky", QORReadOnly, 0);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetSourcePath(), dir.file("sky.bmp"));
  image->Release();
  image = ReadBMPPixelImage("sky", QORReadOnly);
  ASSERT_NE(image, nullptr);
  image->Release();
  EXPECT_EQ(ReadJPEGPixelImage("sky", QORReadOnly), nullptr);
  image = ReadJPEGPixelImage("both", QORReadOnly);  // finds both.png first: not a JPEG
  EXPECT_EQ(image, nullptr);

  QORTexturePixelImage* texture = QORTexturePixelImage::GetImage("sky", QORReadOnly);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(QORTexturePixelImage::GetImageFromList("sky"), texture);
  {
    // Another resource folder: the bare name no longer means that file.
    TempDir other;
    ScopedEnv elsewhere("QOR_RESOURCE_DIR", other.path().c_str());
    EXPECT_EQ(QORTexturePixelImage::GetImageFromList("sky"), nullptr);
  }
  texture->SubReference();
}

TEST(ImageResources, TheDefaultEnvironmentMapIsGeneratedIntoTheBuildTree) {
  ScopedEnv noOverride("QOR_RESOURCE_DIR", nullptr);
  const QORString folder = QORPixelImage::GetResourceDirectory();
  EXPECT_TRUE(std::filesystem::is_directory(folder.str())) << folder.str();
  QORPixelImage* image = QORPixelImage::CreateFromFile("VELMO_EnvironmentMap_Default_256x256", QORReadOnly, 0);
  ASSERT_NE(image, nullptr);
  int width = 0, height = 0;
  image->GetSize(width, height);
  EXPECT_EQ(width, 256);
  EXPECT_EQ(height, 256);
  EXPECT_EQ(image->GetFormat(), QORPixelFormatRGB);
  // Sky above, ground below: the top row is bluer than the bottom row.
  const unsigned char* top = image->GetPixels();
  const unsigned char* bottom = top + 255 * 256 * 3;
  EXPECT_GT(top[2], bottom[2]);
  EXPECT_EQ(image->ChangeFormat(QORPixelFormatRGBA), S_OK);
  EXPECT_EQ(image->GetbytesPerPixel(), 4);
  image->Release();
}

}  // namespace
