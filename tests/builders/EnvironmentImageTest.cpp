// Choice of the environment image: the feature's own link, the settings,
// the built-in default, and how each is loaded.
#include <filesystem>

#include "BuilderTestSupport.h"
#include "QORPixelImage.h"

using namespace qortest;

namespace {

class EnvironmentImageTest : public BuilderFixture {
protected:
  QORTexturePixelImage* Choose(const QORUnicodeString& link = QORUnicodeString()) {
    return Access::GetDefaultEnvironmentImage(*_services, link);
  }
  // Gives back the reference the choice handed out.
  static void Drop(QORTexturePixelImage* image) {
    if (image) image->SubReference();
  }

  void SetUp() override {
    // A settings image whose content differs from the default (alpha 77).
    _settingsImage = _files.file("env.png");
    WriteFile(_settingsImage, RgbaPNG(77));
    _services = &Services({RepImageEntry({Listed(5, "reflect.png")}), BinaryEntry("reflect.png", RgbaPNG(33))});
  }

  std::string _settingsImage;
  QORRmaImportServices* _services = nullptr;
};

TEST_F(EnvironmentImageTest, LinkedImageIsLoadedFromTheArchive) {
  QORTexturePixelImage* image = Choose(Urn(5));
  ASSERT_NE(nullptr, image);
  EXPECT_EQ(std::vector<int>({33, 33}), Alphas(image));
  EXPECT_EQ(1, image->GetReferenceNumber());
  EXPECT_FALSE(image->GetListedPath().IsEmpty());
  Drop(image);
}

TEST_F(EnvironmentImageTest, LinkThatFailsHasNoFallBack) {
  WriteSettings("EnvImagePath = " + _settingsImage + "\nEnvImageType = 0\n");
  EXPECT_EQ(nullptr, Choose(Urn(6)));
  EXPECT_EQ(nullptr, Choose(QORUnicodeString("not a urn")));
}

// The default reaches the readers, not the platform's list of images: the
// image comes back unlisted with the default's pixels.
struct DefaultCase {
  const char* name;
  const char* settings;  // null: no repository at all
};
// Test names show the case, not its bytes.
void PrintTo(const DefaultCase& c, std::ostream* out) { *out << c.name; }

class EnvironmentImageDefaultTest : public EnvironmentImageTest, public ::testing::WithParamInterface<DefaultCase> {};

TEST_P(EnvironmentImageDefaultTest, DefaultIsLoadedThroughTheReaders) {
  const DefaultCase& c = GetParam();
  if (c.settings) {
    std::string text = c.settings;
    const std::string marker = "@";
    if (const size_t at = text.find(marker); at != std::string::npos) text.replace(at, 1, _settingsImage);
    WriteSettings(text);
  }
  QORTexturePixelImage* image = Choose();
  ASSERT_NE(nullptr, image);
  EXPECT_EQ(std::vector<int>({200, 200}), Alphas(image));
  EXPECT_TRUE(image->GetListedPath().IsEmpty());
  EXPECT_EQ(1, image->GetReferenceNumber());
  Drop(image);
}

INSTANTIATE_TEST_SUITE_P(Choices, EnvironmentImageDefaultTest,
                         ::testing::Values(DefaultCase{"NoRepository", nullptr},
                                           DefaultCase{"EmptyPathTypeZero", "EnvImagePath = \nEnvImageType = 0\n"},
                                           DefaultCase{"EmptyPathTypeOne", "EnvImageType = 1\n"},
                                           DefaultCase{"TypeTwoIgnoresPath", "EnvImagePath = @\nEnvImageType = 2\n"},
                                           DefaultCase{"NegativeTypeIgnoresPath",
                                                       "EnvImagePath = @\nEnvImageType = -1\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EnvironmentImageTest, TypeZeroLoadsThePathThroughTheImageList) {
  WriteSettings("EnvImagePath = " + _settingsImage + "\nEnvImageType = 0\n");
  QORTexturePixelImage* image = Choose();
  ASSERT_NE(nullptr, image);
  EXPECT_EQ(std::vector<int>({77, 77}), Alphas(image));
  EXPECT_EQ(image, QORTexturePixelImage::GetImageFromList(QORString(_settingsImage)));
  // A second choice shares the listed image.
  QORTexturePixelImage* again = Choose();
  EXPECT_EQ(image, again);
  EXPECT_EQ(2, image->GetReferenceNumber());
  Drop(again);
  Drop(image);
}

TEST_F(EnvironmentImageTest, AbsentTypeCountsAsZero) {
  WriteSettings("EnvImagePath = " + _settingsImage + "\n");
  QORTexturePixelImage* image = Choose();
  ASSERT_NE(nullptr, image);
  EXPECT_EQ(std::vector<int>({77, 77}), Alphas(image));
  Drop(image);
}

TEST_F(EnvironmentImageTest, TypeZeroPathThatDoesNotLoadGivesNull) {
  WriteSettings("EnvImagePath = " + _files.file("missing.png") + "\nEnvImageType = 0\n");
  EXPECT_EQ(nullptr, Choose());
}

TEST_F(EnvironmentImageTest, TypeOneResolvesToTheRealPath) {
  std::filesystem::create_directories(_files.file("sub"));
  std::filesystem::create_symlink(_settingsImage, _files.file("link.png"));
  const std::string realPath = std::filesystem::canonical(_settingsImage).string();
  WriteSettings("EnvImagePath = " + _files.path() + "/sub/../link.png\nEnvImageType = 1\n");
  QORTexturePixelImage* image = Choose();
  ASSERT_NE(nullptr, image);
  EXPECT_EQ(std::vector<int>({77, 77}), Alphas(image));
  EXPECT_EQ(image, QORTexturePixelImage::GetImageFromList(QORString(realPath)));
  Drop(image);
}

// A path that does not resolve still marks the name as the settings', so
// the default name is asked of the image list, never of the readers.
TEST_F(EnvironmentImageTest, TypeOneThatDoesNotResolveAsksTheListForTheDefault) {
  WriteSettings("EnvImagePath = " + _files.file("missing.png") + "\nEnvImageType = 1\n");
  QORTexturePixelImage* image = Choose();
  ASSERT_NE(nullptr, image);
  EXPECT_EQ(std::vector<int>({200, 200}), Alphas(image));
  EXPECT_EQ(image, QORTexturePixelImage::GetImageFromList(QORString(QORRmaVocabulary::DefaultEnvironmentImage)));
  Drop(image);
}

// Only CreateFromFile reads PNG, so a PNG default loaded shows that the
// first reader delivered; JPEG and BMP defaults load as well.
TEST_F(EnvironmentImageTest, DefaultInEveryReadableFormat) {
  const Bytes rgb = {10, 20, 30, 40, 50, 60};
  struct Format {
    const char* extension;
    Bytes bytes;
  };
  const Format formats[] = {{".jpg", EncodeJPEG(2, 1, 3, rgb)}, {".bmp", EncodeBMP(2, 1, 3, rgb)}};
  for (const Format& format : formats) {
    SCOPED_TRACE(format.extension);
    RemoveDefaultEnvironmentImage();
    TempDir resources;
    ScopedEnv env("QOR_RESOURCE_DIR", resources.path().c_str());
    WriteFile(resources.file(std::string(QORRmaVocabulary::DefaultEnvironmentImage) + format.extension),
                       format.bytes);
    QORTexturePixelImage* image = Choose();
    ASSERT_NE(nullptr, image);
    int width = 0;
    int height = 0;
    image->GetSize(width, height);
    EXPECT_EQ(2, width);
    EXPECT_EQ(1, height);
    EXPECT_EQ(1, image->GetReferenceNumber());
    Drop(image);
  }
}

TEST_F(EnvironmentImageTest, NoDefaultImageGivesNull) {
  RemoveDefaultEnvironmentImage();
  EXPECT_EQ(nullptr, Choose());
}

TEST_F(EnvironmentImageTest, SettingsAreReadOnEveryCall) {
  QORTexturePixelImage* first = Choose();
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(std::vector<int>({200, 200}), Alphas(first));
  Drop(first);

  WriteSettings("EnvImagePath = " + _settingsImage + "\nEnvImageType = 0\n");
  QORTexturePixelImage* second = Choose();
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(std::vector<int>({77, 77}), Alphas(second));
  Drop(second);
}

}  // namespace
