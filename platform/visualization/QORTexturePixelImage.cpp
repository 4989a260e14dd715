// Texture images: reference counting and loading through the image store. The object model's own count (GetRefCount) is kept equal to the
// texture image's count, which starts at 0.
#include "QORDiagnosticRules.h"
#include "QORTexturePixelImage.h"

#include <cerrno>
#include <new>
#include <string>
#include <vector>

#include "QORDiagnostics.h"
#include "QORMetaClass.h"
#include "detail/QORPixelBuffer.h"
#include "detail/QORPixelImageDecoders.h"
#include "detail/QORRegularFile.h"
#include "detail/QORImageStore.h"
#include "detail/QORWrittenFiles.h"

namespace {
// Texture images constructed and not yet destroyed, for hosts and tests that
// check that an import gave every image back.
int g_aliveTextureImages = 0;
}  // namespace

QORTexturePixelImage::QORTexturePixelImage(const QORPixelImage& source) : QORReferenceCounted(source) {
  ++g_aliveTextureImages;
}

QORTexturePixelImage::QORTexturePixelImage(const QORTexturePixelImage& source)
    : QORReferenceCounted(static_cast<const QORPixelImage&>(source)) {
  ++g_aliveTextureImages;
}

QORTexturePixelImage::QORTexturePixelImage(int width, int height, QORPixelImageFormat format)
    : QORReferenceCounted(width, height, format) {
  ++g_aliveTextureImages;
}

QORTexturePixelImage::~QORTexturePixelImage() {
  QORImageStore::UnlistTexture(this);
  --g_aliveTextureImages;
}

int QORTexturePixelImage::GetAliveCount() { return g_aliveTextureImages; }

QORTexturePixelImage* QORTexturePixelImage::GetImage(const QORString& path, QORReadOnlyState readOnly) {
  if (path.IsEmpty()) return nullptr;
  if (QORTexturePixelImage* listed = QORImageStore::FindTexture(path.str())) {
    listed->AddReference();
    return listed;
  }
  const QORString file = ResolveImageName(path);
  // The file's identity is taken from the descriptor its content is read
  // through, before the content: a rewrite in between then makes the entry
  // look changed (loaded again), never the other way round.
  QORFileStamp stamp;
  struct stat status {};
  std::vector<unsigned char> bytes;
  errno = 0;
  if (file.IsEmpty() ||
      !QORReadRegularFile(file.str(), static_cast<unsigned long long>(kQORMaxImageFileBytes), bytes, &status)) {
    const int error = errno;
    QORDiagnostics::Report([&] {
      const std::string name = file.IsEmpty() ? std::string(path.str()) : std::string(file.str());
      return QORDiagnosticError(QORDiagnosticRules::ImageUnreadable, "image file '" + name + "' cannot be read", name,
                                error ? QORErrnoText(error) : std::string("missing, not a regular file or too large"));
    });
    return nullptr;
  }
  stamp.From(status);
  // The digest and the pixels come from the same read; a file this process
  // wrote whole, untouched since (judged on the bytes just read), has the
  // digest of what was written.
  uint64_t digest = 0;
  if (!QORWrittenFiles::FindRead(file.str(), stamp, bytes.data(), bytes.size(), digest))
    digest = QORDigestBytes(bytes.data(), bytes.size());
  QORPixelImage* pixels = QORDecodePixelImageBytes(bytes.data(), bytes.size(), digest, file.c_str(), readOnly);
  if (!pixels) return nullptr;
  QORTexturePixelImage* image = nullptr;
  try {
    image = new QORTexturePixelImage(0, 0, pixels->GetFormat());
    QORPixelSharing::MovePixels(*pixels, *image);  // the decoded pixels, not a copy of them
  } catch (const std::bad_alloc&) {
    delete image;
    image = nullptr;
  }
  pixels->Release();
  if (!image) return nullptr;
  try {
    QORImageStore::ListTexture(path.str(), file.str(), stamp, digest, image);
  } catch (...) {
    delete image;  // not listed, held by nobody
    throw;
  }
  image->AddReference();
  return image;
}

QORTexturePixelImage* QORTexturePixelImage::GetImageFromList(const QORString& path) {
  if (path.IsEmpty()) return nullptr;
  return QORImageStore::FindTexture(path.str());
}

int QORTexturePixelImage::GetLoadedImageCount() { return QORImageStore::TextureCount(); }

template class QORReferenceCounted<QORPixelImage>;

QORMetaClass* QORTexturePixelImage::MetaObject() {
  static QORMetaClass* meta =
      fct_RetrieveMetaObject("QORTexturePixelImage", QORClassKindComponent, QORPixelImage::MetaObject(),
                             "QORTexturePixelImage", "QORVisualization", static_cast<int>(sizeof(QORTexturePixelImage)));
  return meta;
}

QORMetaClass* QORTexturePixelImage::GetMetaObject() const { return MetaObject(); }

