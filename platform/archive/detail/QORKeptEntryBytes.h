// Copies of small entries that were read whole for a caller (an extracted
// image or shader source), kept so that the next request for the same
// entry is a copy instead of an opening, a read and a CRC check of it
// again: an import extracts a texture for every material that uses it.
// Internal to the archive importer.
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <unordered_map>

class QORKeptEntryBytes {
public:
  // Entries up to kMostEntryBytes each, kDefaultBytes together, the one
  // asked for least recently making room. The opening of an entry costs
  // more than copying it only while it is small; a large image is read
  // again.
  static constexpr size_t kMostEntryBytes = 64 * 1024;
  static constexpr size_t kDefaultBytes = 16 * 1024 * 1024;

  // What is kept of entry index, or null.
  const unsigned char* Find(int index, size_t& size);
  // Keeps a copy of the entry's bytes if it is small enough (nothing when
  // there is no memory for it).
  void Keep(int index, const unsigned char* bytes, size_t size);
  // At most bytes kept together; 0 keeps nothing.
  void SetCapacity(size_t bytes);

private:
  struct Copy {
    int index;
    std::unique_ptr<unsigned char[]> bytes;
    size_t size;
  };
  void Trim(size_t capacity);

  std::list<Copy> _copies;  // the one asked for last first
  std::unordered_map<int, std::list<Copy>::iterator> _byIndex;
  size_t _bytes = 0;
  size_t _capacity = kDefaultBytes;
};
