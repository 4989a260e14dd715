// Conversions shared by the material builders.
#pragma once

#include <algorithm>
#include <cstdint>

#include "QORPixelImage.h"

namespace QORRmaBuilderSupport {

// The lowest 8 bits of value truncated toward zero to a 64-bit integer. A
// value without a 64-bit truncation (not a number, an infinity, a magnitude
// of 2^63 or more) gives 0, the low byte of the "integer indefinite" value
// that the hardware conversion produces for them.
inline unsigned char TruncatedLowByte(double value) {
  if (!(value >= -0x1p63 && value < 0x1p63)) return 0;
  return static_cast<unsigned char>(static_cast<uint64_t>(static_cast<int64_t>(value)) & 0xFFu);
}

// Writes fill over the byte at offset 3 of every pixel, the alpha byte of
// an image of four bytes a pixel. An image with fewer bytes a pixel is left
// alone, as offset 3 would be a colour byte there (a format change to four
// bytes can fail). The bound is formed in 64 bits so that no product of the
// dimensions wraps, and never passes the storage the image reports.
inline void FillAlpha(QORPixelImage& image, unsigned char fill) {
  constexpr int64_t kAlphaOffset = 3;
  constexpr int64_t kBytesPerPixelWithAlpha = 4;
  int width = 0;
  int height = 0;
  image.GetSize(width, height);
  const int64_t bytesPerPixel = image.GetbytesPerPixel();
  if (!image.GetPixels() || bytesPerPixel < kBytesPerPixelWithAlpha || width <= 0 || height <= 0) return;

  int64_t end = static_cast<int64_t>(width) * static_cast<int64_t>(height) * bytesPerPixel;
  end = std::min<int64_t>(end, image.GetByteCount());
  // Every pixel's alpha is in reach: the platform fills them itself, once
  // for all images that share these pixels (the environment map of every
  // basic material with the same reflectivity).
  if (end == image.GetByteCount() && SUCCEEDED(image.FillPixelByte(kAlphaOffset, fill))) return;
  unsigned char* pixels = image.GetPixelsToModify();
  if (!pixels) return;
  for (int64_t position = kAlphaOffset; position < end; position += bytesPerPixel) pixels[position] = fill;
}

}  // namespace QORRmaBuilderSupport
