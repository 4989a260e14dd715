// The platform's list of object pointers, indexed from 1. The list never
// takes, gives back or destroys anything on the objects it holds.
#pragma once

#include <vector>

#include "QORPlatformExport.h"

class QORBaseUnknown;

class QOR_PLATFORM_API QORListPtrQORBaseUnknown {
public:
  // size: the number of slots reserved up front.
  explicit QORListPtrQORBaseUnknown(int size = 0);

  int Size() const { return static_cast<int>(_items.size()); }
  void Append(QORBaseUnknown* item) { _items.push_back(item); }
  // Item i (1 to Size()); an index out of range yields null.
  QORBaseUnknown* operator[](int i) const;
  // Removes every pointer without touching the objects. Mode 1 also gives the
  // storage back, mode 0 keeps it.
  void RemoveAll(int memoryMode = 1);

private:
  std::vector<QORBaseUnknown*> _items;
};
