// The cache's key index: brought up to date with the key list before every
// look-up, and checked against the list at the position it answers.
#include "QORRmaCacheIndex.h"

#include <cstring>
#include <new>

QORRmaCacheIndex& QORRmaCacheIndex::Instance() {
  // Never destroyed, like the trace channel: the cache lists outlive every
  // service object and are torn down without ceremony at unload.
  static QORRmaCacheIndex* index = new QORRmaCacheIndex;
  return *index;
}

void QORRmaCacheIndex::Clear() {
  _slots.clear();
  _indexed = 0;
  _filled = 0;
}

size_t QORRmaCacheIndex::Home(uint64_t hash) const {
  // _slots.size() is a power of two of at least 64.
  const int bits = __builtin_ctzll(_slots.size());
  return static_cast<size_t>((hash * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

int QORRmaCacheIndex::Probe(const QORListValQORUnicodeString& keys, const QORUnicodeString& key, uint64_t hash,
                            size_t& free) const {
  const size_t mask = _slots.size() - 1;
  const std::string& text = key.GetUTF8();
  for (size_t at = Home(hash);; at = (at + 1) & mask) {
    const Slot& slot = _slots[at];
    if (slot.position == 0) {
      free = at;
      return 0;
    }
    if (slot.hash != hash) continue;
    if (slot.length == kNotInline ? keys[slot.position] == key
                                  : slot.length == text.size() && std::memcmp(slot.bytes, text.data(), slot.length) == 0)
      return slot.position;
  }
}

void QORRmaCacheIndex::Insert(const QORListValQORUnicodeString& keys, int position) {
  // Grown before it is more than half full, so every probe meets an empty
  // slot soon.
  if (static_cast<size_t>(_filled + 1) * 2 > _slots.size()) {
    std::vector<Slot> old;
    old.swap(_slots);
    _slots.assign(old.empty() ? 64 : old.size() * 2, Slot{});
    const size_t mask = _slots.size() - 1;
    for (const Slot& slot : old) {
      if (slot.position == 0) continue;
      size_t at = Home(slot.hash);
      while (_slots[at].position != 0) at = (at + 1) & mask;
      _slots[at] = slot;
    }
  }
  const QORUnicodeString& key = keys[position];
  const uint64_t hash = key.Hash();
  size_t free = 0;
  // An equal key earlier in the list stays first.
  if (Probe(keys, key, hash, free) != 0) return;
  Slot& slot = _slots[free];
  slot.hash = hash;
  slot.position = position;
  const std::string& text = key.GetUTF8();
  if (text.size() <= kInlineBytes) {
    slot.length = static_cast<uint8_t>(text.size());
    std::memcpy(slot.bytes, text.data(), text.size());
  } else {
    slot.length = kNotInline;
  }
  ++_filled;
}

void QORRmaCacheIndex::Follow(const QORListValQORUnicodeString& keys) {
  if (_list != &keys || _changes != keys.GetChangeCount() || _indexed > keys.Size()) {
    Clear();
    _list = &keys;
    _changes = keys.GetChangeCount();
  }
  // Appended items only.
  for (; _indexed < keys.Size(); ++_indexed) Insert(keys, _indexed + 1);
}

int QORRmaCacheIndex::FindFirst(const QORListValQORUnicodeString& keys, const QORUnicodeString& key) {
  QORRmaCacheIndex& index = Instance();
  try {
    index.Follow(keys);
    if (index._slots.empty()) return 0;
    size_t free = 0;
    return index.Probe(keys, key, key.Hash(), free);
  } catch (const std::bad_alloc&) {
    // Without memory for the index the list is scanned as it is.
  }
  index.Clear();
  for (int i = 1; i <= keys.Size(); ++i)
    if (keys[i] == key) return i;
  return 0;
}
