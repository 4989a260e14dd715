// Replaces the program's global allocation functions (seen by the shared
// libraries too) so that a test can fail one chosen allocation.
#include "FailingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

#define QOR_TEST_EXPORT __attribute__((visibility("default")))

namespace {
std::atomic<bool> gCounting{false};
std::atomic<size_t> gCount{0};
std::atomic<size_t> gFailAt{0};
std::atomic<bool> gFailed{false};

// Null when this allocation is the one chosen to fail.
void* Allocate(size_t size) {
  if (gCounting.load(std::memory_order_relaxed)) {
    const size_t number = gCount.fetch_add(1) + 1;
    if (number == gFailAt.load(std::memory_order_relaxed)) {
      gFailed = true;
      return nullptr;
    }
  }
  return std::malloc(size ? size : 1);
}

void* AllocateOrThrow(size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
}  // namespace

namespace qortest {
void StartFailingAllocation(size_t failAt) {
  gCount = 0;
  gFailed = false;
  gFailAt = failAt;
  gCounting = true;
}

size_t StopFailingAllocation(bool* failed) {
  gCounting = false;
  if (failed) *failed = gFailed.load();
  return gCount.load();
}
}  // namespace qortest

QOR_TEST_EXPORT void* operator new(size_t size) { return AllocateOrThrow(size); }
QOR_TEST_EXPORT void* operator new[](size_t size) { return AllocateOrThrow(size); }
QOR_TEST_EXPORT void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
QOR_TEST_EXPORT void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
QOR_TEST_EXPORT void operator delete(void* p) noexcept { std::free(p); }
QOR_TEST_EXPORT void operator delete[](void* p) noexcept { std::free(p); }
QOR_TEST_EXPORT void operator delete(void* p, size_t) noexcept { std::free(p); }
QOR_TEST_EXPORT void operator delete[](void* p, size_t) noexcept { std::free(p); }
QOR_TEST_EXPORT void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
QOR_TEST_EXPORT void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
