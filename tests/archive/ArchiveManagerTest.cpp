// The import manager over zip files and over entries in memory: lookup by
// exact name, entry order, buffers, the size bound, trees parsed once, and
// images decoded from entries; look-ups in every order against the plain
// rule.
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "QORTestArchives.h"
#include "QORPixelImage.h"
#include "detail/QORZephImportManagerImpl.h"

using qortest::ArchiveFixture;
using qortest::Way;
using qortest::BinaryEntry;
using qortest::TextEntry;

namespace {

// The tests build small archives from entry lists and question the import manager about them
// through its public calls. Those on this fixture run once for each way of opening, zip file or
// memory, with the same expectations, so both ways must behave alike. A failed look-up is
// recognised by a negative result and by outputs set back to null or zero. The look-up test at the
// end uses entries in memory only and compares each answer with a plain scan of the same list.
class ManagerTest : public ArchiveFixture {};

TEST_P(ManagerTest, ListsEntriesInArchiveOrderWithoutDirectories) {
  // Four entries go in and three are counted: the name ending in a slash is a directory and takes
  // no index, so dir/a.txt moves up to index 1.
  QORIZephImportManager* manager = Open({TextEntry("b.xml", "<b/>"), TextEntry("dir/", ""),
                                         TextEntry("dir/a.txt", "a"), TextEntry("A.xml", "<a/>")});
  ASSERT_NE(manager, nullptr);
  ASSERT_EQ(manager->GetEntryCount(), 3);
  EXPECT_TRUE(manager->GetEntryName(0) == "b.xml");
  EXPECT_TRUE(manager->GetEntryName(1) == "dir/a.txt");
  // The order is that of the archive, not alphabetical: b.xml stays ahead of A.xml.
  EXPECT_TRUE(manager->GetEntryName(2) == "A.xml");
  // An index below zero or equal to the count gives an empty name.
  EXPECT_TRUE(manager->GetEntryName(-1).IsEmpty());
  EXPECT_TRUE(manager->GetEntryName(3).IsEmpty());
  EXPECT_EQ(manager->GetRefCount(), 1u);
  EXPECT_TRUE(manager->IsAKindOf("QORIZephImportManager"));
}

TEST_P(ManagerTest, FindsEntriesByExactNameOnly) {
  QORIZephImportManager* manager = Open({TextEntry("Material.zeph", "<Root/>"), TextEntry("data.bin", "bytes")});
  ASSERT_NE(manager, nullptr);

  QORLightXmlElementItf* root = nullptr;
  EXPECT_EQ(manager->GetEntryRootElement("Material.zeph", root), S_OK);
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->GetTagName() == "Root");

  // The near misses differ in case, by a trailing space, by a leading slash or by a lacking
  // extension; the last name is empty.
  for (const char* name : {"material.zeph", "MATERIAL.ZEPH", "Material.zeph ", "/Material.zeph", "Material", ""}) {
    SCOPED_TRACE(name);
    // The outputs start with values that are not null, so finding null afterwards proves that the
    // failing call wrote them. The address is never followed.
    root = reinterpret_cast<QORLightXmlElementItf*>(0x1);
    EXPECT_LT(manager->GetEntryRootElement(name, root), 0);
    EXPECT_EQ(root, nullptr);
    unsigned char* buffer = reinterpret_cast<unsigned char*>(0x1);
    int size = 7;
    EXPECT_LT(manager->GetEntryBuffer(name, buffer, size), 0);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0);
  }
}

TEST_P(ManagerTest, BufferIsAWholeCopyFreedWithOperatorDelete) {
  qortest::Bytes bytes(70000);  // more than one read's worth
  // The values run 3, 10, 17 and so on, wrapping at 256, so neighbouring bytes differ and a lost
  // or repeated byte shows in the comparison.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
  QORIZephImportManager* manager = Open({BinaryEntry("image.bin", bytes), BinaryEntry("empty.bin", {})});
  ASSERT_NE(manager, nullptr);

  unsigned char* buffer = nullptr;
  int size = 0;
  // The buffer passes to the caller, who must free it with operator delete, as is done below.
  ASSERT_EQ(manager->GetEntryBuffer("image.bin", buffer, size), S_OK);
  ASSERT_EQ(size, static_cast<int>(bytes.size()));
  EXPECT_EQ(std::memcmp(buffer, bytes.data(), bytes.size()), 0);
  ::operator delete(buffer);

  // Asked again: a fresh copy.
  unsigned char* again = nullptr;
  // The first buffer has already been freed here, so the manager must fill another one from data
  // it can still reach.
  ASSERT_EQ(manager->GetEntryBuffer("image.bin", again, size), S_OK);
  EXPECT_EQ(std::memcmp(again, bytes.data(), bytes.size()), 0);
  ::operator delete(again);

  ASSERT_EQ(manager->GetEntryBuffer("empty.bin", buffer, size), S_OK);
  EXPECT_EQ(size, 0);
  // An empty entry is a success with size 0 and a buffer that is not null and must still be freed.
  // A failure, in contrast, gives null.
  EXPECT_NE(buffer, nullptr);
  ::operator delete(buffer);
}

