// Tests of the platform lists: indexing from 1, remove-all and reference
// traffic.
#include <gtest/gtest.h>

#include "QORBaseUnknown.h"
#include "QORListPtrQORBaseUnknown.h"
#include "QORListValQORUnicodeString.h"
#include "QORRawCollfloat.h"
#include "list.h"

namespace {

// Counts reference traffic so a test sees whether the list touched it.
class Counted : public QORBaseUnknown {
public:
  // Counts the call and then forwards it, so the object's real reference count stays right for
  // GetRefCount.
  unsigned long AddRef() override {
    ++addRefs;
    return QORBaseUnknown::AddRef();
  }
  unsigned long Release() override {
    ++releases;
    return QORBaseUnknown::Release();
  }
  int addRefs = 0;
  int releases = 0;
};

TEST(ListPtr, OneBasedAndOutOfRangeIsNull) {
  QORListPtrQORBaseUnknown list(0);
  Counted a, b;
  EXPECT_EQ(list.Size(), 0);
  EXPECT_EQ(list[1], nullptr);
  list.Append(&a);
  list.Append(&b);
  // An appended null takes up a slot. list[3] then reads the same as an index out of range, and
  // only Size tells the two apart.
  list.Append(nullptr);
  EXPECT_EQ(list.Size(), 3);
  EXPECT_EQ(list[1], &a);
  EXPECT_EQ(list[2], &b);
  EXPECT_EQ(list[3], nullptr);
  // 0 and -1 lie below the first index and 4 just past the last of three; none may wrap or clamp
  // to a neighbour.
  for (int i : {0, -1, 4, 1 << 30}) EXPECT_EQ(list[i], nullptr) << i;
}

TEST(ListPtr, RemoveAllNeverTouchesTheObjects) {
  for (int mode : {0, 1}) {
    QORListPtrQORBaseUnknown list(8);
    Counted a;
    list.Append(&a);
    list.Append(&a);
    list.RemoveAll(mode);
    EXPECT_EQ(list.Size(), 0);
    EXPECT_EQ(list[1], nullptr);
    // The counters cover both Appends as well as RemoveAll: the list takes no reference when it
    // stores a pointer, even the same one twice, so the caller must keep the objects alive.
    EXPECT_EQ(a.addRefs, 0);
    EXPECT_EQ(a.releases, 0);
    EXPECT_EQ(a.GetRefCount(), 1u);
    list.Append(&a);  // usable again after either mode
    EXPECT_EQ(list[1], &a);
  }
}

TEST(ListString, IndexSetRemoveAll) {
  QORListValQORUnicodeString list;
  EXPECT_TRUE(list[1].IsEmpty());
  list.Append("one");
  list.Append("\xC3\xA9");
  EXPECT_EQ(list.Size(), 2);
  EXPECT_EQ(list[1], "one");
  EXPECT_EQ(list[2], "\xC3\xA9");
  EXPECT_TRUE(list[0].IsEmpty());
  EXPECT_TRUE(list[3].IsEmpty());
  EXPECT_TRUE(list[-1].IsEmpty());
  // Set returns 1 when it replaced an element and 0 when the index is out of range. Index 3 on a
  // list of two is refused and does not grow the list.
  EXPECT_EQ(list.Set(2, "two"), 1);
  EXPECT_EQ(list[2], "two");
  EXPECT_EQ(list.Set(0, "x"), 0);
  EXPECT_EQ(list.Set(3, "x"), 0);
  EXPECT_EQ(list.Size(), 2);
  list.RemoveAll(0);
  EXPECT_EQ(list.Size(), 0);
  list.Append("again");
  EXPECT_EQ(list[1], "again");
  list.RemoveAll(1);
  EXPECT_EQ(list.Size(), 0);
  EXPECT_TRUE(list[1].IsEmpty());
}

TEST(ListFloat, IndexAndRemoveAll) {
  QORRawCollfloat list;
  // Out of range reads as 0.0f, which a stored zero would also give, so Size is the only sure test
  // of presence.
  EXPECT_EQ(list[1], 0.0f);
  list.Append(1.5f);
  list.Append(-2.25f);
  EXPECT_EQ(list.Size(), 2);
  EXPECT_EQ(list[1], 1.5f);
  EXPECT_EQ(list[2], -2.25f);
  EXPECT_EQ(list[0], 0.0f);
  EXPECT_EQ(list[3], 0.0f);
  list.RemoveAll(0);
  EXPECT_EQ(list.Size(), 0);
  list.Append(3.0f);
  list.RemoveAll();
  EXPECT_EQ(list.Size(), 0);
  EXPECT_EQ(list[1], 0.0f);
}

// Count plus spare is the capacity, which goes 1, 2, 4, 8, 16. The fifth append finds four full
// slots, grows to eight and leaves 3 spare; the ninth grows to sixteen and leaves 7.
TEST(PointerArray, CapacityDoublesFromOneSlot) {
  list<int> l;
  EXPECT_EQ(l._elements, nullptr);
  int values[9];
  struct Expected {
    int count, spare;
  };
  // After each append: the count and the spare slots left.
  const Expected after[] = {{1, 0}, {2, 0}, {3, 1}, {4, 0}, {5, 3}, {6, 2}, {7, 1}, {8, 0}, {9, 7}};
  for (int i = 0; i < 9; ++i) {
    ASSERT_EQ(l.Append(&values[i]), 1);
    EXPECT_EQ(l._count, after[i].count) << i;
    EXPECT_EQ(l._spare, after[i].spare) << i;
    EXPECT_EQ(l._frontReserve, 0);
    EXPECT_EQ(l.Size(), i + 1);
  }
  // Unlike the platform lists above, this one is indexed from 0.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(l[i], &values[i]);
  l.Discard();
  EXPECT_EQ(l._count, 0);
  EXPECT_EQ(l._spare, 0);
  EXPECT_EQ(l._elements, nullptr);
  EXPECT_EQ(l.Append(&values[0]), 1);  // usable after Discard
  EXPECT_EQ(l[0], &values[0]);
}

TEST(PointerArray, GrowthKeepsTheFrontReserve) {
  list<int> l;
  // A caller-made block with two reserve slots before one element.
  int values[4];
  // _elements points past the reserve, so the allocation starts at _elements - _frontReserve. The
  // block must come from new[], since the list takes it over and frees it.
  int** block = new int*[3];
  l._elements = block + 2;
  l._frontReserve = 2;
  l._count = 1;
  l._spare = 0;
  l._elements[0] = &values[0];
  ASSERT_EQ(l.Append(&values[1]), 1);
  EXPECT_EQ(l._frontReserve, 2);
  EXPECT_EQ(l._count, 2);
  // Only the element slots double, not the reserve: one becomes two, filled at once, and the next
  // append makes four with three used, leaving 1 spare.
  EXPECT_EQ(l._spare, 0);
  ASSERT_EQ(l.Append(&values[2]), 1);
  EXPECT_EQ(l._frontReserve, 2);
  EXPECT_EQ(l._spare, 1);
  EXPECT_EQ(l[0], &values[0]);
  EXPECT_EQ(l[1], &values[1]);
  EXPECT_EQ(l[2], &values[2]);
  // The destructor frees the block from its true start (ASan checks).
}

}  // namespace
