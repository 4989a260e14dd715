// Image readers: a file is read whole (up to a bound) and handed to the
// decoder its leading bytes name; TGA, which has no signature, is tried
// last. The image store keeps the pixels of the last few files read by
// name, so that a file asked for again while it is unchanged (the built-in
// environment map, once per basic material) is decoded once.

#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "QORDiagnosticRules.h"
#include "QORDiagnostics.h"
#include "QORPixelImage.h"
#include "detail/QORPixelBuffer.h"
#include "detail/QORImageResolution.h"
#include "detail/QORImageStore.h"
#include "detail/QORPixelImageDecoders.h"
#include "detail/QORRegularFile.h"
#include "detail/QORWrittenFiles.h"

namespace {

constexpr long long kMaxFileBytes = kQORMaxImageFileBytes;

// Reads a regular file whole; false when it is missing, not a regular file
// (a pipe or device could block), larger than the bound or unreadable.
bool ReadWholeFile(const char* path, std::vector<unsigned char>& bytes) {
  return path && QORReadRegularFile(path, static_cast<unsigned long long>(kMaxFileBytes), bytes);
}

bool DecodeKind(QORImageKind kind, const unsigned char* bytes, size_t size, QORDecodedPixels& out) {
  switch (kind) {
    case QORImageKind::PNG: return QORDecodePNG(bytes, size, out);
    case QORImageKind::JPEG: return QORDecodeJPEG(bytes, size, out);
    case QORImageKind::BMP: return QORDecodeBMP(bytes, size, out);
    default: return QORDecodeTGA(bytes, size, out);
  }
}

const char* KindName(QORImageKind kind) {
  switch (kind) {
    case QORImageKind::PNG: return "PNG";
    case QORImageKind::JPEG: return "JPEG";
    case QORImageKind::BMP: return "BMP";
    default: return "TGA";
  }
}

// Tells the diagnostics that the file at sourcePath (empty for bytes that
// come from no file) holds no image it could decode, and why.
void ReportUndecodable(const char* sourcePath, QORImageKind kind, const std::string& error) {
  QORDiagnostics::Report([&] {
    const std::string path = sourcePath ? sourcePath : "";
    std::string cause = error;
    if (cause.empty())
      cause = kind == QORImageKind::Unknown ? "neither PNG, JPEG, BMP nor a valid TGA image"
                                            : std::string("damaged or unsupported ") + KindName(kind) + " data";
    return QORDiagnosticError(
        QORDiagnosticRules::ImageUndecodable,
        path.empty() ? std::string("the data is not a decodable image") : "'" + path + "' is not a decodable image",
        path, cause);
  });
}

QORPixelImage* DecodeAny(const unsigned char* bytes, size_t size, const char* sourcePath, QORReadOnlyState readOnly) {
  if (!bytes || size == 0) {
    ReportUndecodable(sourcePath, QORImageKind::Unknown, "empty");
    return nullptr;
  }
  QORDecodedPixels decoded;
  const QORImageKind kind = QORSniffImageKind(bytes, size);
  if (!DecodeKind(kind, bytes, size, decoded)) {
    ReportUndecodable(sourcePath, kind, decoded.error);
    return nullptr;
  }
  return QORPixelImageReaders::Adopt(std::move(decoded), sourcePath, readOnly);
}

QORPixelImage* ImageOf(const QORPixelBufferPtr& pixels, const std::string& path, QORReadOnlyState readOnly) {
  QORPixelImage* image = new (std::nothrow) QORPixelImage(0, 0, pixels->format);
  if (!image) return nullptr;
  QORPixelSharing::SetBuffer(*image, pixels);
  try {
    QORPixelImageReaders::SetSource(*image, path.c_str(), readOnly);
  } catch (const std::bad_alloc&) {
    delete image;
    return nullptr;
  }
  return image;
}

// The image of the file that name resolves to, decoded only when it
// changed since the last time (the image store keeps the pixels); null when
// it cannot be read or decoded, or, when only is not Unknown, holds another
// kind of image.
QORPixelImage* ReadDecodedFile(const QORString& name, QORReadOnlyState readOnly, QORImageKind only) {
  // The stamp is taken before the bytes are read: a rewrite in between
  // makes the record look changed next time, never the other way round. A
  // bare name was looked at to be resolved, and that look is the stamp.
  QORFileStamp stamp;
  bool stamped = false;
  const QORString path = QORResolveImageFile(name, stamp, stamped);
  if (path.IsEmpty()) return nullptr;
  const std::string& key = name.str();
  if (!stamped && !stamp.Capture(path.str())) {
    QORImageStore::ForgetKept(key);
    return nullptr;
  }
  QORImageKind kind = QORImageKind::Unknown;
  if (QORPixelBufferPtr kept = QORImageStore::KeptByStamp(key, path.str(), stamp, kind))
    return only != QORImageKind::Unknown && kind != only ? nullptr : ImageOf(kept, path.str(), readOnly);

  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(path.c_str(), bytes)) {
    QORImageStore::ForgetKept(key);
    return nullptr;
  }
  kind = QORSniffImageKind(bytes.data(), bytes.size());
  if (only != QORImageKind::Unknown && kind != only) return nullptr;
  const uint64_t digest = QORDigestBytes(bytes.data(), bytes.size());
  if (QORPixelBufferPtr kept = QORImageStore::KeptByBytes(key, path.str(), stamp, bytes.size(), digest, kind))
    return ImageOf(kept, path.str(), readOnly);

