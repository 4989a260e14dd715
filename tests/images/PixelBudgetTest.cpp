// The process-wide budget on decoded pixels: images are made while their
// pixels fit beside those alive, a larger one is refused with the reason,
// and pixels given back make room again.
#include <gtest/gtest.h>

#include "QORDiagnostics.h"
#include "QORPixelImage.h"
#include "QORTestSupport.h"
#include "detail/QORPixelBuffer.h"

namespace {

class PixelBudget : public ::testing::Test {
protected:
  qortest::ListeningDiagnostics _diagnostics;
  // Room for what the process already holds and 1 MiB more.
  std::string OneMoreMiB() const { return std::to_string((QORPixelBytesInUse() >> 20) + 1); }
};

TEST_F(PixelBudget, ImagesAreMadeWhileTheirPixelsFit) {
  qortest::ScopedEnv budget("QOR_PIXEL_BUDGET_MB", OneMoreMiB().c_str());
  // 400 x 400 RGB is 480,000 bytes: two fit in the spare MiB, a third not.
  QORPixelImage* first = new QORPixelImage(400, 400, QORPixelFormatRGB);
  QORPixelImage* second = new QORPixelImage(400, 400, QORPixelFormatRGB);
  QORPixelImage* third = new QORPixelImage(400, 400, QORPixelFormatRGB);
  EXPECT_NE(first->GetPixels(), nullptr);
  EXPECT_NE(second->GetPixels(), nullptr);
  EXPECT_EQ(third->GetPixels(), nullptr);
  const auto reasons = QORDiagnostics::Take();
  ASSERT_FALSE(reasons.empty());
  EXPECT_EQ(reasons.back().rule, "pixel-budget");
  third->Release();

  first->Release();  // its pixels go back to the budget
  QORPixelImage* again = new QORPixelImage(400, 400, QORPixelFormatRGB);
  EXPECT_NE(again->GetPixels(), nullptr);
  again->Release();
  second->Release();
}

TEST_F(PixelBudget, ADecodedImagePastTheBudgetIsRefused) {
  qortest::ScopedEnv budget("QOR_PIXEL_BUDGET_MB", OneMoreMiB().c_str());
  const qortest::Bytes large = qortest::EncodePNG(1024, 1024, 3, qortest::TestPixels(1024, 1024, 3));
  EXPECT_EQ(QORDecodePixelImage(large.data(), static_cast<long long>(large.size())), nullptr);
  const qortest::Bytes small = qortest::EncodePNG(64, 64, 3, qortest::TestPixels(64, 64, 3));
  QORPixelImage* image = QORDecodePixelImage(small.data(), static_cast<long long>(small.size()));
  ASSERT_NE(image, nullptr);
  image->Release();
}

TEST_F(PixelBudget, EveryBufferGivesItsBytesBack) {
  const size_t before = QORPixelBytesInUse();
  QORPixelImage* image = new QORPixelImage(100, 100, QORPixelFormatRGBA);
  EXPECT_EQ(QORPixelBytesInUse(), before + 100 * 100 * 4);
  image->Release();
  EXPECT_EQ(QORPixelBytesInUse(), before);
}

}  // namespace
