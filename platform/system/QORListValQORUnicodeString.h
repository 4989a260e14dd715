// The platform's list of strings, indexed from 1.
#pragma once

#include <vector>

#include "QORPlatformExport.h"
#include "QORUnicodeString.h"

class QOR_PLATFORM_API QORListValQORUnicodeString {
public:
  QORListValQORUnicodeString() = default;

  int Size() const { return static_cast<int>(_items.size()); }
  void Append(const QORUnicodeString& item) { _items.push_back(item); }
  // Item i (1 to Size()); an index out of range yields an empty string.
  const QORUnicodeString& operator[](int i) const;
  // Replaces item i; out of range does nothing and returns 0.
  int Set(int i, const QORUnicodeString& item);
  // Removes the last item, if any; never allocates.
  void RemoveLast() noexcept {
    if (!_items.empty()) _items.pop_back();
  }
  // Removes every item. Mode 1 also gives the storage back, mode 0 keeps it.
  void RemoveAll(int memoryMode = 1);

private:
  std::vector<QORUnicodeString> _items;
};
