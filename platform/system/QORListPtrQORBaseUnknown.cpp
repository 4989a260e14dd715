// The platform's list of object pointers.
#include "QORListPtrQORBaseUnknown.h"

#include <cstddef>

// Keeps bare pointers in a vector behind 1-based indexes; reserving slots leaves Size() at 0.
QORListPtrQORBaseUnknown::QORListPtrQORBaseUnknown(int size) {
  if (size > 0) _items.reserve(static_cast<size_t>(size));
}

QORBaseUnknown* QORListPtrQORBaseUnknown::operator[](int i) const {
  if (i < 1 || i > Size()) return nullptr;
  return _items[static_cast<size_t>(i - 1)];
}

void QORListPtrQORBaseUnknown::RemoveAll(int memoryMode) {
  // Swapping with an empty temporary frees the capacity that clear() would keep.
  if (memoryMode == 1)
    std::vector<QORBaseUnknown*>().swap(_items);
  else
    _items.clear();
}
