// The store that the import's results point into: every text handed out
// still reads as it was given after many more, of every length, have been
// kept beside it (across chunk ends, long texts in blocks of their own).
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ZephmatTextStore.h"

namespace {

std::string Text(size_t length, size_t seed) {
  std::string text(length, ' ');
  for (size_t i = 0; i < length; ++i) text[i] = static_cast<char>('a' + (seed * 31 + i * 7) % 26);
  return text;
}

TEST(ZephmatTextStore, KeptTextsStayAsTheyWereGiven) {
  // Short paths, entry names, texts about a chunk's quarter, past it, and
  // longer than a chunk, in an order that ends chunks part filled.
  const std::vector<size_t> lengths = {0, 1, 17, 40, 16383, 16384, 16385, 65535, 65536, 70000, 3, 25};
  ZephmatTextStore store;
  std::vector<std::pair<std::string, std::string_view>> kept;
  for (size_t round = 0; round < 40; ++round)
    for (size_t length : lengths) {
      std::string text = Text(length, round + length);
      const std::string_view view = store.Keep(text);
      kept.emplace_back(std::move(text), view);
    }
  ZephmatTextStore moved = std::move(store);  // the views follow the texts, not the store object
  for (size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(kept[i].second, kept[i].first) << "text " << i;
}

TEST(ZephmatTextStore, SharedTextsAreKeptOnce) {
  ZephmatTextStore store;
  const std::string_view first = store.KeepShared(std::string("MaterialApplication"));
  store.Keep(Text(100, 1));
  const std::string_view again = store.KeepShared(std::string("MaterialApplication"));
  const std::string_view other = store.KeepShared(std::string("Face"));
  EXPECT_EQ(first.data(), again.data());
  EXPECT_EQ(again, "MaterialApplication");
  EXPECT_EQ(other, "Face");
  EXPECT_EQ(store.KeepShared(std::string()), "");
}

}  // namespace
