// The platform's list of strings.
#include "QORListValQORUnicodeString.h"

// Keeps strings in a vector behind 1-based indexes; the static empty string gives a bad index a
// valid reference to return.
const QORUnicodeString& QORListValQORUnicodeString::operator[](int i) const {
  static const QORUnicodeString empty;
  if (i < 1 || i > Size()) return empty;
  return _items[static_cast<size_t>(i - 1)];
}

int QORListValQORUnicodeString::Set(int i, const QORUnicodeString& item) {
  if (i < 1 || i > Size()) return 0;
  _items[static_cast<size_t>(i - 1)] = item;
  ++_changes;
  return 1;
}

void QORListValQORUnicodeString::RemoveAll(int memoryMode) {
  // Counted even when the list is already empty.
  ++_changes;
  if (memoryMode == 1)
    std::vector<QORUnicodeString>().swap(_items);
  else
    _items.clear();
}
