// Bitmap layouts that stb_image does not read, or reads wrong, rewritten in
// memory into ones it reads right: run-length encoded 8- and 4-bit bitmaps
// become plain 8-bit ones with the same palette; 16-, 24- and 32-bit bitmaps
// that carry a (meaningless) palette before their pixels lose it; and 1-, 4-
// and 8-bit bitmaps get a palette with an entry for every index.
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

constexpr size_t kCoreHeader = 12;

// stb_image reads a palette bitmap's entries into a table that it does not
// clear, and looks every pixel up in it: an index past the entries that the
// file holds, or a palette that would start inside the header (which stb
// counts as a negative number of entries), gives the pixel whatever that
// memory held, different from one call to the next. Such a bitmap is
// rewritten with the entries it holds followed by black ones up to one for
// every index, or refused when its palette starts inside the header or it
// has none. stb also reads a 12-byte (core) header's palette four entries
// short, so those bitmaps are always rewritten, with a 40-byte header and
// the palette's three-byte entries widened to four.
QORBMPRewrite CompletePalette(const unsigned char* bytes, size_t size, std::vector<unsigned char>& out) {
  const uint32_t offset = QORReadLE32(bytes + 10);
  const uint32_t headerSize = QORReadLE32(bytes + 14);
  const bool core = headerSize == kCoreHeader;
  const uint32_t bitsPerPixel = QORReadLE16(bytes + (core ? 24 : 28));
  const size_t headersEnd = kFileHeader + headerSize;
  if (offset > size) return QORBMPRewrite::AsIs;
  if (offset < headersEnd) return QORBMPRewrite::Refused;
  const size_t entryBytes = core ? 3 : 4;
  const size_t held = (offset - headersEnd) / entryBytes;
  const size_t indices = size_t{1} << bitsPerPixel;
  if (held == 0) return core ? QORBMPRewrite::Refused : QORBMPRewrite::AsIs;  // stb refuses no palette
  if (!core && held >= indices) return QORBMPRewrite::AsIs;

  const size_t pixelsAt = kFileHeader + kInfoHeader + indices * 4;
  out.assign(pixelsAt, 0);
  unsigned char* p = out.data();
  if (core) {
    Put32(p + 14, kInfoHeader);
    Put32(p + 18, QORReadLE16(bytes + 18));
    Put32(p + 22, QORReadLE16(bytes + 20));
    Put16(p + 26, 1);
    Put16(p + 28, bitsPerPixel);
  } else {
    std::memcpy(p + kFileHeader, bytes + kFileHeader, kInfoHeader);
    Put32(p + 14, kInfoHeader);
  }
  p[0] = 'B';
  p[1] = 'M';
  Put32(p + 10, static_cast<uint32_t>(pixelsAt));
  Put32(p + 30, kRGB);
  Put32(p + 46, static_cast<uint32_t>(indices));
  for (size_t i = 0; i < std::min(held, indices); ++i)
    std::memcpy(p + kFileHeader + kInfoHeader + i * 4, bytes + headersEnd + i * entryBytes, 3);
  out.insert(out.end(), bytes + offset, bytes + size);
  Put32(out.data() + 2, static_cast<uint32_t>(out.size()));
  return QORBMPRewrite::Rewritten;
}

// True for a 1-, 4- or 8-bit bitmap that stb_image would read through its
// palette: a core header, or an uncompressed one of the sizes it knows.
bool IsPaletteBitmap(const unsigned char* bytes, size_t size) {
  if (size < kFileHeader + kCoreHeader || bytes[0] != 'B' || bytes[1] != 'M') return false;
  const uint32_t headerSize = QORReadLE32(bytes + 14);
  if (headerSize == kCoreHeader) {
    const uint32_t bitsPerPixel = QORReadLE16(bytes + 24);
    return bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8;
  }
  if (headerSize != 40 && headerSize != 56 && headerSize != 108 && headerSize != 124) return false;
  if (size < kFileHeader + headerSize) return false;
  const uint32_t bitsPerPixel = QORReadLE16(bytes + 28);
  return (bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8) && QORReadLE32(bytes + 30) == kRGB;
}

}  // namespace

QORBMPRewrite QORRewriteBMPForStb(const unsigned char* bytes, size_t size, std::vector<unsigned char>& out) {
  if (IsPaletteBitmap(bytes, size)) {
    try {
      return CompletePalette(bytes, size, out);
    } catch (const std::bad_alloc&) {
      out.clear();
      return QORBMPRewrite::Refused;
    }
  }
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

      // The palette filled up to 256 entries, black past those the file
      // holds, as for plain palette bitmaps (see CompletePalette).
      const size_t rowBytes = (static_cast<size_t>(w) + 3) / 4 * 4;
      const size_t tableBytes = paletteBytes ? 256 * 4 : 0;
      const size_t pixelsAt = kFileHeader + kInfoHeader + tableBytes;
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
      Put32(p + 46, static_cast<uint32_t>(tableBytes / 4));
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
