// The index of the material cache's keys: the first position of every key,
// kept beside the cache's key list so that a look-up costs the same however
// many materials are cached.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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
  // One slot of an open-addressed table: a key's hash, its first position
  // in the list (0: empty) and, for a key of up to kInlineBytes bytes, its
  // bytes. A table of 100,000 keys is far beyond the processor's caches:
  // a look-up of a short key (the reference numbers) then reads one slot,
  // one cache line, instead of a slot and the list's item; a longer key is
  // confirmed against the list's item.
  static constexpr size_t kInlineBytes = 19;
  static constexpr uint8_t kNotInline = 0xFF;
  struct alignas(32) Slot {
    uint64_t hash = 0;
    int position = 0;
    uint8_t length = kNotInline;  // of the bytes below, or kNotInline
    char bytes[kInlineBytes] = {};
  };
  static_assert(sizeof(Slot) == 32, "two slots a cache line");

  const QORListValQORUnicodeString* _list = nullptr;
  unsigned long _changes = 0;
  int _indexed = 0;  // items 1 to _indexed are in _slots
  int _filled = 0;   // slots in use
  std::vector<Slot> _slots;  // a power of two in size, at most half full

  static QORRmaCacheIndex& Instance();
  void Follow(const QORListValQORUnicodeString& keys);
  void Clear();
  // The first position of key, or 0; the slot where it would go in free.
  int Probe(const QORListValQORUnicodeString& keys, const QORUnicodeString& key, uint64_t hash, size_t& free) const;
  // Where a hash's probe starts: its high bits, mixed, as the hash of a
  // short text varies most in its low ones (linear probing then clusters).
  size_t Home(uint64_t hash) const;
  void Insert(const QORListValQORUnicodeString& keys, int position);
};
