// Decoders behind the pixel image readers. Private to the platform library:
// each one checks the dimensions its header announces against the image
// bounds before it allocates, and fails (false) on damaged, truncated or
// unsupported data without throwing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "QORPixelImage.h"

struct QORDecodedPixels {
  int width = 0;
  int height = 0;
  QORPixelImageFormat format = QORPixelFormatNone;
  std::vector<unsigned char> pixels;
  // Why decoding failed, in the decoding library's words when it gives any
  // (filled only while diagnostics are collected).
  std::string error;
};

enum class QORImageKind { Unknown, PNG, JPEG, BMP };

// Little-endian fields of the bitmap headers.
inline uint32_t QORReadLE16(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
}
inline uint32_t QORReadLE32(const unsigned char* p) { return QORReadLE16(p) | (QORReadLE16(p + 2) << 16); }

// No image within the pixel bounds needs a larger file: an uncompressed
// bitmap of MaxBytes pixel bytes plus its headers and row padding fits.
constexpr long long kQORMaxImageFileBytes = QORPixelImage::MaxBytes + 16LL * 1024 * 1024;

// The kind named by the leading bytes. TGA carries no signature and is
// never named here.
QORImageKind QORSniffImageKind(const unsigned char* bytes, size_t size);

// Bytes a pixel of format takes, 0 for an unknown format.
int QORBytesPerPixel(QORPixelImageFormat format);

// True when an image of that size fits both bounds of QORPixelImage.
bool QORPixelBoundsAllow(long long width, long long height, int bytesPerPixel);

bool QORDecodePNG(const unsigned char* bytes, size_t size, QORDecodedPixels& out);
bool QORDecodeJPEG(const unsigned char* bytes, size_t size, QORDecodedPixels& out);
bool QORDecodeBMP(const unsigned char* bytes, size_t size, QORDecodedPixels& out);

// Run-length bitmaps, and 16- to 32-bit bitmaps with a palette before their
// pixels, rewritten into out as layouts stb_image reads (Rewritten); AsIs
// for every other file, Refused when the file cannot be rewritten.
enum class QORBMPRewrite { AsIs, Rewritten, Refused };
QORBMPRewrite QORRewriteBMPForStb(const unsigned char* bytes, size_t size, std::vector<unsigned char>& out);
bool QORDecodeTGA(const unsigned char* bytes, size_t size, QORDecodedPixels& out);

// The image that bytes read from sourcePath hold, decoded by the kind their
// leading bytes name (TGA last), or the pixels decoded ahead from exactly
// these bytes when there are any (digest is QORDigestBytes of them); null
// when none decodes them.
QORPixelImage* QORDecodePixelImageBytes(const unsigned char* bytes, size_t size, uint64_t digest,
                                        const char* sourcePath, QORReadOnlyState readOnly);

// Hands decoded pixels to QORPixelImage (which lets its readers fill its
// storage directly).
class QORPixelImageReaders {
public:
  static QORPixelImage* Adopt(QORDecodedPixels&& decoded, const char* sourcePath, QORReadOnlyState readOnly);
  static void SetSource(QORPixelImage& image, const char* sourcePath, QORReadOnlyState readOnly);
};
