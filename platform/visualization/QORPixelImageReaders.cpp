// Image readers: a file is read whole (up to a bound) and handed to the
// decoder its leading bytes name; TGA, which has no signature, is tried
// last.

#include <cstring>
#include <string>
#include <new>
#include <utility>
#include <vector>

#include "QORDiagnostics.h"
#include "QORPixelImage.h"
#include "detail/QORPixelImageDecoders.h"
#include "detail/QORRegularFile.h"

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
    return QORDiagnosticError("image-undecodable",
                              path.empty() ? std::string("the data is not a decodable image")
                                           : "'" + path + "' is not a decodable image",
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

// A reader of one format: the name resolved, the file read, its content
// checked to be of that kind.
QORPixelImage* ReadOneKind(const char* name, QORReadOnlyState readOnly, QORImageKind kind) {
  const QORString path = QORPixelImage::ResolveImageName(QORString(name));
  std::vector<unsigned char> bytes;
  if (path.IsEmpty() || !ReadWholeFile(path.c_str(), bytes)) return nullptr;
  if (QORSniffImageKind(bytes.data(), bytes.size()) != kind) return nullptr;
  QORDecodedPixels decoded;
  if (!DecodeKind(kind, bytes.data(), bytes.size(), decoded)) return nullptr;
  return QORPixelImageReaders::Adopt(std::move(decoded), path.c_str(), readOnly);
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

QORPixelImage* QORDecodePixelImageBytes(const unsigned char* bytes, size_t size, const char* sourcePath,
                                        QORReadOnlyState readOnly) {
  return DecodeAny(bytes, size, sourcePath, readOnly);
}

QORPixelImage* QORPixelImage::CreateFromFile(const QORString& name, QORReadOnlyState readOnly, int /*flags*/) {
  const QORString path = ResolveImageName(name);
  std::vector<unsigned char> bytes;
  if (path.IsEmpty() || !ReadWholeFile(path.c_str(), bytes)) return nullptr;
  return DecodeAny(bytes.data(), bytes.size(), path.c_str(), readOnly);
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
