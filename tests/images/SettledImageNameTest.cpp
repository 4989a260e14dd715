// A bare name found beside the library keeps its answer within one import
// while this process writes other files (as the extractions do before
// nearly every material), and looks again as soon as it writes the named
// file itself: the next look then tells the file's new identity.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "QORPixelImage.h"
#include "QORSystemServices.h"
#include "QORTestSupport.h"
#include "QORZephArchive.h"

namespace {

namespace fs = std::filesystem;

// The width of the image the readers give for the bare name now.
int WidthRead(const std::string& name) {
  QORPixelImage* image = QORPixelImage::CreateFromFile(QORString(name), QORReadOnly, 0);
  EXPECT_NE(image, nullptr);
  if (!image) return 0;
  int width = 0, height = 0;
  EXPECT_EQ(image->GetSize(width, height), S_OK);
  image->Release();
  return width;
}

// A 2-row PNG of that width.
qortest::Bytes Png(int width) { return qortest::EncodePNG(width, 2, 3, qortest::TestPixels(width, 2, 3)); }

void WriteThroughThePlatform(const std::string& path, const qortest::Bytes& bytes) {
  int descriptor = -1;
  ASSERT_EQ(QORFOpen(QORUnicodeString(path), "w", descriptor), S_OK);
  int written = 0;
  ASSERT_EQ(QORFWrite(descriptor, bytes.data(), static_cast<int>(bytes.size()), written), S_OK);
  ASSERT_EQ(QORFClose(descriptor), S_OK);
}

// Another program's write: not through the platform.
void WriteBehindItsBack(const std::string& path, const qortest::Bytes& bytes) {
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(descriptor, 0);
  ASSERT_EQ(::write(descriptor, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(descriptor);
}

class SettledImageName : public ::testing::Test {
protected:
  void SetUp() override {
    qortest::ScopedEnv plain("QOR_RESOURCE_DIR", nullptr);
    const std::string folder = QORPixelImage::GetResourceDirectory().str();
    ASSERT_FALSE(folder.empty());
    _name = "SettledNameTest_" + std::to_string(::getpid());
    _path = (fs::path(folder) / (_name + ".png")).string();
    qortest::WriteFile(_path, Png(2));
    // A stamp younger than the file system's coarsest clock proves nothing
    // and is never kept: the file has to age first.
    std::this_thread::sleep_for(std::chrono::milliseconds(3200));
  }
  void TearDown() override {
    std::error_code error;
    fs::remove(_path, error);
  }

  std::string _name;
  std::string _path;
  qortest::TempDir _elsewhere;
};

TEST_F(SettledImageName, OtherFilesWrittenKeepItAndTheFileWrittenForgetsIt) {
  qortest::ScopedEnv plain("QOR_RESOURCE_DIR", nullptr);
  QORZephImportScope scope(nullptr);
  EXPECT_EQ(WidthRead(_name), 2);

  // Another file written by this process leaves the answer: a change made
  // meanwhile by another program is not looked for until the next import,
  // and the pixels kept for the file as it was looked at are given.
  WriteThroughThePlatform(_elsewhere.file("extracted.png"), qortest::Bytes(100, 7));
  WriteBehindItsBack(_path, Png(4));
  EXPECT_EQ(WidthRead(_name), 2);

  // The named file written by this process: looked at and read again.
  WriteThroughThePlatform(_path, Png(3));
  EXPECT_EQ(WidthRead(_name), 3);
}

TEST_F(SettledImageName, ANewImportLooksAgain) {
  qortest::ScopedEnv plain("QOR_RESOURCE_DIR", nullptr);
  {
    QORZephImportScope scope(nullptr);
    EXPECT_EQ(WidthRead(_name), 2);
  }
  WriteBehindItsBack(_path, Png(4));
  QORZephImportScope scope(nullptr);
  EXPECT_EQ(WidthRead(_name), 4);
}

}  // namespace
