// The global allocation functions of a test program, replaced by ones that
// go through qortest::ReplacedAllocate, which the program defines (null
// when the allocation is to fail; the throwing forms then throw
// std::bad_alloc). Exported, so that the shared libraries' allocations come
// here too (symbols are hidden by default). Include this header in exactly
// one source file of the program: it defines the functions.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace qortest {
void* ReplacedAllocate(size_t size);
}  // namespace qortest

#define QOR_REPLACED_ALLOCATION __attribute__((visibility("default")))

namespace qortest::detail {
inline void* ReplacedAllocateOrThrow(size_t size) {
  if (void* p = ReplacedAllocate(size)) return p;
  throw std::bad_alloc();
}
}  // namespace qortest::detail

QOR_REPLACED_ALLOCATION void* operator new(size_t size) { return qortest::detail::ReplacedAllocateOrThrow(size); }
QOR_REPLACED_ALLOCATION void* operator new[](size_t size) { return qortest::detail::ReplacedAllocateOrThrow(size); }
QOR_REPLACED_ALLOCATION void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return qortest::ReplacedAllocate(size);
}
QOR_REPLACED_ALLOCATION void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return qortest::ReplacedAllocate(size);
}
QOR_REPLACED_ALLOCATION void operator delete(void* p) noexcept { std::free(p); }
QOR_REPLACED_ALLOCATION void operator delete[](void* p) noexcept { std::free(p); }
QOR_REPLACED_ALLOCATION void operator delete(void* p, size_t) noexcept { std::free(p); }
QOR_REPLACED_ALLOCATION void operator delete[](void* p, size_t) noexcept { std::free(p); }
QOR_REPLACED_ALLOCATION void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
QOR_REPLACED_ALLOCATION void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
