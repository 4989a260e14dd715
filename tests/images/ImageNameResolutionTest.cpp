// A bare image name is resolved with one look at the first candidate file
// when the resource folder is the one beside the library, and the readers
// take that look as the file's identity. For every layout of the resource
// folder the answer is the plain rule's (find the folder, then try each
// extension in turn), and the image read is the file that rule names, also
// after the file was rewritten.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "QORTestImageFiles.h"
#include "QORTestSupport.h"
#include "QORTexturePixelImage.h"

using qortest::Bytes;
using qortest::ScopedEnv;
using qortest::TempDir;
using qortest::TestPixels;

namespace {

namespace fs = std::filesystem;

// The rule as written: the resource folder as GetResourceDirectory finds
// it, then each extension in order, the first regular file winning.
QORString PlainResolve(const std::string& name) {
  if (name.empty()) return QORString();
  if (name.find('/') != std::string::npos || name.find('.') != std::string::npos) return QORString(name);
  const QORString folder = QORPixelImage::GetResourceDirectory();
  if (folder.IsEmpty()) return QORString();
  for (const char* extension : {".png", ".jpg", ".jpeg", ".bmp", ".tga"}) {
    const fs::path candidate = fs::path(folder.str()) / (name + extension);
    std::error_code error;
    if (fs::is_regular_file(candidate, error) && !error) return QORString(candidate.string());
  }
  return QORString();
}

// An image file of the kind its extension names, with pixels set by seed.
Bytes ImageFor(const std::string& extension, int seed, int width = 2) {
  Bytes pixels = TestPixels(width, 2, 3);
  for (auto& byte : pixels) byte = static_cast<unsigned char>(byte + seed * 17);
  if (extension == ".png") return qortest::EncodePNG(width, 2, 3, pixels);
  if (extension == ".jpg" || extension == ".jpeg") return qortest::EncodeJPEG(width, 2, 3, pixels);
  if (extension == ".bmp") return qortest::EncodeBMP(width, 2, 3, pixels);
  return qortest::EncodeRawTGA(width, 2, pixels);
}

struct Layout {
  const char* name;
  std::vector<const char*> files;  // extensions of the image files made
  bool folderAtPngName;            // a folder where "<name>.png" would be
  bool linkAtPngName;              // "<name>.png" a symbolic link to a PNG elsewhere
  bool overridden;                 // QOR_RESOURCE_DIR names another folder
  bool filesBesideTheLibrary = false;  // made there even when overridden
  bool overrideEndsInASlash = false;   // QOR_RESOURCE_DIR given as "<folder>/"
};

// Test names show the case.
void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

class BareNameResolution : public ::testing::TestWithParam<Layout> {
protected:
  void SetUp() override {
    ASSERT_FALSE(QORPixelImage::GetResourceDirectory().IsEmpty());
    // A name of its own, so that parallel runs do not meet in the folder.
    _name = std::string("ResolutionTest_") + GetParam().name + "_" + std::to_string(::getpid());
  }
  void TearDown() override {
    for (const std::string& path : _made) {
      std::error_code error;
      fs::remove(path, error);
    }
  }

  // The folder the files go to: beside the library unless overridden.
  std::string Folder() const {
    if (GetParam().overridden && !GetParam().filesBesideTheLibrary) return _override.path();
    ScopedEnv plain("QOR_RESOURCE_DIR", nullptr);
    return QORPixelImage::GetResourceDirectory().str();
  }
  std::string Made(const std::string& extension) {
    const std::string path = (fs::path(Folder()) / (_name + extension)).string();
    _made.push_back(path);
    return path;
  }

