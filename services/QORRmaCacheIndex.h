// The index of the material cache's keys: the first position of every key,
// kept beside the cache's key list so that a look-up costs the same however
// many materials are cached.
#pragma once

#include <cstddef>
#include <unordered_map>

#include "QORListValQORUnicodeString.h"
#include "QORUnicodeString.h"

class QORRmaCacheIndex {
public:
  // The first position (from 1) of key in keys, 0 when absent: what a scan
  // from position 1 finds. The index follows the list by its change count
  // and size, and is built again whenever the list changed otherwise than
  // by appending.
  static int FindFirst(const QORListValQORUnicodeString& keys, const QORUnicodeString& key);

private:
  const QORListValQORUnicodeString* _list = nullptr;
  unsigned long _changes = 0;
  int _indexed = 0;  // items 1 to _indexed are in _first
  std::unordered_map<QORUnicodeString, int> _first;

  static QORRmaCacheIndex& Instance();
  void Follow(const QORListValQORUnicodeString& keys);
};
