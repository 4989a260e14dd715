// Pixel images: storage, bounds and format conversion.
#include "QORPixelImage.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <utility>

#include "QORMetaClass.h"
#include "detail/QORImageStore.h"
#include "detail/QORPixelBuffer.h"
#include "detail/QORPixelImageDecoders.h"

// Stores a pixel image as a size, a format and a counted pointer to a buffer, and changes it
// without writing to a buffer that other images share. Pixels that are not frozen belong to one
// image and may be written in place; frozen ones may be held by several, so a change gives the
// image another buffer. A frozen buffer remembers its conversions and byte fills, so that images
// which ask the same of it share the result too. Decoded images enter through Adopt. The bytes per
// pixel, 0 for an unknown format, drive the size checks and the steps through the pixels.
int QORBytesPerPixel(QORPixelImageFormat format) {
  switch (format) {
    case QORPixelFormatGrey: return 1;
    case QORPixelFormatGreyAlpha: return 2;
    case QORPixelFormatRGB: return 3;
    case QORPixelFormatRGBA: return 4;
    default: return 0;
  }
}

// The sign and dimension tests must come before the product: with four bytes a pixel it is then at
// most 16384 * 16384 * 4 = 1073741824.
bool QORPixelBoundsAllow(long long width, long long height, int bytesPerPixel) {
  if (width <= 0 || height <= 0 || bytesPerPixel <= 0) return false;
  if (width > QORPixelImage::MaxDimension || height > QORPixelImage::MaxDimension) return false;
  // Both factors are at most 16384 here, so the product cannot overflow.
  return width * height * bytesPerPixel <= QORPixelImage::MaxBytes;
}

QORPixelImage::QORPixelImage(int width, int height, QORPixelImageFormat format) {
  const int bytesPerPixel = QORBytesPerPixel(format);
  if (bytesPerPixel == 0) return;
  // Set before the bounds test, because Adopt builds its image as 0 by 0, which fails that test,
  // and still needs the format kept.
  _format = format;
  if (!QORPixelBoundsAllow(width, height, bytesPerPixel)) return;
  _pixels = QORMakePixelBuffer(width, height, format);
  if (!_pixels) return;
  // The size is set only once the buffer exists, so a refused or failed allocation does not leave
  // a size without pixels.
  _width = width;
  _height = height;
}

QORPixelImage::QORPixelImage(const QORPixelImage& other)
    : QORBaseUnknown(other),
      _width(other._width),
      _height(other._height),
      _format(other._format),
      _sourcePath(other._sourcePath),
      _readOnly(other._readOnly) {
  // Frozen pixels are shared; pixels that their image may still write in
  // place through a pointer it handed out are copied.
  if (!other._pixels) return;
  _pixels = other._pixels->frozen ? other._pixels : QORCopyPixelBuffer(*other._pixels);
  // A constructor has no result to report a failed copy with; the new image is left without
  // pixels, and its size is zeroed to match.
  if (!_pixels) {
    _width = 0;
    _height = 0;
  }
}

QORPixelImage::~QORPixelImage() = default;

HRESULT QORPixelImage::GetSize(int& width, int& height) const {
  width = _width;
  height = _height;
  return _pixels ? S_OK : E_FAIL;
}

int QORPixelImage::GetbytesPerPixel() const { return QORBytesPerPixel(_format); }

unsigned char* QORPixelImage::GetPixelsToModify() {
  if (!_pixels) return nullptr;
  QORPixelSharing::CheckShape(*this);
  // Copy on write: the other images on a frozen buffer must not see the change. The copy then
  // belongs to this image alone, so later calls return the same pointer until the pixels are
  // shared or replaced, as ChangeFormat does.
  if (_pixels->frozen) {
    QORPixelBufferPtr own = QORCopyPixelBuffer(*_pixels);
    if (!own) return nullptr;  // out of memory: no writable pixels
    _pixels = std::move(own);
  }
  return _pixels->bytes.data();
}

