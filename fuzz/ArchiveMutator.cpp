// The whole-archive target's structure-aware mutator: an input that opens
// as a zip is unpacked, one of its entries' bytes, one name or the set of
// entries is changed, and it is packed again with correct sizes and CRCs,
// so that the mutations reach the XML and image readers instead of dying
// in the zip checks. Other inputs get libFuzzer's own byte mutations.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>

#include "ZipEntries.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

constexpr size_t kEntryLimit = 1 << 20;

// Lets libFuzzer mutate bytes in place, with room to grow.
void MutateBytes(std::vector<uint8_t>& bytes, size_t room) {
  const size_t size = bytes.size();
  bytes.resize(size + room);
  bytes.resize(LLVMFuzzerMutate(bytes.data(), size, size + room));
}

void MutateName(std::string& name) {
  std::vector<uint8_t> bytes(name.begin(), name.end());
  MutateBytes(bytes, 16);
  name.assign(bytes.begin(), bytes.end());
}

void MutateEntries(std::vector<qorfuzz::ZipEntry>& entries, std::minstd_rand& random, size_t maxSize) {
  if (entries.empty()) {
    entries.push_back({"QORMaterialRef.zeph", {}, false});
  }
  const size_t pick = random() % entries.size();
  switch (random() % 10) {
    case 0:
      MutateName(entries[pick].name);
      break;
    case 1:
      if (entries.size() > 1) entries.erase(entries.begin() + static_cast<long>(pick));
      break;
    case 2: {  // the same entry again under another name
      qorfuzz::ZipEntry copy = entries[pick];
      MutateName(copy.name);
      entries.push_back(std::move(copy));
      break;
    }
    case 3:
      std::swap(entries[pick], entries[random() % entries.size()]);
      break;
    case 4:
      entries[pick].stored = !entries[pick].stored;
      break;
    default:
      MutateBytes(entries[pick].bytes, std::min<size_t>(maxSize, 4096));
      break;
  }
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  std::minstd_rand random(seed);
  std::vector<qorfuzz::ZipEntry> entries;
  // One in eight keeps the raw bytes' own mutations, so the zip reader is
  // fuzzed as well.
  if (random() % 8 != 0 && qorfuzz::UnpackZip(data, size, kEntryLimit, entries)) {
    MutateEntries(entries, random, maxSize);
    const std::vector<uint8_t> packed = qorfuzz::PackZip(entries);
    if (!packed.empty() && packed.size() <= maxSize) {
      std::memcpy(data, packed.data(), packed.size());
      return packed.size();
    }
  }
  return LLVMFuzzerMutate(data, size, maxSize);
}
