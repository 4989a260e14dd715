// Texture images: reference counting and loading through the list of loaded
// images. The object model's own count (GetRefCount) is kept equal to the
// texture image's count, which starts at 0.
#include "QORTexturePixelImage.h"

#include <cerrno>
#include <new>
#include <string>
#include <vector>

#include "QORDiagnostics.h"
#include "QORMetaClass.h"
#include "detail/QORPixelImageDecoders.h"
#include "detail/QORRegularFile.h"
#include "detail/QORTextureImageList.h"

namespace {
// Texture images constructed and not yet destroyed, for hosts and tests that
// check that an import gave every image back.
int gAliveTextureImages = 0;
}  // namespace

QORTexturePixelImage::QORTexturePixelImage(const QORPixelImage& source) : QORPixelImage(source) {
  _refCount = 0;
  ++gAliveTextureImages;
}

QORTexturePixelImage::QORTexturePixelImage(const QORTexturePixelImage& source)
    : QORPixelImage(static_cast<const QORPixelImage&>(source)) {
  _refCount = 0;
  ++gAliveTextureImages;
}

QORTexturePixelImage::QORTexturePixelImage(int width, int height, QORPixelImageFormat format)
    : QORPixelImage(width, height, format) {
  _refCount = 0;
  ++gAliveTextureImages;
}

QORTexturePixelImage::~QORTexturePixelImage() {
  QORTextureImageList::Remove(this);
  --gAliveTextureImages;
}

int QORTexturePixelImage::GetAliveCount() { return gAliveTextureImages; }

QORTexturePixelImage* QORTexturePixelImage::GetImage(const QORString& path, QORReadOnlyState readOnly) {
  if (path.IsEmpty()) return nullptr;
  if (QORTexturePixelImage* listed = QORTextureImageList::FindCurrent(path.str())) {
    listed->AddReference();
    return listed;
  }
  const QORString file = ResolveImageName(path);
  // The file's identity is taken before its content is read: a rewrite in
  // between then makes the entry look changed (loaded again), never the
  // other way round.
  QORFileStamp stamp;
  std::vector<unsigned char> bytes;
  errno = 0;
  if (file.IsEmpty() || !stamp.Capture(file.str()) ||
      !QORReadRegularFile(file.str(), static_cast<unsigned long long>(kQORMaxImageFileBytes), bytes)) {
    const int error = errno;
    QORDiagnostics::Report([&] {
      const std::string name = file.IsEmpty() ? std::string(path.str()) : std::string(file.str());
      return QORDiagnosticError("image-unreadable", "image file '" + name + "' cannot be read", name,
                                error ? QORErrnoText(error) : std::string("missing, not a regular file or too large"));
    });
    return nullptr;
  }
  // The digest and the pixels come from the same read.
  const uint64_t digest = QORDigestBytes(bytes.data(), bytes.size());
  QORPixelImage* pixels = QORDecodePixelImageBytes(bytes.data(), bytes.size(), file.c_str(), readOnly);
  if (!pixels) return nullptr;
  QORTexturePixelImage* image = nullptr;
  try {
    image = new QORTexturePixelImage(*pixels);  // copies the pixels: may run out of memory
  } catch (const std::bad_alloc&) {
    image = nullptr;
  }
  pixels->Release();
  if (!image) return nullptr;
  if (image->GetPixels() == nullptr) {  // the copy could not get storage
    delete image;
    return nullptr;
  }
  try {
    QORTextureImageList::Add(path.str(), file.str(), stamp, digest, image);
  } catch (...) {
    delete image;  // not listed, held by nobody
    throw;
  }
  image->AddReference();
  return image;
}

QORTexturePixelImage* QORTexturePixelImage::GetImageFromList(const QORString& path) {
  if (path.IsEmpty()) return nullptr;
  return QORTextureImageList::FindCurrent(path.str());
}

int QORTexturePixelImage::GetLoadedImageCount() { return QORTextureImageList::Count(); }

void QORTexturePixelImage::AddReference() {
  ++_references;
  _refCount = static_cast<unsigned long>(_references);
}

void QORTexturePixelImage::SubReference() {
  // Without references there is nothing to give back, and nothing is freed.
  if (_references <= 0) return;
  --_references;
  _refCount = static_cast<unsigned long>(_references);
  if (_references == 0) delete this;
}

void QORTexturePixelImage::Destroy() {
  if (_references == 0) delete this;
}

unsigned long QORTexturePixelImage::AddRef() {
  AddReference();
  return static_cast<unsigned long>(_references);
}

unsigned long QORTexturePixelImage::Release() {
  if (_references <= 0) return 0;
  const unsigned long remaining = static_cast<unsigned long>(_references - 1);
  SubReference();
  return remaining;
}

QORMetaClass* QORTexturePixelImage::MetaObject() {
  static QORMetaClass* meta =
      fct_RetrieveMetaObject("QORTexturePixelImage", QORClassKindComponent, QORPixelImage::MetaObject(),
                             "QORTexturePixelImage", "QORVisualization", static_cast<int>(sizeof(QORTexturePixelImage)));
  return meta;
}

QORMetaClass* QORTexturePixelImage::GetMetaObject() const { return MetaObject(); }