namespace {

// Writes one byte of each pixel: offset 3 and step 4 touch bytes 3, 7, 11 and so on, the alpha of
// RGBA.
void FillBytes(unsigned char* pixels, size_t size, size_t offset, size_t step, unsigned char value) {
  for (size_t at = offset; at < size; at += step) pixels[at] = value;
}

}  // namespace

// Sets the byte at offset in each pixel to value. Frozen pixels are left alone: the image moves to
// a filled buffer, either known to the source already or made from a copy. On a failure the image
// keeps the pixels it had.
HRESULT QORPixelImage::FillPixelByte(int offset, unsigned char value) {
  const int step = GetbytesPerPixel();
  if (!_pixels || offset < 0 || offset >= step) return E_FAIL;
  if (!_pixels->frozen) {
    FillBytes(_pixels->bytes.data(), _pixels->bytes.size(), static_cast<size_t>(offset), static_cast<size_t>(step),
              value);
    return S_OK;
  }
  // Unique for each pair, as value fits in the low eight bits: offset 3 with value 128 gives 3 *
  // 256 + 128 = 896.
  const unsigned int key = static_cast<unsigned int>(offset) << 8 | value;
  try {
    QORPixelBuffer& source = *_pixels;
    QORPixelBufferPtr result;
    auto known = source.filled.find(key);
    // The map does not keep its fills alive, so an entry may be dead; the fill is then made again
    // and the entry overwritten.
    if (known != source.filled.end()) result = known->second.lock();
    if (!result) {
      result = QORCopyPixelBuffer(source);
      if (!result) return E_OUTOFMEMORY;
      FillBytes(result->bytes.data(), result->bytes.size(), static_cast<size_t>(offset), static_cast<size_t>(step),
                value);
      // May answer with an equal buffer registered earlier, in which case the copy just made is
      // dropped. Sharing comes after the fill, since the result is frozen from here on.
      result = QORImageStore::SharePixels(result);
      source.filled[key] = result;
    }
    // The most recent first. Of the fills that no image holds any more, the
    // last eight are kept; fills that images still hold cost nothing to
    // keep and do not push those out (a fill that a textured material takes
    // and lets go again would otherwise be made anew whenever more than
    // eight fills that basic materials keep came between). At most 64 are
    // listed, the oldest going first.
    constexpr size_t kKeptUnheldFills = 8;
    constexpr size_t kListedFills = 64;
    auto& recent = source.recentFills;
    auto at = std::find(recent.begin(), recent.end(), result);
    if (at == recent.end()) {
      recent.push_back(result);
      at = recent.end() - 1;
    }
    // Brings the entry to the front and moves those before it back by one: A B C with C found
    // becomes C A B.
    std::rotate(recent.begin(), at, at + 1);
    size_t unheld = 0;
    for (auto it = recent.begin(); it != recent.end();) {
      // Held by the list alone (the one just made is held by result too).
      if (it->use_count() == 1 && ++unheld > kKeptUnheldFills) {
        it = recent.erase(it);
      } else {
        ++it;
      }
    }
    if (recent.size() > kListedFills) recent.resize(kListedFills);
    // Must come last: source refers to the buffer that _pixels holds until now, and letting go of
    // it may free that buffer with its map and list.
    _pixels = std::move(result);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

const unsigned char* QORPixelImage::GetPixels() const {
  if (!_pixels) return nullptr;
  QORPixelSharing::CheckShape(*this);
  return _pixels->bytes.data();
}

long long QORPixelImage::GetByteCount() const {
  if (!_pixels) return 0;
  QORPixelSharing::CheckShape(*this);
  return static_cast<long long>(_pixels->bytes.size());
}

namespace {

struct Pixel {
  unsigned char r, g, b, a;
};

// Widens a pixel to RGBA: grey goes into all three colours, and a format without alpha reads as
// opaque, 255.
Pixel ReadPixel(const unsigned char* p, QORPixelImageFormat format) {
  switch (format) {
    case QORPixelFormatGrey: return {p[0], p[0], p[0], 255};
    case QORPixelFormatGreyAlpha: return {p[0], p[0], p[0], p[1]};
    case QORPixelFormatRGB: return {p[0], p[1], p[2], 255};
    default: return {p[0], p[1], p[2], p[3]};
  }
}

// Rec. 601 weights in 8-bit fixed point; they sum to 256 so white stays 255.
unsigned char Luminance(const Pixel& p) {
  // Adding 128 rounds to the nearest value. Pure red gives (77 * 255 + 128) >> 8 = 19763 >> 8 =
  // 77.
  return static_cast<unsigned char>((77u * p.r + 150u * p.g + 29u * p.b + 128u) >> 8);
}

// With fromGrey the three colours are equal and r is taken as it is; Luminance would give the
// same, as (256 * r + 128) >> 8 is r. Alpha is dropped where the target has none.
void WritePixel(unsigned char* p, QORPixelImageFormat format, const Pixel& pixel, bool fromGrey) {
  switch (format) {
    case QORPixelFormatGrey: p[0] = fromGrey ? pixel.r : Luminance(pixel); break;
    case QORPixelFormatGreyAlpha:
      p[0] = fromGrey ? pixel.r : Luminance(pixel);
      p[1] = pixel.a;
      break;
    case QORPixelFormatRGB:
      p[0] = pixel.r;
      p[1] = pixel.g;
      p[2] = pixel.b;
      break;
    default:
      p[0] = pixel.r;
      p[1] = pixel.g;
      p[2] = pixel.b;
      p[3] = pixel.a;
      break;
  }
}

}  // namespace

// Converts each pixel by way of RGBA into a new buffer, so a failure leaves the image unchanged.
// What the target cannot hold is lost: RGBA to RGB and back ends with alpha 255.
HRESULT QORPixelImage::ChangeFormat(QORPixelImageFormat format) {
  const int target = QORBytesPerPixel(format);
  if (target == 0 || !_pixels) return E_FAIL;
  if (format == _format) return S_OK;
  // Frozen pixels converted once: every image sharing them shares the
  // result (they all have this size and format, as the buffer does).
  if (_pixels->frozen) {
    // Indexing by format relies on the test above having refused unknown formats. The pointer is
    // copied out first, because replacing _pixels may free the source that lists it.
    if (QORPixelBufferPtr known = _pixels->converted[format]) {
      _pixels = std::move(known);
      _format = format;
      return S_OK;
    }
  }
  // The source is within the bounds, but four bytes a pixel may not be.
  if (!QORPixelBoundsAllow(_width, _height, target)) return E_OUTOFMEMORY;
  const int source = QORBytesPerPixel(_format);
  const bool fromGrey = _format == QORPixelFormatGrey || _format == QORPixelFormatGreyAlpha;
  const size_t count = static_cast<size_t>(_width) * static_cast<size_t>(_height);
  QORPixelBufferPtr converted = QORMakePixelBuffer(_width, _height, format);
  if (!converted) return E_OUTOFMEMORY;
  const unsigned char* in = _pixels->bytes.data();
  unsigned char* out = converted->bytes.data();
  for (size_t i = 0; i < count; ++i, in += source, out += target) WritePixel(out, format, ReadPixel(in, _format), fromGrey);
  if (_pixels->frozen) {
    // Frozen before it is listed: from then on other images on the same source can take it up, and
    // none may write to it in place.
    converted->frozen = true;
    _pixels->converted[format] = converted;
  }
  _pixels = std::move(converted);
  _format = format;
  return S_OK;
}

QORMetaClass* QORPixelImage::MetaObject() {
  static QORMetaClass* meta =
      fct_RetrieveMetaObject("QORPixelImage", QORClassKindComponent, QORBaseUnknown::MetaObject(), "QORPixelImage",
                             "QORVisualization", static_cast<int>(sizeof(QORPixelImage)));
  return meta;
}

QORMetaClass* QORPixelImage::GetMetaObject() const { return MetaObject(); }

// Makes an image that takes over the decoded pixels without copying them. The byte count must
// match exactly, 300 for 10 by 10 RGB, since later code steps through the bytes by size and
// format. The caller owns the result; null means a refused shape, a spent budget or no memory.
QORPixelImage* QORPixelImageReaders::Adopt(QORDecodedPixels&& decoded, const char* sourcePath,
                                           QORReadOnlyState readOnly) {
  const int bytesPerPixel = QORBytesPerPixel(decoded.format);
  // Comes before the size comparison: it refuses negative sizes and unknown formats, so the
  // product below is exact.
  if (!QORPixelBoundsAllow(decoded.width, decoded.height, bytesPerPixel)) return nullptr;
  if (decoded.pixels.size() != static_cast<size_t>(decoded.width) * static_cast<size_t>(decoded.height) *
                                   static_cast<size_t>(bytesPerPixel))
    return nullptr;
  QORPixelImage* image = new (std::nothrow) QORPixelImage(0, 0, decoded.format);
  if (!image) return nullptr;
  try {
    image->_sourcePath = QORString(sourcePath);
  } catch (const std::bad_alloc&) {
    delete image;
    return nullptr;
  }
  image->_width = decoded.width;
  image->_height = decoded.height;
  image->_pixels = QORMakePixelBuffer(std::move(decoded.pixels), decoded.width, decoded.height, decoded.format);
  if (!image->_pixels) {
    delete image;
    return nullptr;
  }
  image->_readOnly = readOnly;
  return image;
}

void QORPixelImageReaders::SetSource(QORPixelImage& image, const char* sourcePath, QORReadOnlyState readOnly) {
  image._sourcePath = QORString(sourcePath);
  image._readOnly = readOnly;
}

void QORPixelSharing::ShareIdenticalPixels(QORPixelImage& image) {
  // Frozen pixels are shareable already. Others become frozen here, so a pointer from an earlier
  // GetPixelsToModify must no longer be written through.
  if (!image._pixels || image._pixels->frozen) return;
  image._pixels = QORImageStore::SharePixels(image._pixels);
}

const QORPixelBufferPtr& QORPixelSharing::GetBuffer(const QORPixelImage& image) { return image._pixels; }

void QORPixelSharing::SetBuffer(QORPixelImage& image, const QORPixelBufferPtr& buffer) {
  image._pixels = buffer;
  // Cleared first, so that a null buffer leaves an image without size; its format then stays as it
  // was.
  image._width = 0;
  image._height = 0;
  if (!buffer) return;
  // The caller holds this buffer too, so the image must copy it before writing.
  buffer->frozen = true;
  image._width = buffer->width;
  image._height = buffer->height;
  image._format = buffer->format;
}

void QORPixelSharing::MovePixels(QORPixelImage& from, QORPixelImage& to) {
  to._sourcePath = from._sourcePath;  // the one step that may run out of memory, taken first
  to._pixels = std::move(from._pixels);
  to._width = from._width;
  to._height = from._height;
  to._format = from._format;
  to._readOnly = from._readOnly;
  // The move left from without a buffer, so its size goes to zero as well; its path, format and
  // read-only state remain.
  from._width = 0;
  from._height = 0;
}

// Stops the process when the image's size and format disagree with its buffer, before a caller
// steps through the bytes by the wrong shape. It acts only in debug or QOR_SANITIZE builds, so
// nothing may depend on it for handling bad input.
void QORPixelSharing::CheckShape(const QORPixelImage& image) {
#if defined(QOR_SANITIZE) || !defined(NDEBUG)
  const QORPixelBuffer* buffer = image._pixels.get();
  if (!buffer) return;
  const size_t expected = static_cast<size_t>(image._width) * static_cast<size_t>(image._height) *
                          static_cast<size_t>(QORBytesPerPixel(image._format));
  if (buffer->bytes.size() == expected && buffer->width == image._width && buffer->height == image._height &&
      buffer->format == image._format)
    return;
  std::fprintf(stderr,
               "pixel image of %dx%d, format %d, holds %zu bytes of pixels of %dx%d, format %d (%zu bytes "
               "expected)\n",
               image._width, image._height, static_cast<int>(image._format), buffer->bytes.size(), buffer->width,
               buffer->height, static_cast<int>(buffer->format), expected);
  std::abort();
#else
  (void)image;
#endif
}
