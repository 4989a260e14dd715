// Any bytes as an image file: decoding gives an image or null, never a
// crash, and never allocates past the bounds.
#include <cstddef>
#include <cstdint>

#include "QORPixelImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 22) return 0;
  QORPixelImage* image = QORDecodePixelImage(data, static_cast<long long>(size));
  if (image) {
    image->ChangeFormat(QORPixelFormatRGBA);
    image->Release();
  }
  return 0;
}
