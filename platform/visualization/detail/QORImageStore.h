// The image store, private to the platform library: what this process
// knows of the image files it read, by the path they were asked for, and
// the images it keeps of them. One record per path holds the file the path
// resolved to, its identity (QORFileStamp) and the digest and size of the
// bytes read from it; beside them the two things kept of those bytes:
//
// - the texture image loaded from them (QORTexturePixelImage::GetImage),
//   listed without a reference: it leaves the store when it is freed, and
//   any number of texture images stay listed;
// - the decoded pixels of the last four files read by name
//   (QORPixelImage::CreateFromFile and the readers of one kind), frozen, so
//   that a file asked for again while it is unchanged (the built-in
//   environment map, once per basic material) is decoded once.
//
// A record still holds for its file when the path resolves to the same file
// and, judged in this order:
// - the stamp equals the recorded one and was not recent when it was
//   taken (recent: changed within the last 3 s, where coarse file-system
//   clocks leave a rewrite's stamp as it was; recency is judged after the
//   bytes were read, so that a later change shows in later times);
// - or else the bytes are the same: a file this process wrote whole and
//   nobody touched since has the digest of what was written, confirmed by
//   reading back its first and last 4 KiB (QORWrittenFiles), or by no read
//   at all while its recorded stamp is settled; any other file is read and
//   digested again. Only the texture lookup takes the written-file record's
//   word; a read by name has the bytes in hand and digests them.
// The stamp is always taken before the bytes are read: a rewrite in
// between makes the record look changed next time, never the other way
// round. A record whose file went, resolves elsewhere or holds other bytes
// is dropped with what it keeps: the listed texture image is no longer
// answered for the path (its holders keep it), the kept pixels are let go.
//
// The store also holds the images the work-ahead workers decode ahead of
// the loads (QORZephWorkAhead.h reads the archive's ".png" entries for
// them), by the digest of their bytes and with those bytes, so that a
// texture load whose file holds, byte for byte, the same bytes takes the
// pixels instead of decoding the file; a load that comes first declines
// them. They are held within their own budget of 16 MiB, bytes and pixels
// (a larger image is left to its load), apart from the decoded-pixel
// budget, which a load charges when it takes them as when it decodes.
// This part alone is shared with the workers, behind one mutex; they
// decode outside it and never wait for a load, while a load waits for a
// decode of its bytes that a worker is running. What nobody took is freed
// when the work ahead stops.
//
// And the store shares pixels: a buffer set on a material, or the fill of
// shared pixels, is looked up by its bytes, size and format (a key of
// those, the byte count and a few hundred sampled bytes, then a comparison
// in full, never a digest alone) and the one alive with equal pixels is
// held instead; equal bytes of another shape are never shared. What is
// kept beside a shared buffer is its own (QORPixelBuffer.h): its
// conversions by format, for as long as it lives, and its fills by offset
// and value, for as long as an image holds them and the last eight that
// none holds. Every buffer is charged to the decoded-pixel budget
// (QOR_PIXEL_BUDGET_MB, "pixel-budget") once, however many images hold it;
// a buffer that would pass it is not made (QORPixelBuffer.cpp reports why).
//
// Not kept here: the written-file record itself lives with the file writes
// in the system library (QORWrittenFiles), which the store consults.
//
// The store reports nothing itself: a file that cannot be read is reported
// by the load ("image-unreadable"), bytes that do not decode by the decoder
// ("image-undecodable"); a decode ahead that fails is left to the load to
// find and tell. Apart from the images decoded ahead, it is used from the
// thread that imports only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "QORString.h"
#include "detail/QORFileStamp.h"
#include "detail/QORPixelBuffer.h"
#include "detail/QORPixelImageDecoders.h"

class QORTexturePixelImage;

namespace QORDecodeAhead {

// Bytes in a block from ::operator new, as the entry sources hand them out.
struct OperatorDelete {
  void operator()(unsigned char* bytes) const { ::operator delete(bytes); }
};
using Bytes = std::unique_ptr<unsigned char, OperatorDelete>;

// Bytes and pixels held for loads that have not come yet. It bounds what
// decoding ahead adds to the peak: a texture's pixels, once taken, are
// what the load would have decoded anyway.
constexpr size_t kBudgetBytes = 16u * 1024 * 1024;

enum class Outcome {
  Done,  // decoded and held, or not to be decoded (not a PNG image, too
         // large, already held or already decoded by a load)
  Full   // the budget is held: bytes are left with the caller, to be
         // offered again once a load has taken something
};

}  // namespace QORDecodeAhead

class QORImageStore {
public:
  // The texture image listed under path when its file (resolved from path
  // again) still holds what it was read from; null otherwise, and the record
  // is dropped when the file changed or went.
  static QORTexturePixelImage* FindTexture(const std::string& path);
  // Lists image under path, read from file with that stamp and digest,
  // first unlisting whatever was listed there; the pixels kept for other
  // bytes are let go.
  static void ListTexture(const std::string& path, const std::string& file, const QORFileStamp& stamp,
                          uint64_t digest, QORTexturePixelImage* image);
  // Takes image out of the store (nothing when it is not listed).
  static void UnlistTexture(QORTexturePixelImage* image);
  static int TextureCount();
  // Sets the path an image is listed under (the store's own business).
  static void SetListedPath(QORTexturePixelImage& image, QORString path);

  // The pixels kept for path, resolved to file whose stamp was just taken,
  // when the stamp alone tells the file unchanged; kind is then the kind of
  // image they were decoded from. Null otherwise; a record of another file
  // is dropped.
  static QORPixelBufferPtr KeptByStamp(const std::string& path, const std::string& file, const QORFileStamp& stamp,
                                       QORImageKind& kind);
  // The pixels kept for path when the file's bytes, read after the stamp
  // was taken, are those they were decoded from (same size, digest and
  // kind); the record then takes the new stamp. Null otherwise.
  static QORPixelBufferPtr KeptByBytes(const std::string& path, const std::string& file, const QORFileStamp& stamp,
                                       size_t size, uint64_t digest, QORImageKind kind);
  // Keeps pixels decoded from those bytes for path, freezing them; the
  // least recently used of more than four kept files is let go. A texture
  // image listed for other bytes is unlisted.
  static void Keep(const std::string& path, const std::string& file, const QORFileStamp& stamp, size_t size,
                   uint64_t digest, QORImageKind kind, const QORPixelBufferPtr& pixels);
  // On a work-ahead worker: decodes bytes and holds the pixels, within the
  // budget of images decoded ahead. Never waits.
  static QORDecodeAhead::Outcome DecodeAhead(QORDecodeAhead::Bytes& bytes, size_t size);
  // On the importing thread: the pixels decoded ahead from exactly these
  // bytes (digest is QORDigestBytes of them), handed over once and then
  // forgotten; false when there are none, and the caller decodes them
  // itself. Waits for a decode of those bytes that a worker is running.
  static bool TakeDecodedAhead(const unsigned char* bytes, size_t size, uint64_t digest, QORDecodedPixels& out);

  // The buffer alive that holds the same bytes as buffer, as pixels of the
  // same size and format; otherwise buffer itself, now frozen and
  // registered.
  static QORPixelBufferPtr SharePixels(const QORPixelBufferPtr& buffer);

  // Lets the pixels kept for path go: its file cannot be read. A listed
  // texture image is judged at its own lookup.
  static void ForgetKept(const std::string& path);
};
