// Images decoded ahead until their budget is held: the image that did not
// fit waits, and is decoded as soon as a load takes pixels and leaves room;
// its load then takes them as a plain decode of the file gives them.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "QORIZephImportManager.h"
#include "QORLightXmlElementItf.h"
#include "QORPixelImage.h"
#include "QORRefPtr.h"
#include "QORTestImageFiles.h"
#include "QORTestSupport.h"
#include "QORTexturePixelImage.h"
#include "QORWorkAhead.h"
#include "QORZephArchive.h"

namespace {

// 1024x1024 RGBA: each decode holds 4 MiB of the 16 MiB kept ahead, so
// three fit and the fourth waits for room.
constexpr int kSide = 1024;
constexpr int kImages = 5;

qortest::Bytes Png(int seed) {
  qortest::Bytes pixels(static_cast<size_t>(kSide) * kSide * 4, static_cast<unsigned char>(seed * 40 + 1));
  for (size_t i = 0; i < pixels.size(); i += 4097) pixels[i] = static_cast<unsigned char>(i + seed);
  return qortest::EncodePNG(kSide, kSide, 4, pixels);
}

std::string Load(const std::string& path) {
  QORTexturePixelImage* image = QORTexturePixelImage::GetImage(QORString(path.c_str()), QORReadWrite);
  const std::string pixels = qortest::ImageSummary(image);
  if (image) image->SubReference();
  return pixels;
}

TEST(DecodeAheadRoom, TheImageThatDidNotFitIsDecodedOnceALoadTakesPixels) {
  {
    QORWorkAhead::Scope probe;
    if (!QORWorkAhead::IsAllowed()) GTEST_SKIP() << "a single processor: nothing is done ahead";
  }
  qortest::TempDir dir;
  std::vector<QORZephArchive::Entry> entries = {qortest::TextEntry("first.xml", "<First/>")};
  std::vector<std::string> files, plain;
  for (int i = 0; i < kImages; ++i) {
    const qortest::Bytes png = Png(i);
    entries.push_back(qortest::BinaryEntry("t" + std::to_string(i) + ".png", png));
    // The files a host would have extracted, decoded plainly first.
    files.push_back(dir.file("same" + std::to_string(i) + ".png"));
    qortest::WriteFile(files.back(), png);
    QORPixelImage* image = QORPixelImage::CreateFromFile(QORString(files.back().c_str()), QORReadWrite, 0);
    plain.push_back(qortest::ImageSummary(image));
    if (image) image->Release();
  }
  const std::string path = qortest::WriteZip(dir.file("a.zeph"), entries);

  QORWorkAhead::Scope scope;
  QORRefPtr<QORIZephImportManager> manager;
  std::string error;
  ASSERT_EQ(QORZephArchive::Open(path.c_str(), manager.out(), &error), S_OK) << error;
  const size_t decodedBefore = QORWorkAhead::GetImagesDecoded();
  const size_t takenBefore = QORWorkAhead::GetImagesTaken();
  QORLightXmlElementItf* root = nullptr;
  ASSERT_EQ(manager->GetEntryRootElement("first.xml", root), S_OK);
  ASSERT_TRUE(qortest::Eventually([&] { return QORWorkAhead::GetImagesDecoded() >= decodedBefore + 3; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(QORWorkAhead::GetImagesDecoded(), decodedBefore + 3) << "a fourth image fitted the budget";

  EXPECT_EQ(Load(files[0]), plain[0]);
  // The room the load left: the waiting image is decoded, and its load
  // takes it.
  ASSERT_TRUE(qortest::Eventually([&] { return QORWorkAhead::GetImagesDecoded() >= decodedBefore + 4; }));
  EXPECT_EQ(Load(files[3]), plain[3]);
  EXPECT_EQ(QORWorkAhead::GetImagesTaken(), takenBefore + 2);
}

}  // namespace
