// Pixel storage: allocation within the decoded-pixel budget and copies.
#include "detail/QORPixelBuffer.h"

#include "QORDiagnosticRules.h"
#include "QORDiagnostics.h"
#include "detail/QOREnvironmentMiB.h"
#include "detail/QORPixelImageDecoders.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <new>

namespace {

// Hands out pixel buffers whose sizes are counted against one process-wide budget, in the counter
// below. Each maker reserves its bytes through ChargedBuffer before the buffer takes its pixels,
// and the destructor gives back what the buffer's charged field records. A maker that fails
// halfway therefore only has to drop its pointer. A null result means that the budget refused the
// size or that memory ran out.
std::atomic<size_t> g_bytesInUse{0};

// Takes size bytes of the budget; false (with the reason reported) when
// they would pass it.
bool Charge(size_t size) {
  const size_t budget = QORPixelBudgetBytes();
  size_t used = g_bytesInUse.load();
  // A failed exchange reloads used with the current count, so the budget test runs again on that
  // value before the next try.
  do {
    // Subtracting keeps used + size from wrapping, and the first test keeps budget - size from
    // going below zero. With a budget of 100 and 70 in use, 30 passes and 31 is refused.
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
    // No buffer came to exist whose destructor could return the charge, so it is undone here.
    g_bytesInUse -= size;
    return nullptr;
  }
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
    // Letting go of the buffer returns its charge through the destructor.
    return nullptr;
  }
  buffer->width = width;
  buffer->height = height;
  buffer->format = format;
  return buffer;
}

QORPixelBufferPtr QORMakePixelBuffer(std::vector<unsigned char>&& bytes, int width, int height,
                                     QORPixelImageFormat format) {
  // The size is read before the move below; a refusal leaves the caller's vector as it was.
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
