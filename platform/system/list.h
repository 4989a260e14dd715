// The platform's pointer-array template, indexed from 0. Its four fields are
// public and laid out as callers expect: element count, front reserve, spare
// slots and the element array (front-reserve slots into the allocated block).
// The list never owns what its pointers point at.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

template <class T>
class list {
public:
  int32_t _count = 0;         // number of elements
  int32_t _frontReserve = 0;  // empty slots before the first element
  int32_t _spare = 0;         // empty slots after the last element
  T** _elements = nullptr;    // first element's slot; null while nothing is allocated

  list() = default;
  list(const list&) = delete;
  list& operator=(const list&) = delete;
  ~list() { Discard(); }

  int Size() const { return _count; }
  // Element i (0-based); the caller keeps i within [0, Size()).
  T* operator[](int i) const { return _elements[i]; }

  // Appends p, growing first when no spare slot is left. Returns 0 when the
  // block could not be allocated (the list is then unchanged), else 1.
  int Append(T* p) {
    if (_spare == 0 && !Grow()) return 0;
    _elements[_count] = p;
    --_spare;
    ++_count;
    return 1;
  }

  // Frees the block (not the elements) and empties the list.
  void Discard() {
    if (_elements) delete[] (_elements - _frontReserve);
    _count = 0;
    _frontReserve = 0;
    _spare = 0;
    _elements = nullptr;
  }

private:
  // Doubles the capacity (from one slot), keeping the front reserve.
  bool Grow() {
    const int64_t addition = _count == 0 ? 1 : _count;
    const int64_t slots = static_cast<int64_t>(_frontReserve) + _count + addition;
    if (slots > std::numeric_limits<int32_t>::max()) return false;
    T** block = new (std::nothrow) T*[static_cast<size_t>(slots)];
    if (!block) return false;
    T** fresh = block + _frontReserve;
    if (_count > 0) std::memcpy(fresh, _elements, sizeof(T*) * static_cast<size_t>(_count));
    if (_elements) delete[] (_elements - _frontReserve);
    _elements = fresh;
    _spare = static_cast<int32_t>(addition);
    return true;
  }
};