  TempDir _override;
  TempDir _elsewhere;
  std::string _name;
  std::vector<std::string> _made;
};

TEST_P(BareNameResolution, AnswersAndReadsWhatThePlainRuleNames) {
  const std::string overriding = _override.path() + (GetParam().overrideEndsInASlash ? "/" : "");
  ScopedEnv resources("QOR_RESOURCE_DIR", GetParam().overridden ? overriding.c_str() : nullptr);
  const Layout& layout = GetParam();
  int seed = 1;
  for (const char* extension : layout.files) qortest::WriteFile(Made(extension), ImageFor(extension, seed++));
  if (layout.folderAtPngName) fs::create_directory(Made(".png"));
  if (layout.linkAtPngName) {
    const std::string target = _elsewhere.file("target.png");
    qortest::WriteFile(target, ImageFor(".png", 9));
    fs::create_symlink(target, Made(".png"));
  }

  const QORString expected = PlainResolve(_name);
  EXPECT_EQ(QORPixelImage::ResolveImageName(QORString(_name)), expected);

  QORPixelImage* image = QORPixelImage::CreateFromFile(QORString(_name), QORReadOnly, 0);
  if (expected.IsEmpty()) {
    EXPECT_EQ(image, nullptr);
    return;
  }
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetSourcePath(), expected);
  const Bytes bytes = qortest::ReadFile(expected.str());
  QORPixelImage* plain = QORDecodePixelImage(bytes.data(), static_cast<long long>(bytes.size()));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(qortest::PixelsOf(*image), qortest::PixelsOf(*plain));
  image->Release();
  plain->Release();

  // Rewritten with another size, the file reads anew (its identity, taken
  // in the look that resolved it, changed).
  const std::string extension = fs::path(expected.str()).extension().string();
  qortest::WriteFile(expected.str(), ImageFor(extension, 5, 3));
  image = QORPixelImage::CreateFromFile(QORString(_name), QORReadOnly, 0);
  ASSERT_NE(image, nullptr);
  const Bytes rewritten = qortest::ReadFile(expected.str());
  plain = QORDecodePixelImage(rewritten.data(), static_cast<long long>(rewritten.size()));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(qortest::PixelsOf(*image), qortest::PixelsOf(*plain));
  image->Release();
  plain->Release();

  // The list of loaded images answers for the bare name as long as the file
  // is the one loaded.
  QORTexturePixelImage* texture = QORTexturePixelImage::GetImage(QORString(_name), QORReadOnly);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(QORTexturePixelImage::GetImageFromList(QORString(_name)), texture);
  qortest::WriteFile(expected.str(), ImageFor(extension, 6, 4));
  EXPECT_EQ(QORTexturePixelImage::GetImageFromList(QORString(_name)), nullptr);
  texture->SubReference();
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, BareNameResolution,
    ::testing::Values(Layout{"PngBesideTheLibrary", {".png"}, false, false, false},
                      Layout{"JpegBesideTheLibrary", {".jpg"}, false, false, false},
                      Layout{"PngAndBmpBesideTheLibrary", {".bmp", ".png"}, false, false, false},
                      Layout{"TgaBesideTheLibrary", {".tga"}, false, false, false},
                      Layout{"NothingBesideTheLibrary", {}, false, false, false},
                      Layout{"FolderAtThePngNameBesideTheLibrary", {".bmp"}, true, false, false},
                      Layout{"LinkToAPngBesideTheLibrary", {}, false, true, false},
                      Layout{"PngInAnOverridingFolder", {".png"}, false, false, true},
                      Layout{"JpegInAnOverridingFolder", {".jpeg"}, false, false, true},
                      Layout{"NothingInAnOverridingFolder", {}, false, false, true},
                      Layout{"PngBesideTheLibraryWhileOverridden", {".png"}, false, false, true, true},
                      Layout{"BmpInAnOverridingFolderNamedWithASlash", {".bmp"}, false, false, true, false, true}),
    [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

TEST(BareNameResolution, NamesThatAreNotBareAreNotLookedUp) {
  for (const char* name : {"sky.png", "some/where", "a/b.c"}) {
    EXPECT_EQ(QORPixelImage::ResolveImageName(name), PlainResolve(name)) << name;
  }
  EXPECT_EQ(QORPixelImage::ResolveImageName(""), QORString());
}

}  // namespace
