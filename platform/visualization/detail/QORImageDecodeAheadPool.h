// Images decoded ahead by the work-ahead worker (QORWorkAhead.h), held
// until a texture load of the same bytes takes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "detail/QORPixelImageDecoders.h"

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
  Full   // the pool holds its budget: bytes are left with the caller, to be
         // offered again once a load has taken something
};

// On the worker: decodes bytes and holds the pixels, within the pool's
// budget. Never waits.
Outcome Decode(Bytes& bytes, size_t size);

// On the main thread: the pixels decoded ahead from exactly these bytes
// (digest is QORDigestBytes of them), handed over once and then forgotten;
// false when there are none, and the caller decodes them itself. Waits for
// a decode of those bytes that the worker is running.
bool Take(const unsigned char* bytes, size_t size, uint64_t digest, QORDecodedPixels& out);

}  // namespace QORDecodeAhead
