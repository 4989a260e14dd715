// A raster image: width x height pixels, each a fixed number of bytes, one
// after the other, row by row from the top.
//
// Readers recognise a file by its content, not its name. Images wider or
// taller than MaxDimension, or whose pixels would take more than MaxBytes,
// are refused. A bare name (no folder, no extension) is looked up in the
// platform's resource folder with the usual extensions.
#pragma once

#include <memory>
#include <vector>

#include "QORBaseUnknown.h"
#include "QORString.h"
#include "QORVisualizationTypes.h"

struct QORPixelBuffer;

// Images that hold the same pixels may share their storage: a copy of an
// image whose pixels are already shared, the images read from one unchanged
// file, and images set on materials whose pixels are equal. Every image stays
// an object of its own, and a write (GetPixelsToModify, ChangeFormat) first
// gives the image pixels of its own, so no image sees another's writes.
class QOR_PLATFORM_API QORPixelImage : public QORBaseUnknown {
public:
  static constexpr int MaxDimension = 16384;
  static constexpr long long MaxBytes = 256LL * 1024 * 1024;

  // An image of that size and format with zeroed pixels; a zero or negative
  // dimension, or a size past the bounds, gives an image without pixel
  // storage (GetPixelsToModify is then null).
  QORPixelImage(int width, int height, QORPixelImageFormat format);
  QORPixelImage(const QORPixelImage& other);
  ~QORPixelImage() override;

  // PNG, JPEG, BMP or TGA, by content; null when the file is missing,
  // unreadable, damaged, of another kind or past the bounds. readOnly is
  // recorded; pixels stay writable in memory. flags is reserved (0).
  static QORPixelImage* CreateFromFile(const QORString& name, QORReadOnlyState readOnly, int flags);

  HRESULT GetSize(int& width, int& height) const;
  int GetbytesPerPixel() const;
  QORPixelImageFormat GetFormat() const { return _format; }
  // Converts the pixels in place to format (grey, RGB, RGBA, grey-alpha);
  // alpha added is 255. E_FAIL for an unknown format or an image without
  // pixels.
  HRESULT ChangeFormat(QORPixelImageFormat format);
  // The writable pixel bytes, or null without pixel storage. They are the
  // image's own: shared pixels are copied first. The pointer stays good
  // until the image is next changed, copied or set on a material.
  unsigned char* GetPixelsToModify();
  const unsigned char* GetPixels() const;
  // Sets the byte at offset within every pixel to value, as writing it
  // through GetPixelsToModify would. Shared pixels are not copied to be
  // filled: the images that fill equal pixels alike share the result.
  // E_FAIL without pixels or for an offset outside a pixel.
  HRESULT FillPixelByte(int offset, unsigned char value);
  // width * height * bytes per pixel.
  long long GetByteCount() const;

  // The file the image was read from (empty for one made in memory).
  const QORString& GetSourcePath() const { return _sourcePath; }
  QORReadOnlyState GetReadOnlyState() const { return _readOnly; }

  QORMetaClass* GetMetaObject() const override;
  static QORMetaClass* MetaObject();

  // The platform's resource folder: $QOR_RESOURCE_DIR when set, else the
  // build tree's, else the installed one.
  static QORString GetResourceDirectory();
  // name as it is when it names a file; a bare name is tried in the
  // resource folder with .png, .jpg, .jpeg, .bmp and .tga. Empty when
  // nothing is found, and for a name holding a NUL character.
  static QORString ResolveImageName(const QORString& name);

protected:
  int _width = 0;
  int _height = 0;
  QORPixelImageFormat _format = QORPixelFormatNone;
  // Null without pixel storage; possibly shared with other images.
  std::shared_ptr<QORPixelBuffer> _pixels;
  QORString _sourcePath;
  QORReadOnlyState _readOnly = QORReadWrite;

  friend class QORPixelImageReaders;
  friend class QORPixelSharing;
};

// Readers of one format each: null for any other content.
QOR_PLATFORM_API QORPixelImage* ReadJPEGPixelImage(const char* name, QORReadOnlyState readOnly);
QOR_PLATFORM_API QORPixelImage* ReadBMPPixelImage(const char* name, QORReadOnlyState readOnly);
QOR_PLATFORM_API QORPixelImage* ReadPNGPixelImage(const char* name, QORReadOnlyState readOnly);
// The same readers over bytes in memory.
QOR_PLATFORM_API QORPixelImage* QORDecodePixelImage(const unsigned char* bytes, long long size);