TEST_P(ManagerTest, EntriesAboveTheBoundAreRefused) {
  QORIZephImportManager* manager =
      Open({TextEntry("fits.xml", "<r>12345</r>"), TextEntry("over.xml", "<r>123456</r>")});
  ASSERT_NE(manager, nullptr);
  // The bound is inclusive and counts bytes: fits.xml has 3 + 5 + 4 = 12 and is accepted, over.xml
  // has 13 and is refused. It is set after opening and applies to the reads that follow.
  ASSERT_EQ(QORZephSetEntrySizeLimit(manager, 12), S_OK);

  unsigned char* buffer = nullptr;
  int size = 0;
  ASSERT_EQ(manager->GetEntryBuffer("fits.xml", buffer, size), S_OK);
  EXPECT_EQ(size, 12);
  ::operator delete(buffer);

  EXPECT_LT(manager->GetEntryBuffer("over.xml", buffer, size), 0);
  // Before the refused call buffer still held the address freed above, so null here means that the
  // call reset it and there is nothing to free twice.
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(size, 0);
  QORLightXmlElementItf* root = nullptr;
  EXPECT_LT(manager->GetEntryRootElement("over.xml", root), 0);
  EXPECT_EQ(root, nullptr);
  QORBaseUnknown* object = nullptr;
  EXPECT_LT(manager->GetTextureObject("over.xml", object), 0);
  EXPECT_EQ(object, nullptr);
  // The refused calls left no additional reference on the manager.
  EXPECT_EQ(manager->GetRefCount(), 1u);
}

TEST_P(ManagerTest, AnEntryIsParsedOnceAndItsTreeKept) {
  QORIZephImportManager* manager =
      Open({TextEntry("a.xml", "<a><b/><c/></a>"), TextEntry("bad.xml", "<a><b></a>"), TextEntry("b.xml", "<z/>")});
  ASSERT_NE(manager, nullptr);

  QORLightXmlElementItf* first = nullptr;
  QORLightXmlElementItf* second = nullptr;
  ASSERT_EQ(manager->GetEntryRootElement("a.xml", first), S_OK);
  // The position is a cursor that GetNextChild moves on, so it has to be fetched anew for the
  // second walk below.
  QORChildPosition position = first->GetFirstChildPosition();
  QORLightXmlElementItf* child = first->GetNextChild(position);
  QORLightXmlElementItf* other = nullptr;
  // Another entry is parsed between the two requests for a.xml, which shows that the tree is kept
  // for each entry and not just for the latest one.
  ASSERT_EQ(manager->GetEntryRootElement("b.xml", other), S_OK);
  ASSERT_EQ(manager->GetEntryRootElement("a.xml", second), S_OK);
  // The same address, not merely an equal tree: callers may hold on to element pointers across
  // calls.
  EXPECT_EQ(first, second);
  // Elements got earlier are still the tree's.
  position = second->GetFirstChildPosition();
  EXPECT_EQ(second->GetNextChild(position), child);
  EXPECT_TRUE(child->GetTagName() == "b");
  // Three requests so far, but a.xml was parsed once and b.xml once.
  EXPECT_EQ(QORZephGetParseCount(manager), 2);

  // A failure is remembered too.
  for (int i = 0; i < 3; ++i) {
    QORLightXmlElementItf* root = nullptr;
    EXPECT_LT(manager->GetEntryRootElement("bad.xml", root), 0);
    EXPECT_EQ(root, nullptr);
  }
  // Three requests for bad.xml add a single parse to the earlier two, and each of them still
  // reports the failure.
  EXPECT_EQ(QORZephGetParseCount(manager), 3);
}

