// Pixel images: storage, bounds and format conversion.
#include "QORPixelImage.h"

#include <new>
#include <utility>

#include "QORMetaClass.h"
#include "detail/QORPixelImageDecoders.h"

int QORBytesPerPixel(QORPixelImageFormat format) {
  switch (format) {
    case QORPixelFormatGrey: return 1;
    case QORPixelFormatGreyAlpha: return 2;
    case QORPixelFormatRGB: return 3;
    case QORPixelFormatRGBA: return 4;
    default: return 0;
  }
}

bool QORPixelBoundsAllow(long long width, long long height, int bytesPerPixel) {
  if (width <= 0 || height <= 0 || bytesPerPixel <= 0) return false;
  if (width > QORPixelImage::MaxDimension || height > QORPixelImage::MaxDimension) return false;
  // Both factors are at most 16384 here, so the product cannot overflow.
  return width * height * bytesPerPixel <= QORPixelImage::MaxBytes;
}

QORPixelImage::QORPixelImage(int width, int height, QORPixelImageFormat format) {
  const int bytesPerPixel = QORBytesPerPixel(format);
  if (bytesPerPixel == 0) return;
  _format = format;
  if (!QORPixelBoundsAllow(width, height, bytesPerPixel)) return;
  try {
    _pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(bytesPerPixel), 0);
  } catch (const std::bad_alloc&) {
    return;
  }
  _width = width;
  _height = height;
}

QORPixelImage::QORPixelImage(const QORPixelImage& other)
    : QORBaseUnknown(other),
      _width(other._width),
      _height(other._height),
      _format(other._format),
      _pixels(other._pixels),
      _sourcePath(other._sourcePath),
      _readOnly(other._readOnly) {}

QORPixelImage::~QORPixelImage() = default;

HRESULT QORPixelImage::GetSize(int& width, int& height) const {
  width = _width;
  height = _height;
  return _pixels.empty() ? E_FAIL : S_OK;
}

int QORPixelImage::GetbytesPerPixel() const { return QORBytesPerPixel(_format); }

unsigned char* QORPixelImage::GetPixelsToModify() { return _pixels.empty() ? nullptr : _pixels.data(); }

const unsigned char* QORPixelImage::GetPixels() const { return _pixels.empty() ? nullptr : _pixels.data(); }

long long QORPixelImage::GetByteCount() const { return static_cast<long long>(_pixels.size()); }

namespace {

struct Pixel {
  unsigned char r, g, b, a;
};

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
  return static_cast<unsigned char>((77u * p.r + 150u * p.g + 29u * p.b + 128u) >> 8);
}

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

HRESULT QORPixelImage::ChangeFormat(QORPixelImageFormat format) {
  const int target = QORBytesPerPixel(format);
  if (target == 0 || _pixels.empty()) return E_FAIL;
  if (format == _format) return S_OK;
  // The source is within the bounds, but four bytes a pixel may not be.
  if (!QORPixelBoundsAllow(_width, _height, target)) return E_OUTOFMEMORY;
  const int source = QORBytesPerPixel(_format);
  const bool fromGrey = _format == QORPixelFormatGrey || _format == QORPixelFormatGreyAlpha;
  const size_t count = static_cast<size_t>(_width) * static_cast<size_t>(_height);
  std::vector<unsigned char> converted;
  try {
    converted.resize(count * static_cast<size_t>(target));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  const unsigned char* in = _pixels.data();
  unsigned char* out = converted.data();
  for (size_t i = 0; i < count; ++i, in += source, out += target) WritePixel(out, format, ReadPixel(in, _format), fromGrey);
  _pixels.swap(converted);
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

const char* QORPixelImage::IsA() const { return MetaObject()->GetClassName(); }

int QORPixelImage::IsAKindOf(const char* className) const { return className ? MetaObject()->IsAKindOf(className) : 0; }

QORPixelImage* QORPixelImageReaders::Adopt(QORDecodedPixels&& decoded, const char* sourcePath,
                                           QORReadOnlyState readOnly) {
  const int bytesPerPixel = QORBytesPerPixel(decoded.format);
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
  image->_pixels = std::move(decoded.pixels);
  image->_readOnly = readOnly;
  return image;
}
