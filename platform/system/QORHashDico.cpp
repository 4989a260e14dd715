// The platform's string dictionary.
#include "QORHashDico.h"

// Wraps a hash map from strings to raw pointers; replacing or removing an entry drops only the
// pointer.
QORHashDico::QORHashDico(int expectedSize) {
  if (expectedSize > 0) _items.reserve(static_cast<size_t>(expectedSize));
}

int QORHashDico::Insert(const QORUnicodeString& key, void* item) {
  auto [it, inserted] = _items.insert_or_assign(key, item);
  (void)it;
  return inserted ? 1 : 0;
}

void* QORHashDico::Locate(const QORUnicodeString& key) const {
  const auto it = _items.find(key);
  // A key stored with a null item looks the same as a missing key.
  return it == _items.end() ? nullptr : it->second;
}

int QORHashDico::Remove(const QORUnicodeString& key) { return _items.erase(key) > 0 ? 1 : 0; }

void QORHashDico::RemoveAll() { _items.clear(); }
