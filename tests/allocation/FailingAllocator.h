// A global allocator for one test program that can be told to fail exactly
// one allocation: the Nth counted from when counting starts.
#pragma once

#include <cstddef>

namespace qortest {

// Starts counting allocations; the one numbered failAt (1-based) throws
// std::bad_alloc (or, for the nothrow forms, returns null). 0 fails none.
void StartFailingAllocation(size_t failAt);
// Stops counting; returns how many allocations were counted and whether
// the chosen one was reached.
size_t StopFailingAllocation(bool* failed = nullptr);

}  // namespace qortest
