// The cache's key index: brought up to date with the key list before every
// look-up, and checked against the list at the position it answers.
#include "QORRmaCacheIndex.h"

#include <new>

QORRmaCacheIndex& QORRmaCacheIndex::Instance() {
  // Never destroyed, like the trace channel: the cache lists outlive every
  // service object and are torn down without ceremony at unload.
  static QORRmaCacheIndex* index = new QORRmaCacheIndex;
  return *index;
}

void QORRmaCacheIndex::Follow(const QORListValQORUnicodeString& keys) {
  if (_list != &keys || _changes != keys.GetChangeCount() || _indexed > keys.Size()) {
    _first.clear();
    _indexed = 0;
    _list = &keys;
    _changes = keys.GetChangeCount();
  }
  // Appended items only: an earlier position of an equal key stays first.
  for (; _indexed < keys.Size(); ++_indexed) _first.try_emplace(keys[_indexed + 1], _indexed + 1);
}

int QORRmaCacheIndex::FindFirst(const QORListValQORUnicodeString& keys, const QORUnicodeString& key) {
  QORRmaCacheIndex& index = Instance();
  try {
    index.Follow(keys);
    const auto found = index._first.find(key);
    if (found == index._first.end()) return 0;
    if (keys[found->second] == key) return found->second;
  } catch (const std::bad_alloc&) {
    // Without memory for the index the list is scanned as it is.
  }
  index._first.clear();
  index._indexed = 0;
  for (int i = 1; i <= keys.Size(); ++i)
    if (keys[i] == key) return i;
  return 0;
}
