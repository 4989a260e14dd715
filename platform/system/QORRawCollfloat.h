// The platform's list of 32-bit floats, indexed from 1.
#pragma once

#include <vector>

#include "QORPlatformExport.h"

class QOR_PLATFORM_API QORRawCollfloat {
public:
  QORRawCollfloat() = default;

  int Size() const { return static_cast<int>(_items.size()); }
  void Append(float value) { _items.push_back(value); }
  // Item i (1 to Size()); an index out of range yields 0.0f.
  float operator[](int i) const;
  // Removes every item. Mode 1 also gives the storage back, mode 0 keeps it.
  void RemoveAll(int memoryMode = 1);

private:
  std::vector<float> _items;
};
