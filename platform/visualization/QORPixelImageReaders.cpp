// Image readers: a file is read whole (up to a bound) and handed to the
// decoder its leading bytes name; TGA, which has no signature, is tried
// last. The pixels of the last few files read by name are kept, so that a
// file asked for again while it is unchanged (the built-in environment map,
// once per basic material) is decoded once.

#include <cstring>
#include <list>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "QORDiagnosticRules.h"
#include "QORDiagnostics.h"
#include "QORPixelImage.h"
#include "detail/QORPixelBuffer.h"
#include "detail/QORImageDecodeAheadPool.h"
#include "detail/QORImageResolution.h"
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

// What a file held when it was last decoded, to be handed out again while
// the file is unchanged: the same identity and times (judged as the list of
// loaded texture images judges them), or, while those are too recent to
// prove anything, the same size and digest of its bytes.
struct DecodedFile {
  std::string path;
  QORFileStamp stamp;
  bool recent = false;
  size_t fileSize = 0;
  uint64_t digest = 0;
  QORImageKind kind = QORImageKind::Unknown;
  QORPixelBufferPtr pixels;  // holds the size and format
};

// The most recently used first; a handful is enough for the few images a
// process reads by name (default maps, resources).
constexpr size_t kDecodedFilesKept = 4;

std::list<DecodedFile>& DecodedFiles() {
  static std::list<DecodedFile>* files = new std::list<DecodedFile>;
  return *files;
}

QORPixelImage* ImageOf(const DecodedFile& file, QORReadOnlyState readOnly) {
  QORPixelImage* image = new (std::nothrow) QORPixelImage(0, 0, file.pixels->format);
  if (!image) return nullptr;
  QORPixelSharing::SetBuffer(*image, file.pixels);
  try {
    QORPixelImageReaders::SetSource(*image, file.path.c_str(), readOnly);
  } catch (const std::bad_alloc&) {
    delete image;
    return nullptr;
  }
  return image;
}

// The image of the file that name resolves to, decoded only when it
// changed since the last time; null when it cannot be read or decoded, or,
// when only is not Unknown, holds another kind of image.
QORPixelImage* ReadDecodedFile(const QORString& name, QORReadOnlyState readOnly, QORImageKind only) {
  // The stamp is taken before the bytes are read: a rewrite in between
  // makes the entry look changed next time, never the other way round. A
  // bare name was looked at to be resolved, and that look is the stamp.
  QORFileStamp stamp;
  bool stamped = false;
  const QORString path = QORResolveImageFile(name, stamp, stamped);
  if (path.IsEmpty()) return nullptr;
  std::list<DecodedFile>& files = DecodedFiles();
  auto known = files.begin();
  while (known != files.end() && known->path != path.str()) ++known;

  if (!stamped && !stamp.Capture(path.str())) {
    if (known != files.end()) files.erase(known);
    return nullptr;
  }
  if (known != files.end() && known->stamp == stamp && !known->recent) {
    files.splice(files.begin(), files, known);
    const DecodedFile& file = files.front();
    return only != QORImageKind::Unknown && file.kind != only ? nullptr : ImageOf(file, readOnly);
  }

  std::vector<unsigned char> bytes;
  if (!ReadWholeFile(path.c_str(), bytes)) {
    if (known != files.end()) files.erase(known);
    return nullptr;
  }
  const QORImageKind kind = QORSniffImageKind(bytes.data(), bytes.size());
  if (only != QORImageKind::Unknown && kind != only) return nullptr;
  const uint64_t digest = QORDigestBytes(bytes.data(), bytes.size());
  if (known != files.end() && known->fileSize == bytes.size() && known->digest == digest && known->kind == kind) {
    known->stamp = stamp;
    known->recent = stamp.IsRecent();
    files.splice(files.begin(), files, known);
    return ImageOf(files.front(), readOnly);
  }
  if (known != files.end()) files.erase(known);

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
  if (!image) return nullptr;
  try {
    DecodedFile file;
    file.path = path.str();
    file.stamp = stamp;
    file.recent = stamp.IsRecent();  // judged after the bytes were read
    file.fileSize = bytes.size();
    file.digest = digest;
    file.kind = kind;
    file.pixels = QORPixelSharing::GetBuffer(*image);
    file.pixels->frozen = true;
    files.push_front(std::move(file));
    if (files.size() > kDecodedFilesKept) files.pop_back();
  } catch (const std::bad_alloc&) {
    // Not kept: the next read decodes again.
  }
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
  if (QORDecodeAhead::Take(bytes, size, digest, decoded))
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
