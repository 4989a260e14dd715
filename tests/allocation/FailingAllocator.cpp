// Replaces the program's global allocation functions (seen by the shared
// libraries too) so that a test can fail one chosen allocation.
#include "FailingAllocator.h"

#include <atomic>
#include <cstdlib>

#include "QORReplacedAllocation.h"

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
}  // namespace

namespace qortest {
void* ReplacedAllocate(size_t size) { return Allocate(size); }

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
