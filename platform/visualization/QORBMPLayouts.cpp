// Bitmap layouts that stb_image does not read, rewritten in memory into ones
// it does: run-length encoded 8- and 4-bit bitmaps become plain 8-bit ones
// with the same palette, and 16-, 24- and 32-bit bitmaps that carry a
// (meaningless) palette before their pixels lose it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "detail/QORPixelImageDecoders.h"

namespace {

constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;
constexpr uint32_t kRGB = 0, kRLE8 = 1, kRLE4 = 2, kBitFields = 3;

void Put16(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void Put32(unsigned char* p, uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

// The pixels of a run-length bitmap as palette indices, bottom row first.
// Pixels that the runs skip (deltas, early ends of lines) keep index 0.
// False for a damaged bitmap: a run or a delta that leaves its row or the
// bitmap, or data that ends before the end-of-bitmap mark.
bool ExpandRuns(const unsigned char* data, size_t size, bool fourBit, uint32_t width, uint32_t height,
                std::vector<unsigned char>& indices) {
  size_t at = 0;
  uint64_t x = 0, y = 0;
  auto nibble = [&](unsigned byte, unsigned i) { return fourBit ? (i % 2 == 0 ? byte >> 4 : byte & 15) : byte; };
  while (at + 1 < size) {
    const unsigned count = data[at];
    const unsigned value = data[at + 1];
    at += 2;
    if (count > 0) {
      if (y >= height || x + count > width) return false;
      for (unsigned i = 0; i < count; ++i) indices[y * width + x++] = static_cast<unsigned char>(nibble(value, i));
    } else if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      return true;
    } else if (value == 2) {  // delta
      if (at + 1 >= size) return false;
      x += data[at];
      y += data[at + 1];
      at += 2;
      if (x > width || y > height) return false;
    } else {  // a run of literal pixels, padded to 16 bits
      const size_t bytes = fourBit ? (value + 1) / 2 : value;
      if (bytes > size - at || y >= height || x + value > width) return false;
      for (unsigned i = 0; i < value; ++i)
        indices[y * width + x++] = static_cast<unsigned char>(nibble(data[at + (fourBit ? i / 2 : i)], i));
      at += bytes + (bytes % 2);
    }
  }
  return false;
}

}  // namespace

QORBMPRewrite QORRewriteBMPForStb(const unsigned char* bytes, size_t size, std::vector<unsigned char>& out) {
  if (size < kFileHeader + kInfoHeader || bytes[0] != 'B' || bytes[1] != 'M') return QORBMPRewrite::AsIs;
  const uint32_t offset = QORReadLE32(bytes + 10);
  const uint32_t headerSize = QORReadLE32(bytes + 14);
  if (headerSize < kInfoHeader || headerSize > size - kFileHeader || offset > size) return QORBMPRewrite::AsIs;
  const int32_t width = static_cast<int32_t>(QORReadLE32(bytes + 18));
  const int32_t height = static_cast<int32_t>(QORReadLE32(bytes + 22));
  const uint32_t bitsPerPixel = QORReadLE16(bytes + 28);
  const uint32_t compression = QORReadLE32(bytes + 30);
  const size_t headersEnd = kFileHeader + headerSize;

  try {
    if ((compression == kRLE8 && bitsPerPixel == 8) || (compression == kRLE4 && bitsPerPixel == 4)) {
      // Run-length bitmaps are stored bottom-up, always.
      if (width <= 0 || height <= 0 || !QORPixelBoundsAllow(width, height, 4)) return QORBMPRewrite::Refused;
      if (offset < headersEnd) return QORBMPRewrite::Refused;
      const size_t paletteBytes = std::min<size_t>(offset - headersEnd, 256 * 4) / 4 * 4;
      const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
      std::vector<unsigned char> indices(static_cast<size_t>(w) * h, 0);
      if (!ExpandRuns(bytes + offset, size - offset, compression == kRLE4, w, h, indices))
        return QORBMPRewrite::Refused;

      const size_t rowBytes = (static_cast<size_t>(w) + 3) / 4 * 4;
      const size_t pixelsAt = kFileHeader + kInfoHeader + paletteBytes;
      out.assign(pixelsAt + rowBytes * h, 0);
      unsigned char* p = out.data();
      p[0] = 'B';
      p[1] = 'M';
      Put32(p + 2, static_cast<uint32_t>(out.size()));
      Put32(p + 10, static_cast<uint32_t>(pixelsAt));
      Put32(p + 14, kInfoHeader);
      Put32(p + 18, w);
      Put32(p + 22, h);
      Put16(p + 26, 1);
      Put16(p + 28, 8);
      Put32(p + 30, kRGB);
      Put32(p + 46, static_cast<uint32_t>(paletteBytes / 4));
      if (paletteBytes) std::memcpy(p + kFileHeader + kInfoHeader, bytes + headersEnd, paletteBytes);
      for (uint32_t row = 0; row < h; ++row)
        std::memcpy(p + pixelsAt + row * rowBytes, indices.data() + static_cast<size_t>(row) * w, w);
      return QORBMPRewrite::Rewritten;
    }

    if ((compression == kRGB || compression == kBitFields) && bitsPerPixel >= 16) {
      // The masks of a 40-byte header follow it; larger headers hold them.
      const size_t pixelsAt =
          headersEnd + (headerSize == kInfoHeader && compression == kBitFields ? 12 : 0);
      if (offset <= pixelsAt || pixelsAt > size) return QORBMPRewrite::AsIs;
      out.assign(bytes, bytes + pixelsAt);
      out.insert(out.end(), bytes + offset, bytes + size);
      Put32(out.data() + 2, static_cast<uint32_t>(out.size()));
      Put32(out.data() + 10, static_cast<uint32_t>(pixelsAt));
      Put32(out.data() + 46, 0);  // no palette entries
      return QORBMPRewrite::Rewritten;
    }
  } catch (const std::bad_alloc&) {
    out.clear();
    return QORBMPRewrite::Refused;
  }
  return QORBMPRewrite::AsIs;
}
