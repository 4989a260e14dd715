// Texts that the import's results refer to, kept once and never moved: an
// archive of a million elements names each entry once, each tag once, and
// each path in exactly its own bytes, instead of three strings (and up to
// three allocations) per element.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <unordered_set>
#include <vector>

class ZephmatTextStore {
public:
  ZephmatTextStore() = default;
  // A copy would leave the views it handed out pointing into the original.
  ZephmatTextStore(const ZephmatTextStore&) = delete;
  ZephmatTextStore& operator=(const ZephmatTextStore&) = delete;
  ZephmatTextStore(ZephmatTextStore&&) = default;
  ZephmatTextStore& operator=(ZephmatTextStore&&) = default;

  // A copy of text that stays where it is for the store's life.
  std::string_view Keep(std::string_view text);
  // The same, but a text kept once before through KeepShared is answered
  // with that copy: for the few texts that many results share (tags).
  std::string_view KeepShared(std::string_view text);

private:
  static constexpr size_t kChunkSize = 64 * 1024;
  std::vector<std::unique_ptr<char[]>> _chunks;
  size_t _used = kChunkSize;  // in the last chunk; full while there is none
  std::unordered_set<std::string_view> _shared;
};
