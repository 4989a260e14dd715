/*
 * Keeps copies of entries' bytes within a capacity, dropping the least recently used first; the
 * list holds that order and the map points into it.
 */
#include "detail/QORKeptEntryBytes.h"

#include <cstring>
#include <new>

const unsigned char* QORKeptEntryBytes::Find(int index, size_t& size) {
  const auto found = _byIndex.find(index);
  if (found == _byIndex.end()) return nullptr;
  // Splicing relinks the node, so the map's iterator to it stays valid.
  _copies.splice(_copies.begin(), _copies, found->second);
  size = found->second->size;
  return found->second->bytes.get();
}

void QORKeptEntryBytes::Keep(int index, const unsigned char* bytes, size_t size) {
  if (size > kMostEntryBytes || size > _capacity || _byIndex.count(index)) return;
  try {
    std::unique_ptr<unsigned char[]> copy(new unsigned char[size ? size : 1]);
    if (size) std::memcpy(copy.get(), bytes, size);
    // The check above rules out wrapping: capacity 100 and size 30 leave 70 for older copies.
    Trim(_capacity - size);
    _copies.push_front(Copy{index, std::move(copy), size});
    try {
      _byIndex.emplace(index, _copies.begin());
    } catch (const std::bad_alloc&) {
      // A copy without its map entry could never be found.
      _copies.pop_front();
      return;
    }
    _bytes += size;
  } catch (const std::bad_alloc&) {
    // Not kept: the next request reads the entry again.
  }
}

void QORKeptEntryBytes::SetCapacity(size_t bytes) {
  _capacity = bytes;
  Trim(bytes);
}

void QORKeptEntryBytes::Trim(size_t capacity) {
  while (_bytes > capacity && !_copies.empty()) {
    _bytes -= _copies.back().size;
    _byIndex.erase(_copies.back().index);
    _copies.pop_back();
  }
}
