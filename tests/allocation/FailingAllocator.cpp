// Replaces the program's global allocation functions (seen by the shared
// libraries too) so that a test can fail one chosen allocation.
#include "FailingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

#define QOR_TEST_EXPORT __attribute__((visibility("default")))

namespace {
std::atomic<bool> g_counting{false};
std::atomic<size_t> g_count{0};
std::atomic<size_t> g_failAt{0};
std::atomic<bool> g_failed{false};

// Null when this allocation is the one chosen to fail.
void* Allocate(size_t size) {
  if (g_counting.load(std::memory_order_relaxed)) {
    const size_t number = g_count.fetch_add(1) + 1;
    if (number == g_failAt.load(std::memory_order_relaxed)) {
      g_failed = true;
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
  g_count = 0;
  g_failed = false;
  g_failAt = failAt;
  g_counting = true;
}

size_t StopFailingAllocation(bool* failed) {
  g_counting = false;
  if (failed) *failed = g_failed.load();
  return g_count.load();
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
