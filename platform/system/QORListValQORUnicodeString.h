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
    if (_items.empty()) return;
    _items.pop_back();
    ++_changes;
  }
  // Removes every item. Mode 1 also gives the storage back, mode 0 keeps it.
  void RemoveAll(int memoryMode = 1);

  // Counts the changes to items already in the list (Set, RemoveLast,
  // RemoveAll); appending does not count. An index kept beside the list is good while
  // the count is the one it was built at and the list has not shrunk: it
  // then only needs the items appended since.
  unsigned long GetChangeCount() const { return _changes; }

private:
  std::vector<QORUnicodeString> _items;
  unsigned long _changes = 0;
};
