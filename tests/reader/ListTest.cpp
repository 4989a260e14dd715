// The pointer-array template in which the connections reader hands over
// its results: its fields, growth and discard.
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "list.h"

namespace {

TEST(PointerList, StartsEmptyAndDoublesFromOneSlot) {
  list<int> items;
  EXPECT_EQ(items._count, 0);
  EXPECT_EQ(items._frontReserve, 0);
  EXPECT_EQ(items._spare, 0);
  EXPECT_EQ(items._elements, nullptr);

  std::vector<int> values(9);
  // After each append: count, spare slots (capacity 1, 2, 4, 8, 16).
  const int expectedSpare[] = {0, 0, 1, 0, 3, 2, 1, 0, 7};
  for (int i = 0; i < 9; ++i) {
    ASSERT_EQ(items.Append(&values[i]), 1);
    EXPECT_EQ(items._count, i + 1);
    EXPECT_EQ(items._spare, expectedSpare[i]) << "after " << i + 1;
  }
  for (int i = 0; i < 9; ++i) EXPECT_EQ(items[i], &values[i]);
  EXPECT_EQ(items.Size(), 9);
}

TEST(PointerList, NullPointersAreElementsToo) {
  list<int> items;
  items.Append(nullptr);
  items.Append(nullptr);
  EXPECT_EQ(items.Size(), 2);
  EXPECT_EQ(items[1], nullptr);
}

TEST(PointerList, GrowthKeepsTheFrontReserve) {
  list<int> items;
  // A block with two empty slots in front, as another holder may hand over.
  int** block = new int*[3];
  items._elements = block + 2;
  items._frontReserve = 2;
  items._spare = 1;
  int a = 1, b = 2, c = 3;
  items.Append(&a);
  items.Append(&b);  // grows: 2 + 1 + 1 slots
  EXPECT_EQ(items._frontReserve, 2);
  EXPECT_EQ(items._spare, 0);
  items.Append(&c);  // grows: 2 + 2 + 2 slots
  EXPECT_EQ(items._frontReserve, 2);
  EXPECT_EQ(items._spare, 1);
  EXPECT_EQ(items[0], &a);
  EXPECT_EQ(items[1], &b);
  EXPECT_EQ(items[2], &c);
  items.Discard();  // frees from the start of the block (ASan checks)
  EXPECT_EQ(items._frontReserve, 0);
}

TEST(PointerList, DiscardFreesTheBlockButNoElement) {
  list<int> items;
  int* owned = new int(42);
  items.Append(owned);
  items.Discard();
  EXPECT_EQ(items._count, 0);
  EXPECT_EQ(items._spare, 0);
  EXPECT_EQ(items._elements, nullptr);
  EXPECT_EQ(*owned, 42);
  delete owned;
  items.Discard();  // twice is harmless
  // Usable again after a discard.
  int value = 7;
  items.Append(&value);
  EXPECT_EQ(items[0], &value);
}

}  // namespace