TEST_P(ManagerTest, EntriesThatAreNotWellFormedGiveNoTree) {
  const char* texts[] = {
      "",                                  // empty
      "   \n",                              // no element
      "<a>",                               // unclosed
      "<a></b>",                           // mismatched
      "<a><b></a></b>",                    // crossed
      "<a x=\"1\" x=2/>",                  // unquoted value
      "<a/><b/>",                          // two roots
      "plain text",                        // not XML
      "<a><!-- unclosed comment </a>",     // comment never ends
      "\x89PNG\r\n\x1a\n",                 // binary
  };
  // The entries are named e0.xml to e9.xml after their place in the list, and all sit in one
  // archive, so one failure must not disturb the next request.
  std::vector<QORZephArchive::Entry> entries;
  for (size_t i = 0; i < std::size(texts); ++i)
    entries.push_back(TextEntry("e" + std::to_string(i) + ".xml", texts[i]));
  QORIZephImportManager* manager = Open(entries);
  ASSERT_NE(manager, nullptr);
  for (size_t i = 0; i < std::size(texts); ++i) {
    SCOPED_TRACE(texts[i]);
    QORLightXmlElementItf* root = nullptr;
    EXPECT_LT(manager->GetEntryRootElement(entries[i].name, root), 0);
    EXPECT_EQ(root, nullptr);
  }
}

