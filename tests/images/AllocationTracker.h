// Measures the largest allocation that a piece of work makes.
#pragma once

#include <cstddef>
#include <functional>

namespace qortest {
// The largest single operator new request made while work ran.
size_t LargestAllocationDuring(const std::function<void()>& work);
}  // namespace qortest
