// Pixel storage that images share copy-on-write, private to the platform
// library. A buffer is written in place only while one image holds it and
// nothing else can reach it; once it is published (kept by the image store,
// remembered as a conversion, or registered as the one buffer of its bytes)
// it is frozen and a writer takes a private copy first. The image store
// (QORImageStore.h) shares buffers of equal bytes, size and format.
#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "QORPlatformExport.h"
#include "QORVisualizationTypes.h"

struct QORPixelBuffer {
  QORPixelBuffer() = default;
  QORPixelBuffer(const QORPixelBuffer&) = delete;
  QORPixelBuffer& operator=(const QORPixelBuffer&) = delete;
  // Gives its bytes back to the decoded-pixel budget.
  ~QORPixelBuffer();

  std::vector<unsigned char> bytes;
  // What the bytes are the pixels of: only images of this size and format
  // hold the buffer, so equal bytes of another shape are never shared with
  // it, and what is kept beside it (conversions, fills) is of these pixels.
  int width = 0;
  int height = 0;
  QORPixelImageFormat format = QORPixelFormatNone;
  // What this buffer holds of the process-wide decoded-pixel budget.
  size_t charged = 0;
  // Never written again: other images may hold it, or come to.
  bool frozen = false;
  // The same pixels converted to another format, by format value (of the
  // same size, since this buffer has one), so that
  // images sharing this buffer share the converted one as well. Kept while
  // this buffer lives: the images that convert it mostly write next, and
  // their copies would otherwise leave nothing to share.
  std::shared_ptr<QORPixelBuffer> converted[5];
  // The same pixels with one byte of every pixel set, by offset and value:
  // held by the images that fill alike, and forgotten with them, except for
  // the last eight that no image holds any more, which are kept (a fill
  // that an image takes and soon lets go, as a textured material does with
  // its environment map, would otherwise be made anew for every image).
  // recentFills lists the last fills asked for, at most 64, those still
  // held by images beside those eight.
  std::unordered_map<unsigned int, std::weak_ptr<QORPixelBuffer>> filled;
  std::vector<std::shared_ptr<QORPixelBuffer>> recentFills;
};

using QORPixelBufferPtr = std::shared_ptr<QORPixelBuffer>;

// The process-wide budget on pixel bytes held in buffers (each shared
// buffer counted once): 512 MiB unless QOR_PIXEL_BUDGET_MB (whole MiB, read
// at every allocation) says otherwise. A buffer that would pass it is not
// made, and the reason is reported ("pixel-budget").
constexpr size_t kQORDefaultPixelBudgetMiB = 512;
QOR_PLATFORM_API size_t QORPixelBudgetBytes();
// Pixel bytes held by the buffers alive (for tests and benchmarks).
QOR_PLATFORM_API size_t QORPixelBytesInUse();

// Zeroed pixels of that size and format, or the given bytes as such
// pixels; null when memory runs out or the decoded-pixel budget would be
// passed. The caller has checked the size against the image bounds.
QORPixelBufferPtr QORMakePixelBuffer(int width, int height, QORPixelImageFormat format);
QORPixelBufferPtr QORMakePixelBuffer(std::vector<unsigned char>&& bytes, int width, int height,
                                     QORPixelImageFormat format);
// A private, unfrozen copy of buffer's pixels; null when memory runs out.
QORPixelBufferPtr QORCopyPixelBuffer(const QORPixelBuffer& buffer);

class QORPixelImage;

// The platform's own access to an image's storage.
class QORPixelSharing {
public:
  // Lets image hold the registered buffer with the same bytes as its
  // pixels, freeing its own copy; registers its buffer when none is alive.
  static void ShareIdenticalPixels(QORPixelImage& image);
  // The image's buffer (null without pixel storage).
  static const QORPixelBufferPtr& GetBuffer(const QORPixelImage& image);
  // Lets image hold buffer, frozen, with its size and format.
  static void SetBuffer(QORPixelImage& image, const QORPixelBufferPtr& buffer);
  // Hands from's pixels, size, format, source path and read-only state to
  // to; from is left without pixels.
  static void MovePixels(QORPixelImage& from, QORPixelImage& to);
  // In builds with the sanitizers (and debug builds), stops the process
  // when image's pixels are not width x height x bytes per pixel of its
  // size and format, or its buffer holds pixels of another size or format:
  // called wherever pixels are handed out, since every reader trusts that
  // product. Nothing in other builds.
  static void CheckShape(const QORPixelImage& image);
};