TEST_P(ManagerTest, ImageEntriesDecodeAsTextureImages) {
  // PNG compression is lossless, so the decoded pixels can be compared byte for byte with these.
  const qortest::Bytes pixels = qortest::TestPixels(2, 2, 3);
  QORIZephImportManager* manager = Open({BinaryEntry("tex.png", qortest::EncodePNG(2, 2, 3, pixels)),
                                         TextEntry("notes.txt", "not an image"), BinaryEntry("empty.png", {})});
  ASSERT_NE(manager, nullptr);

  QORBaseUnknown* object = nullptr;
  ASSERT_EQ(manager->GetTextureObject("tex.png", object), S_OK);
  ASSERT_NE(object, nullptr);
  EXPECT_TRUE(object->IsAKindOf("QORPixelImage"));
  EXPECT_TRUE(object->IsAKindOf("QORTexturePixelImage"));
  // The caller receives the image with one reference, which is its own to release.
  EXPECT_EQ(object->GetRefCount(), 1u);
  // A static_cast checks nothing at run time; it rests on the kind queried above.
  auto* image = static_cast<QORPixelImage*>(object);
  int width = 0, height = 0;
  image->GetSize(width, height);
  EXPECT_EQ(width, 2);
  EXPECT_EQ(height, 2);
  ASSERT_EQ(image->GetFormat(), QORPixelFormatRGB);
  EXPECT_EQ(std::memcmp(image->GetPixels(), pixels.data(), pixels.size()), 0);
  EXPECT_EQ(object->Release(), 0u);  // the only reference: freed

  // The cases are an entry that is no image, an entry without bytes, a name that is not held and a
  // name in the wrong case.
  for (const char* name : {"notes.txt", "empty.png", "missing.png", "TEX.PNG"}) {
    SCOPED_TRACE(name);
    object = reinterpret_cast<QORBaseUnknown*>(0x1);
    EXPECT_LT(manager->GetTextureObject(name, object), 0);
    EXPECT_EQ(object, nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(BothWays, ManagerTest, testing::Values(Way::Zip, Way::Memory), qortest::WayName);

}  // namespace

// Look-ups in every order a host or the library asks in (archive order,
// the same names again, backwards, at random, names the archive does not
// hold) against the plain rule: the first entry of that name in archive
// order, and none for a name it does not hold.
namespace {

// The names function turns the list of held names into the sequence of requests, so a new order
// needs only a function and a line in the instantiation below.
struct LookupOrder {
  const char* name;
  std::vector<std::string> (*names)(const std::vector<std::string>& held);
  // Each name asked for right after GetEntryName of the entry at the step's
  // place, as a host's walk asks (for a name held twice, a later entry).
  bool namedFirst = false;
};
// GoogleTest finds this function through the namespace of its argument and prints the name instead
// of the raw bytes of the struct.
void PrintTo(const LookupOrder& order, std::ostream* out) { *out << order.name; }

std::vector<std::string> InOrder(const std::vector<std::string>& held) { return held; }
std::vector<std::string> Backwards(const std::vector<std::string>& held) { return {held.rbegin(), held.rend()}; }
std::vector<std::string> EachTwiceAndAListBetween(const std::vector<std::string>& held) {
  std::vector<std::string> names;
  // For a held name e1 the requests are e1, list.xml, e1, absente1. The repeat thus comes after a
  // jump to another entry, and each fourth request must fail.
  for (const std::string& name : held) names.insert(names.end(), {name, "list.xml", name, "absent" + name});
  return names;
}
std::vector<std::string> AtRandom(const std::vector<std::string>& held) {
  std::vector<std::string> names;
  // The fixed seed gives the same sequence on each run, so a failure can be repeated. Unsigned
  // arithmetic wraps at 32 bits by definition.
  uint32_t state = 20261225u;
  for (size_t i = 0; i < 4 * held.size(); ++i) {
    state = state * 1103515245u + 12345u;
    // The shift drops the lowest bits, which repeat after very few steps in a generator of this
    // kind. An empty list never gets here, so the remainder is never taken by zero.
    names.push_back(held[(state >> 8) % held.size()]);
  }
  return names;
}

class EntryLookup : public testing::TestWithParam<LookupOrder> {};

TEST_P(EntryLookup, FindsTheFirstEntryOfTheName) {
  // Every seventh name is one of an earlier entry again, with other bytes.
  qortest::Entries entries{TextEntry("list.xml", "<list/>")};
  // At i = 7 the name is e4, already held from i = 4, and the contents tell the two apart: the
  // right answer is "bytes of entry 4". The names e7, e14 and so on are not held at all.
  for (int i = 1; i < 80; ++i)
    entries.push_back(TextEntry(i % 7 == 0 ? "e" + std::to_string(i - 3) : "e" + std::to_string(i),
                                "bytes of entry " + std::to_string(i)));
  QORIZephImportManager* manager = nullptr;
  ASSERT_EQ(QORZephArchive::FromEntries(entries, manager), S_OK);
  std::vector<std::string> held;
  // Duplicates stay in the list, and there are no directories, so a place in held is also the
  // index of the entry in the manager.
  for (const auto& entry : entries) held.push_back(entry.name);

  const std::vector<std::string> names = GetParam().names(held);
  for (size_t step = 0; step < names.size(); ++step) {
    const std::string& name = names[step];
    // The returned name is ignored; the call matters only for what it may do to the next look-up.
    // In archive order, step 7 names the second e4, yet the request that follows must still give
    // the first.
    if (GetParam().namedFirst) manager->GetEntryName(static_cast<int>(step % held.size()));
    std::string expected;
    bool found = false;
    // This scan is the reference: it stops at the first match and keeps no state between steps,
    // unlike a manager that may remember earlier requests.
    for (const auto& entry : entries)
      if (entry.name == name) {
        expected.assign(entry.bytes.begin(), entry.bytes.end());
        found = true;
        break;
      }
    unsigned char* buffer = nullptr;
    int size = 0;
    const HRESULT result = manager->GetEntryBuffer(QORUnicodeString(name.c_str()), buffer, size);
    ASSERT_EQ(result >= 0, found) << name;
    // For a name that is not held the agreed failure is the whole check, with no bytes to compare
    // or free.
    if (!found) continue;
    // The string is built with the returned size, since the buffer is not promised to end in a
    // zero byte.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), static_cast<size_t>(size)), expected) << name;
    ::operator delete(buffer);
  }
  // This test opened the manager itself, without the fixture used above, so it releases it here.
  manager->Release();
}

// Where the third value is left out, namedFirst keeps its default of false. Two orders therefore
// run both with and without the preceding GetEntryName.
INSTANTIATE_TEST_SUITE_P(Orders, EntryLookup,
                         testing::Values(LookupOrder{"InOrder", InOrder}, LookupOrder{"Backwards", Backwards},
                                         LookupOrder{"NamedThenAskedForInOrder", InOrder, true},
                                         LookupOrder{"NamedThenAskedForAtRandom", AtRandom, true},
                                         LookupOrder{"EachTwiceAndAListBetween", EachTwiceAndAListBetween},
                                         LookupOrder{"AtRandom", AtRandom}),
                         [](const testing::TestParamInfo<LookupOrder>& info) { return std::string(info.param.name); });

}  // namespace
