// The platform's list of 32-bit floats.
#include "QORRawCollfloat.h"

#include <cstddef>

// Maps 1-based indexes onto a float vector; a stored 0.0f reads the same as a bad index.
float QORRawCollfloat::operator[](int i) const {
  if (i < 1 || i > Size()) return 0.0f;
  return _items[static_cast<size_t>(i - 1)];
}

void QORRawCollfloat::RemoveAll(int memoryMode) {
  if (memoryMode == 1)
    std::vector<float>().swap(_items);
  else
    _items.clear();
}
