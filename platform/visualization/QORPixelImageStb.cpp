// BMP and TGA through stb_image, limited to those two formats.
//
// stb_image reads missing bytes at the end of its input as zeros, so a
// truncated file would come out as an image with a black tail. Before stb
// sees the data, each format's header is read here and the file is checked
// to hold every pixel it announces.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "detail/QORPixelImageDecoders.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
// stb_image takes its size limit as a macro when its header is included, so the number is written
// out here ahead of that include; the assertion after it ties the two limits together.
#define STBI_MAX_DIMENSIONS 16384
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

static_assert(STBI_MAX_DIMENSIONS == QORPixelImage::MaxDimension, "stb_image must refuse what the bounds refuse");

namespace {

// The header's dimensions, and true when the file holds all the pixel rows
// they announce.
bool CheckBMP(const unsigned char* bytes, size_t size, long long& width, long long& height) {
  // 26 bytes hold the 14-byte file header and the smallest, 12-byte info header, so the reads up
  // to byte 25 stay inside the data.
  if (size < 26) return false;
  const uint64_t offset = QORReadLE32(bytes + 10);
  const uint32_t headerSize = QORReadLE32(bytes + 14);
  uint32_t bitsPerPixel = 0;
  uint32_t compression = 0;
  if (headerSize == 12) {
    width = QORReadLE16(bytes + 18);
    height = QORReadLE16(bytes + 20);
    bitsPerPixel = QORReadLE16(bytes + 24);
  } else if (headerSize >= 40 && size >= 34) {
    // The branch asks for 34 bytes because the compression field ends at byte 33. Both dimensions
    // are signed here; the height is widened to long long before it is negated, so even
    // -2147483648 turns positive without overflow.
    width = static_cast<int32_t>(QORReadLE32(bytes + 18));
    height = static_cast<int32_t>(QORReadLE32(bytes + 22));
    if (height < 0) height = -height;  // rows stored top-down
    bitsPerPixel = QORReadLE16(bytes + 28);
    compression = QORReadLE32(bytes + 30);
  } else {
    return false;
  }
  // Only the uncompressed layouts (plain, bit fields); stb_image reads no
  // run-length bitmaps.
  if (compression != 0 && compression != 3 && compression != 6) return false;
  if (bitsPerPixel != 1 && bitsPerPixel != 4 && bitsPerPixel != 8 && bitsPerPixel != 16 && bitsPerPixel != 24 &&
      bitsPerPixel != 32)
    return false;
  // The channel count is not known yet, so the bound is tested with four bytes per pixel, the most
  // that FormatOfChannels accepts.
  if (!QORPixelBoundsAllow(width, height, 4)) return false;
  // Rows are padded to a multiple of four bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32
  // is 3, times 4 gives 12 bytes.
  const uint64_t rowBytes = (static_cast<uint64_t>(width) * bitsPerPixel + 31) / 32 * 4;
  // The offset is compared with size first, because the unsigned subtraction would otherwise wrap
  // and let a short file pass.
  return offset <= size && rowBytes * static_cast<uint64_t>(height) <= size - offset;
}

// Gives the header's dimensions and true only when the pixel data is all there. For plain data one
// multiplication settles that; run-length data has to be walked packet by packet, since its length
// is not known from the header.
bool CheckTGA(const unsigned char* bytes, size_t size, long long& width, long long& height) {
  if (size < 18) return false;
  const unsigned idLength = bytes[0];
  const unsigned colorMapType = bytes[1];
  const unsigned imageType = bytes[2];
  const uint64_t colorMapLength = QORReadLE16(bytes + 5);
  const unsigned colorMapBits = bytes[7];
  width = QORReadLE16(bytes + 12);
  height = QORReadLE16(bytes + 14);
  const unsigned bitsPerPixel = bytes[16];
  if (colorMapType > 1 || bitsPerPixel == 0 || bitsPerPixel > 32) return false;
  if (!QORPixelBoundsAllow(width, height, 4)) return false;

  // The id field and the colour map lie between the 18-byte header and the pixels. Map entries
  // take whole bytes: with no id, 256 entries of 24 bits put the pixels at 18 + 768 = 786.
  uint64_t position = 18 + idLength;
  if (colorMapType == 1) position += colorMapLength * ((colorMapBits + 7) / 8);
  const uint64_t pixelBytes = (bitsPerPixel + 7) / 8;
  const uint64_t pixelCount = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  // Both cases below subtract position from size, so it must not be past the end.
  if (position > size) return false;

  switch (imageType) {
    case 1:
    case 2:
    case 3:
      return pixelCount * pixelBytes <= size - position;
    case 9:
    case 10:
    case 11: {
      // Walk the packets: each is a header byte, then one pixel repeated or
      // a run of literal pixels.
      uint64_t covered = 0;
      // A packet covers at least one pixel and moves position on, so the walk ends. The last
      // packet may run past pixelCount and is still accepted.
      while (covered < pixelCount) {
        if (position >= size) return false;
        const unsigned header = bytes[position++];
        // The low seven bits hold the count less one, the top bit marks a repeat. At 24 bits, 0x83
        // is four pixels from 3 bytes of payload and 0x03 is four pixels from 12.
        const uint64_t count = (header & 0x7F) + 1;
        const uint64_t payload = (header & 0x80) ? pixelBytes : count * pixelBytes;
        if (payload > size - position) return false;
        position += payload;
        covered += count;
      }
      return true;
    }
    default:
      return false;
  }
}

QORPixelImageFormat FormatOfChannels(int channels) {
  switch (channels) {
    case 1: return QORPixelFormatGrey;
    case 2: return QORPixelFormatGreyAlpha;
    case 3: return QORPixelFormatRGB;
    case 4: return QORPixelFormatRGBA;
    default: return QORPixelFormatNone;
  }
}

// Expects dimensions already checked against the file's length. Sets the size and format in out
// only on success.
bool DecodeWithStb(const unsigned char* bytes, size_t size, long long width, long long height,
                   QORDecodedPixels& out) {
  if (size > static_cast<size_t>(INT32_MAX)) return false;
  const int length = static_cast<int>(size);
  int infoWidth = 0, infoHeight = 0, infoChannels = 0;
  if (!stbi_info_from_memory(bytes, length, &infoWidth, &infoHeight, &infoChannels)) return false;
  // A top-down bitmap's height is negative here (and positive once loaded).
  if (infoHeight < 0 && infoHeight > -(1 << 30)) infoHeight = -infoHeight;
  // A different size would mean that the length check was made for another image than the one
  // stb_image is about to decode.
  if (infoWidth != width || infoHeight != height) return false;
  if (!QORPixelBoundsAllow(infoWidth, infoHeight, infoChannels)) return false;

  int decodedWidth = 0, decodedHeight = 0, channels = 0;
  // The final 0 asks for the file's own number of channels. The buffer belongs to stb_image and
  // has to go back through stbi_image_free.
  stbi_uc* pixels = stbi_load_from_memory(bytes, length, &decodedWidth, &decodedHeight, &channels, 0);
  if (!pixels) return false;
  const QORPixelImageFormat format = FormatOfChannels(channels);
  bool ok = format != QORPixelFormatNone && decodedWidth == infoWidth && decodedHeight == infoHeight &&
            QORPixelBoundsAllow(decodedWidth, decodedHeight, channels);
  if (ok) {
    const size_t count =
        static_cast<size_t>(decodedWidth) * static_cast<size_t>(decodedHeight) * static_cast<size_t>(channels);
    // Running out of memory is caught here so that control still reaches the release of
    // stb_image's buffer.
    try {
      out.pixels.assign(pixels, pixels + count);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  stbi_image_free(pixels);
  if (!ok) {
    out.pixels.clear();
    return false;
  }
  out.width = decodedWidth;
  out.height = decodedHeight;
  out.format = format;
  return true;
}

}  // namespace

bool QORDecodeBMP(const unsigned char* bytes, size_t size, QORDecodedPixels& out) {
  long long width = 0, height = 0;
  if (!bytes || QORSniffImageKind(bytes, size) != QORImageKind::BMP) return false;
  // Declared outside the switch because bytes may point into it until decoding is done.
  std::vector<unsigned char> rewritten;
  switch (QORRewriteBMPForStb(bytes, size, rewritten)) {
    case QORBMPRewrite::Refused:
      return false;
    case QORBMPRewrite::Rewritten:
      bytes = rewritten.data();
      size = rewritten.size();
      break;
    case QORBMPRewrite::AsIs:
      break;
  }
  // Runs after the rewrite, so that the bytes checked are the very ones stb_image reads.
  if (!CheckBMP(bytes, size, width, height)) return false;
  return DecodeWithStb(bytes, size, width, height, out);
}

// With no signature to test, the header and length checks in CheckTGA alone decide whether the
// data is taken as TGA.
bool QORDecodeTGA(const unsigned char* bytes, size_t size, QORDecodedPixels& out) {
  long long width = 0, height = 0;
  if (!bytes || !CheckTGA(bytes, size, width, height)) return false;
  return DecodeWithStb(bytes, size, width, height, out);
}
