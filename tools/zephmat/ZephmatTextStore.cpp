#include "ZephmatTextStore.h"

#include <cstring>

std::string_view ZephmatTextStore::Keep(std::string_view text) {
  if (text.empty()) return {};
  if (text.size() > kChunkSize / 4) {
    // A long text gets a block of its own, so that the chunk being filled
    // keeps its room for the short ones.
    auto& block = _chunks.emplace_back(new char[text.size()]);
    std::memcpy(block.get(), text.data(), text.size());
    // The long block now sits last: the chunk being filled is no longer
    // the last one, so the next short text starts a fresh chunk.
    _used = kChunkSize;
    return {block.get(), text.size()};
  }
  if (kChunkSize - _used < text.size()) {
    _chunks.emplace_back(new char[kChunkSize]);
    _used = 0;
  }
  char* at = _chunks.back().get() + _used;
  std::memcpy(at, text.data(), text.size());
  _used += text.size();
  return {at, text.size()};
}

std::string_view ZephmatTextStore::KeepShared(std::string_view text) {
  if (const auto found = _shared.find(text); found != _shared.end()) return *found;
  const std::string_view kept = Keep(text);
  _shared.insert(kept);
  return kept;
}
