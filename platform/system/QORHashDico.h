// A dictionary from strings to untyped items, a hash table underneath. The
// dictionary never owns its items.
#pragma once

#include <unordered_map>

#include "QORPlatformExport.h"
#include "QORUnicodeString.h"

class QOR_PLATFORM_API QORHashDico {
public:
  explicit QORHashDico(int expectedSize = 0);

  // Stores item under key; an existing item for the key is replaced. Returns
  // 1 when the key was new, 0 when an item was replaced.
  int Insert(const QORUnicodeString& key, void* item);
  // The stored item (the address of whatever it points at), or null when the
  // key is not in the dictionary.
  void* Locate(const QORUnicodeString& key) const;
  // Removes the key; returns 1 when it was there.
  int Remove(const QORUnicodeString& key);
  void RemoveAll();
  int Size() const { return static_cast<int>(_items.size()); }

private:
  struct KeyHash {
    size_t operator()(const QORUnicodeString& key) const { return key.Hash(); }
  };
  std::unordered_map<QORUnicodeString, void*, KeyHash> _items;
};
