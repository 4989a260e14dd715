// Replaces the global allocation functions of the image test program so a
// test can see the largest single allocation made while it ran: a decoder
// that trusted a hostile header would ask for gigabytes.
#include "AllocationTracker.h"

#include <atomic>
#include <cstdlib>
#include <new>

// Visible to the shared libraries too (symbols are hidden by default), so
// their allocations are seen as well.
#define QOR_TEST_EXPORT __attribute__((visibility("default")))

namespace {
std::atomic<bool> g_tracking{false};
std::atomic<size_t> g_largest{0};

void* Allocate(size_t size) {
  if (g_tracking.load(std::memory_order_relaxed)) {
    size_t seen = g_largest.load(std::memory_order_relaxed);
    while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
    }
  }
  return std::malloc(size ? size : 1);
}
}  // namespace

namespace qortest {
size_t LargestAllocationDuring(const std::function<void()>& work) {
  g_largest = 0;
  g_tracking = true;
  work();
  g_tracking = false;
  return g_largest.load();
}
}  // namespace qortest

QOR_TEST_EXPORT void* operator new(size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
QOR_TEST_EXPORT void* operator new[](size_t size) {
  if (void* p = Allocate(size)) return p;
  throw std::bad_alloc();
}
QOR_TEST_EXPORT void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
QOR_TEST_EXPORT void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
QOR_TEST_EXPORT void operator delete(void* p) noexcept { std::free(p); }
QOR_TEST_EXPORT void operator delete[](void* p) noexcept { std::free(p); }
QOR_TEST_EXPORT void operator delete(void* p, size_t) noexcept { std::free(p); }
QOR_TEST_EXPORT void operator delete[](void* p, size_t) noexcept { std::free(p); }
QOR_TEST_EXPORT void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
QOR_TEST_EXPORT void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