  // Any kind: the diagnostics hear why a file does not decode. A reader of
  // one kind stays silent, since the next reader may take the file.
  QORPixelImage* image = nullptr;
  if (only == QORImageKind::Unknown) {
    image = DecodeAny(bytes.data(), bytes.size(), path.c_str(), readOnly);
  } else {
    QORDecodedPixels decoded;
    if (DecodeKind(kind, bytes.data(), bytes.size(), decoded))
      image = QORPixelImageReaders::Adopt(std::move(decoded), path.c_str(), readOnly);
  }
  if (!image) {
    QORImageStore::ForgetKept(key);  // of bytes the file no longer holds
    return nullptr;
  }
  QORImageStore::Keep(key, path.str(), stamp, bytes.size(), digest, kind, QORPixelSharing::GetBuffer(*image));
  return image;
}

// A reader of one format: the name resolved, the file read, its content
// checked to be of that kind.
QORPixelImage* ReadOneKind(const char* name, QORReadOnlyState readOnly, QORImageKind kind) {
  return ReadDecodedFile(QORString(name), readOnly, kind);
}

}  // namespace

QORImageKind QORSniffImageKind(const unsigned char* bytes, size_t size) {
  static const unsigned char png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (!bytes) return QORImageKind::Unknown;
  if (size >= sizeof png && std::memcmp(bytes, png, sizeof png) == 0) return QORImageKind::PNG;
  if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return QORImageKind::JPEG;
  if (size >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return QORImageKind::BMP;
  return QORImageKind::Unknown;
}

QORPixelImage* QORDecodePixelImageBytes(const unsigned char* bytes, size_t size, uint64_t digest,
                                        const char* sourcePath, QORReadOnlyState readOnly) {
  QORDecodedPixels decoded;
  if (QORImageStore::TakeDecodedAhead(bytes, size, digest, decoded))
    return QORPixelImageReaders::Adopt(std::move(decoded), sourcePath, readOnly);
  return DecodeAny(bytes, size, sourcePath, readOnly);
}

QORPixelImage* QORPixelImage::CreateFromFile(const QORString& name, QORReadOnlyState readOnly, int /*flags*/) {
  return ReadDecodedFile(name, readOnly, QORImageKind::Unknown);
}

QORPixelImage* ReadJPEGPixelImage(const char* name, QORReadOnlyState readOnly) {
  return ReadOneKind(name, readOnly, QORImageKind::JPEG);
}

QORPixelImage* ReadBMPPixelImage(const char* name, QORReadOnlyState readOnly) {
  return ReadOneKind(name, readOnly, QORImageKind::BMP);
}

QORPixelImage* ReadPNGPixelImage(const char* name, QORReadOnlyState readOnly) {
  return ReadOneKind(name, readOnly, QORImageKind::PNG);
}

QORPixelImage* QORDecodePixelImage(const unsigned char* bytes, long long size) {
  if (!bytes || size <= 0 || size > kMaxFileBytes) return nullptr;
  return DecodeAny(bytes, static_cast<size_t>(size), "", QORReadWrite);
}
