// Shared pixel storage: allocation and the registry of buffers by content,
// through which images that hold the same pixels end up holding one buffer.
#include "detail/QORPixelBuffer.h"

#include "QORDiagnosticRules.h"
#include "QORDiagnostics.h"
#include "detail/QOREnvironmentMiB.h"
#include "detail/QORPixelImageDecoders.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <cstring>
#include <new>
#include <unordered_map>

namespace {

std::atomic<size_t> g_bytesInUse{0};

// Takes size bytes of the budget; false (with the reason reported) when
// they would pass it.
bool Charge(size_t size) {
  const size_t budget = QORPixelBudgetBytes();
  size_t used = g_bytesInUse.load();
  do {
    if (size > budget || used > budget - size) {
      QORDiagnostics::Report([&] {
        return QORDiagnosticError(QORDiagnosticRules::PixelBudget,
                                  "an image of " + std::to_string(size >> 20) +
                                      " MiB of pixels would pass the budget of " + std::to_string(budget >> 20) +
                                      " MiB of decoded pixels (" + std::to_string(used >> 20) + " MiB in use)");
      });
      return false;
    }
  } while (!g_bytesInUse.compare_exchange_weak(used, used + size));
  return true;
}

// A buffer that holds its share of the budget from the start.
QORPixelBufferPtr ChargedBuffer(size_t size) {
  if (!Charge(size)) return nullptr;
  try {
    auto buffer = std::make_shared<QORPixelBuffer>();
    buffer->charged = size;
    return buffer;
  } catch (const std::bad_alloc&) {
    g_bytesInUse -= size;
    return nullptr;
  }
}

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

QORPixelBuffer::~QORPixelBuffer() {
  if (charged) g_bytesInUse -= charged;
}

size_t QORPixelBudgetBytes() {
  return QORBytesFromEnvironmentMiB("QOR_PIXEL_BUDGET_MB", kQORDefaultPixelBudgetMiB);
}

size_t QORPixelBytesInUse() { return g_bytesInUse.load(); }

QORPixelBufferPtr QORMakePixelBuffer(int width, int height, QORPixelImageFormat format) {
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) *
                      static_cast<size_t>(QORBytesPerPixel(format));
  QORPixelBufferPtr buffer = ChargedBuffer(size);
  if (!buffer) return nullptr;
  try {
    buffer->bytes.assign(size, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  buffer->width = width;
  buffer->height = height;
  buffer->format = format;
  return buffer;
}

QORPixelBufferPtr QORMakePixelBuffer(std::vector<unsigned char>&& bytes, int width, int height,
                                     QORPixelImageFormat format) {
  QORPixelBufferPtr buffer = ChargedBuffer(bytes.size());
  if (!buffer) return nullptr;
  buffer->bytes = std::move(bytes);
  buffer->width = width;
  buffer->height = height;
  buffer->format = format;
  return buffer;
}

QORPixelBufferPtr QORCopyPixelBuffer(const QORPixelBuffer& buffer) {
  QORPixelBufferPtr copy = ChargedBuffer(buffer.bytes.size());
  if (!copy) return nullptr;
  copy->width = buffer.width;
  copy->height = buffer.height;
  copy->format = buffer.format;
  try {
    copy->bytes = buffer.bytes;
    return copy;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

QORPixelBufferPtr QORInternPixelBuffer(const QORPixelBufferPtr& buffer) {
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

size_t QORInternedPixelBufferCount() {
  size_t alive = 0;
  for (const auto& item : TheRegistry()) alive += item.second.expired() ? 0 : 1;
  return alive;
}
