// The image store's shared pixels: the registry of buffers by content,
// through which images that hold the same pixels end up holding one buffer.
#include <cstdint>
#include <cstring>
#include <new>
#include <unordered_map>

#include "detail/QORImageStore.h"

namespace {

// Buffers by a cheap key: the image size and format, the byte count and a
// few hundred bytes sampled evenly across them. Candidates with the key are
// then compared in full, size and format included.
using Registry = std::unordered_multimap<uint64_t, std::weak_ptr<QORPixelBuffer>>;

// Never destroyed: images alive at exit may still look into it.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

uint64_t SampleKey(const QORPixelBuffer& buffer) {
  const std::vector<unsigned char>& bytes = buffer.bytes;
  const size_t size = bytes.size();
  uint64_t hash = 1469598103934665603ULL ^ size;
  for (uint64_t field : {static_cast<uint64_t>(static_cast<unsigned int>(buffer.width)),
                         static_cast<uint64_t>(static_cast<unsigned int>(buffer.height)),
                         static_cast<uint64_t>(buffer.format)})
    hash = (hash ^ field) * 1099511628211ULL;
  // Every byte of the first and last 64, and 256 evenly spread ones: a fill
  // or an edit anywhere that changes many pixels changes some of these.
  constexpr size_t kEdge = 64, kSpread = 256;
  auto mix = [&](size_t i) { hash = (hash ^ bytes[i]) * 1099511628211ULL; };
  if (size <= 2 * kEdge + kSpread) {
    for (size_t i = 0; i < size; ++i) mix(i);
    return hash;
  }
  for (size_t i = 0; i < kEdge; ++i) mix(i);
  for (size_t k = 0; k < kSpread; ++k) mix(kEdge + (size - 2 * kEdge) * k / kSpread);
  for (size_t i = size - kEdge; i < size; ++i) mix(i);
  return hash;
}

// Forgets the dead buffers now and then, so the registry stays as large as
// the buffers alive.
void Sweep(Registry& registry) {
  for (auto it = registry.begin(); it != registry.end();) it = it->second.expired() ? registry.erase(it) : std::next(it);
}

}  // namespace

QORPixelBufferPtr QORImageStore::SharePixels(const QORPixelBufferPtr& buffer) {
  if (!buffer || buffer->bytes.empty()) return buffer;
  Registry& registry = TheRegistry();
  const uint64_t key = SampleKey(*buffer);
  auto [first, last] = registry.equal_range(key);
  for (auto it = first; it != last; ++it) {
    QORPixelBufferPtr candidate = it->second.lock();
    if (!candidate) continue;
    if (candidate == buffer) return buffer;
    if (candidate->width == buffer->width && candidate->height == buffer->height &&
        candidate->format == buffer->format && candidate->bytes.size() == buffer->bytes.size() &&
        std::memcmp(candidate->bytes.data(), buffer->bytes.data(), buffer->bytes.size()) == 0)
      return candidate;
  }
  try {
    static size_t insertions = 0;
    if (++insertions % 1024 == 0) Sweep(registry);
    registry.emplace(key, buffer);
  } catch (const std::bad_alloc&) {
    // Unregistered, the buffer is only not shared with later equal ones.
  }
  buffer->frozen = true;
  return buffer;
}
