// A zip archive as a list of named entries, unpacked from and packed into
// memory with libzip: what the structure-aware mutator works on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qorfuzz {

struct ZipEntry {
  std::string name;
  std::vector<uint8_t> bytes;
  bool stored = false;  // written without compression
};

// The entries of the zip in data, in order; false when it does not open as
// one. Entries are read up to entryLimit bytes each (a bomb is cut short).
bool UnpackZip(const uint8_t* data, size_t size, size_t entryLimit, std::vector<ZipEntry>& entries);

// The entries written as a zip (correct sizes and CRCs); empty on failure.
std::vector<uint8_t> PackZip(const std::vector<ZipEntry>& entries);

}  // namespace qorfuzz
