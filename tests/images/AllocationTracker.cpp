// Replaces the global allocation functions of the image test program so a
// test can see the largest single allocation made while it ran: a decoder
// that trusted a hostile header would ask for gigabytes.
#include "AllocationTracker.h"

#include <atomic>
#include <cstdlib>

#include "QORReplacedAllocation.h"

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
void* ReplacedAllocate(size_t size) { return Allocate(size); }

size_t LargestAllocationDuring(const std::function<void()>& work) {
  g_largest = 0;
  g_tracking = true;
  work();
  g_tracking = false;
  return g_largest.load();
}
}  // namespace qortest
