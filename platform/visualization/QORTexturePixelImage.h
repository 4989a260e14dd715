// A pixel image that materials use as texture. Reference-counted as
// QORReferenceCounted says: a new texture image carries none; the last
// SubReference frees it.
//
// The platform keeps a list of loaded texture images by path (GetImage).
// The list holds no reference; an image leaves it when it is freed, and an
// image whose file changed since it was loaded (other bytes, or another
// size; a rewrite in the same tick of the file system's clock included) is
// no longer answered for that path. A file this process wrote whole is told
// unchanged by its identity and its first and last 4 KiB, not read whole:
// only another writer's same-size rewrite within the clock's tick that
// keeps those bytes goes unseen (docs/platform.md).
#pragma once

#include "QORPixelImage.h"
#include "QORReferenceCounted.h"

// Instantiated once, in the platform library.
extern template class QOR_PLATFORM_API QORReferenceCounted<QORPixelImage>;

class QOR_PLATFORM_API QORTexturePixelImage : public QORReferenceCounted<QORPixelImage> {
public:
  // A copy of source's pixels that no longer needs source.
  explicit QORTexturePixelImage(const QORPixelImage& source);
  QORTexturePixelImage(int width, int height, QORPixelImageFormat format);
  // A copy of the pixels only: no references, not listed.
  QORTexturePixelImage(const QORTexturePixelImage& source);
  QORTexturePixelImage& operator=(const QORTexturePixelImage&) = delete;
  ~QORTexturePixelImage() override;

  // The listed image for path with one more reference, or the file loaded,
  // listed and handed out with one reference; null when it cannot be read.
  static QORTexturePixelImage* GetImage(const QORString& path, QORReadOnlyState readOnly);
  // The listed image for path, without adding a reference; null when none
  // is listed or its file changed.
  static QORTexturePixelImage* GetImageFromList(const QORString& path);
  static int GetLoadedImageCount();
  // Texture images constructed and not yet destroyed, listed or not.
  static int GetAliveCount();

  // The path it is listed under; empty when it is not in the list.
  const QORString& GetListedPath() const { return _listedPath; }

  QORMetaClass* GetMetaObject() const override;
  static QORMetaClass* MetaObject();

private:
  QORString _listedPath;
  friend class QORImageStore;
};
