// Tests of QORUnicodeString: UTF-8 decoding, sub-strings, searches and number
// conversion.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <string>

#include "QORHashDico.h"
#include "QORTestSupport.h"
#include "QORUnicodeString.h"

using qortest::Printable;

namespace {

// "a", e-acute (2 bytes), euro (3 bytes), grinning face (4 bytes), "b".
const char* const kMixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
                           "b";

// Reads through GetChar, so that tests compare code points independently of the UTF-8 the string
// gives back.
std::u32string Chars(const QORUnicodeString& s) {
  std::u32string out;
  for (int i = 0; i < s.GetLengthInChar(); ++i) out.push_back(s.GetChar(i));
  return out;
}

TEST(UnicodeString, LengthsCountCharacters) {
  EXPECT_EQ(QORUnicodeString().GetLengthInChar(), 0);
  // A null literal counts as an empty text.
  EXPECT_TRUE(QORUnicodeString(static_cast<const char*>(nullptr)).IsEmpty());
  EXPECT_EQ(QORUnicodeString("x").GetLengthInChar(), 1);
  const QORUnicodeString mixed(kMixed);
  // Five characters out of 1 + 2 + 3 + 4 + 1 = 11 bytes.
  EXPECT_EQ(mixed.GetLengthInChar(), 5);
  EXPECT_EQ(Chars(mixed), (std::u32string{U'a', 0xE9, 0x20AC, 0x1F600, U'b'}));
  EXPECT_EQ(mixed.ToUTF8(), kMixed);
  EXPECT_STREQ(mixed.ConvertToChar().CastToCharPtr(), kMixed);
  EXPECT_EQ(QORUnicodeString(QORString(kMixed)), mixed);
  // A std::string brings its own length, so the zero byte inside counts as a character.
  EXPECT_EQ(QORUnicodeString(std::string("a\0b", 3)).GetLengthInChar(), 3);
  EXPECT_EQ(QORUnicodeString("abc", 2), "ab");
  // A negative length gives an empty string.
  EXPECT_TRUE(QORUnicodeString("abc", -1).IsEmpty());
  EXPECT_EQ(mixed.GetChar(-1), 0u);
  // Position 5 is the first one past the end. Outside the text GetChar gives 0, which a real zero
  // character gives too, so only the length tells them apart.
  EXPECT_EQ(mixed.GetChar(5), 0u);
}

// A byte string and the code points it must decode to.
struct DecodeCase {
  std::string bytes;
  std::u32string expected;
};
// Test names show the case, not its bytes.
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << ::testing::PrintToString(c.bytes); }

class InvalidUtf8 : public testing::TestWithParam<DecodeCase> {};

TEST_P(InvalidUtf8, BecomesReplacementCharacters) {
  const DecodeCase& c = GetParam();
  const QORUnicodeString s(c.bytes);
  EXPECT_EQ(Chars(s), c.expected);
  // What comes out is always valid UTF-8 that decodes to the same thing.
  EXPECT_EQ(QORUnicodeString(s.ToUTF8()), s);
}

// The replacement character, short to keep the table readable. One stands for each longest broken
// start of a sequence: F0 9F 98 gives one, but E0 80 AF gives three, because 80 may not follow E0
// and neither 80 nor AF can start a sequence.
constexpr char32_t R = 0xFFFD;
INSTANTIATE_TEST_SUITE_P(Cases, InvalidUtf8,
                         testing::Values(DecodeCase{"\x80", {R}},                          // lone continuation
                                         DecodeCase{"\xC0\xAF", {R, R}},                   // overlong 2-byte
                                         DecodeCase{"\xE0\x80\xAF", {R, R, R}},            // overlong 3-byte
                                         DecodeCase{"\xF0\x80\x80\xAF", {R, R, R, R}},     // overlong 4-byte
                                         DecodeCase{"\xED\xA0\x80", {R, R, R}},            // surrogate
                                         DecodeCase{"\xF4\x90\x80\x80", {R, R, R, R}},     // beyond U+10FFFF
                                         DecodeCase{"\xF5\x80", {R, R}},                   // bad lead byte
                                         DecodeCase{"\xFF\xFE", {R, R}},                   // bad lead bytes
                                         DecodeCase{"a\xE2\x82", {U'a', R}},               // truncated at the end
                                         DecodeCase{"\xE2\x82" "a", {R, U'a'}},            // truncated mid-text
                                         DecodeCase{"\xF0\x9F\x98", {R}},                  // truncated 4-byte
                                         DecodeCase{"\xC3\xA9\xC3", {0xE9, R}},
                                         DecodeCase{"\xF4\x8F\xBF\xBF", {0x10FFFF}},       // last valid
                                         DecodeCase{"\xEF\xBF\xBD", {R}}));                // U+FFFD itself

// Start and count are in characters; the expected text is UTF-8.
struct SubCase {
  int start, count;
  const char* expected;
};
// Test names show the case, not its bytes.
void PrintTo(const SubCase& c, std::ostream* out) { *out << "start " << c.start << " count " << c.count; }

class SubString : public testing::TestWithParam<SubCase> {};

TEST_P(SubString, ClampsToTheString) {
  const SubCase& c = GetParam();
  EXPECT_EQ(QORUnicodeString(kMixed).SubString(c.start, c.count).ToUTF8(), c.expected)
      << c.start << "," << c.count;
}

// A negative start becomes 0 and the count stays whole: -3 with 2 gives the first two characters,
// not none. INT_MIN with INT_MAX gives the whole text, and a start at or past the end, or a count
// of 0 or less, gives an empty one.
INSTANTIATE_TEST_SUITE_P(
    Cases, SubString,
    testing::Values(SubCase{0, 5, kMixed}, SubCase{1, 2, "\xC3\xA9\xE2\x82\xAC"}, SubCase{3, 100, "\xF0\x9F\x98\x80" "b"},
                    SubCase{-3, 2, "a\xC3\xA9"}, SubCase{4, 1, "b"}, SubCase{5, 1, ""}, SubCase{100, 1, ""},
                    SubCase{0, 0, ""}, SubCase{2, -1, ""}, SubCase{INT_MIN, INT_MAX, kMixed},
                    SubCase{INT_MAX, INT_MAX, ""}, SubCase{-1, -1, ""}));

TEST(UnicodeString, SubStringOfEmptyAndOneCharacter) {
  EXPECT_TRUE(QORUnicodeString().SubString(0, 1).IsEmpty());
  EXPECT_EQ(QORUnicodeString("x").SubString(0, 1), "x");
  EXPECT_TRUE(QORUnicodeString("x").SubString(1, 1).IsEmpty());
  QORUnicodeString empty;
  // Remove returns the string it has changed, so the result can be checked in the same expression.
  EXPECT_TRUE(empty.Remove(0, 1).IsEmpty());
  EXPECT_TRUE(empty.Remove(-1, 1).IsEmpty());
  QORUnicodeString one("x");
  // A negative position removes nothing here, whereas SubString would move it to 0.
  EXPECT_EQ(one.Remove(-1, 1), "x");
  EXPECT_EQ(one.Remove(1, 1), "x");
  EXPECT_TRUE(one.Remove(0, 1).IsEmpty());
  EXPECT_EQ(QORUnicodeString("x").SearchSubString("x", 0, QORUnicodeString::Backward), 0);
  // A piece longer than the text is not found.
  EXPECT_EQ(QORUnicodeString("x").SearchSubString("xx", 0), -1);
}

// Position and count are in characters; the expected text is what remains.
struct RemoveCase {
  int pos, count;
  const char* expected;
};
// Test names show the case, not its bytes.
void PrintTo(const RemoveCase& c, std::ostream* out) { *out << "at " << c.pos << " count " << c.count; }

class Remove : public testing::TestWithParam<RemoveCase> {};

TEST_P(Remove, ClampsToTheString) {
  const RemoveCase& c = GetParam();
  // Made anew for each case, because Remove works in place.
  QORUnicodeString s(kMixed);
  EXPECT_EQ(s.Remove(c.pos, c.count).ToUTF8(), c.expected) << c.pos << "," << c.count;
}

// kMixed + 1 is the literal without its first byte, which is the whole of the character "a". A
// count past the end stops there: 2 with INT_MAX keeps the first two characters. A position of -1
// keeps everything, even with a count of 100.
INSTANTIATE_TEST_SUITE_P(Cases, Remove,
                         testing::Values(RemoveCase{0, 1, kMixed + 1}, RemoveCase{-1, 1, kMixed},
                                         RemoveCase{-1, 100, kMixed}, RemoveCase{4, 5, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
                                         RemoveCase{5, 1, kMixed}, RemoveCase{1, 0, kMixed}, RemoveCase{1, -1, kMixed},
                                         RemoveCase{2, INT_MAX, "a\xC3\xA9"}, RemoveCase{1, 3, "ab"},
                                         RemoveCase{0, INT_MAX, ""}));

// The expected value is a character position, or -1 when the piece is not found.
struct SearchCase {
  const char* sub;
  int start;
  QORUnicodeString::SearchMode mode;
  int expected;
};
// Test names show the case, not its bytes.
void PrintTo(const SearchCase& c, std::ostream* out) { *out << ::testing::PrintToString(c.sub) << " from " << c.start << " mode " << static_cast<int>(c.mode); }

class Search : public testing::TestWithParam<SearchCase> {};

TEST_P(Search, FindsCharacterPositions) {
  const SearchCase& c = GetParam();
  // The euro sign sits at character 6 (byte 6 too, but everything after it
  // is shifted by two bytes).
  const QORUnicodeString s("abcabc\xE2\x82\xAC" "ab");
  EXPECT_EQ(s.SearchSubString(QORUnicodeString(c.sub), c.start, c.mode), c.expected)
      << c.sub << " from " << c.start << " mode " << c.mode;
}

using QS = QORUnicodeString;
// The characters are a0 b1 c2 a3 b4 c5, the euro at 6, a7 b8. "ab" from 4 is therefore found at 7,
// though it starts at byte 9. Backward takes the last occurrence whatever the start: "abc" gives 3
// both from 100 and from -3. An empty piece is found in neither direction.
INSTANTIATE_TEST_SUITE_P(
    Cases, Search,
    testing::Values(SearchCase{"ab", 0, QS::Forward, 0}, SearchCase{"ab", 1, QS::Forward, 3},
                    SearchCase{"ab", 4, QS::Forward, 7}, SearchCase{"ab", -5, QS::Forward, 0},
                    SearchCase{"ab", 100, QS::Forward, -1}, SearchCase{"b", 8, QS::Forward, 8},
                    SearchCase{"\xE2\x82\xAC", 0, QS::Forward, 6}, SearchCase{"x", 0, QS::Forward, -1},
                    SearchCase{"", 0, QS::Forward, -1}, SearchCase{"ab", 0, QS::Backward, 7},
                    SearchCase{"abc", 100, QS::Backward, 3}, SearchCase{"abc", -3, QS::Backward, 3},
                    SearchCase{"c\xE2\x82\xAC", 0, QS::Backward, 5}, SearchCase{"", 0, QS::Backward, -1},
                    SearchCase{"abcabc\xE2\x82\xAC" "abX", 0, QS::Backward, -1},
                    SearchCase{"abcabc\xE2\x82\xAC" "ab", 0, QS::Forward, 0}));

TEST(UnicodeString, SearchInEmptyString) {
  EXPECT_EQ(QORUnicodeString().SearchSubString("a", 0), -1);
  EXPECT_EQ(QORUnicodeString().SearchSubString("a", 0, QORUnicodeString::Backward), -1);
}

TEST(UnicodeString, EqualityAppendAndHash) {
  QORUnicodeString s("ab");
  EXPECT_TRUE(s == "ab");
  EXPECT_TRUE(s != "AB");
  // A trailing blank counts, as does the case of a letter.
  EXPECT_TRUE(s != "ab ");
  EXPECT_TRUE(QORUnicodeString() == static_cast<const char*>(nullptr));
  // Append returns the string itself, so calls can be chained, and it takes a literal as well as
  // another string.
  s.Append("\xC3\xA9").Append(QORUnicodeString("c"));
  EXPECT_EQ(s, "ab\xC3\xA9" "c");
  s += QORUnicodeString("d");
  EXPECT_EQ(s + QORUnicodeString("e"), "ab\xC3\xA9" "cde");
  EXPECT_EQ(s.GetLengthInChar(), 5);
  QORUnicodeString copy;
  copy = s;
  EXPECT_EQ(copy, s);
  // Equal strings must have equal hashes, or a hash table keyed by them would miss its entries.
  EXPECT_EQ(copy.Hash(), s.Hash());
  // The same letters in another order should not collide: the hash depends on position.
  EXPECT_NE(QORUnicodeString("ab").Hash(), QORUnicodeString("ba").Hash());
}

// The integer conversions must agree with the C library's scanf, which the
// table's expectations also spell out.
struct IntCase {
  const char* text;
  int converted;
  long long expected;  // meaningful when converted
};
// Test names show the case, not its bytes.
void PrintTo(const IntCase& c, std::ostream* out) { *out << ::testing::PrintToString(c.text); }

// Put into the target before a conversion. If it is still there afterwards, nothing was written.
constexpr int kSentinel = 12345;

class ConvertInt : public testing::TestWithParam<IntCase> {};

TEST_P(ConvertInt, BehavesAsScanf) {
  const IntCase& c = GetParam();
  int value = kSentinel;
  EXPECT_EQ(QORUnicodeString(c.text).ConvertToNum(&value, "%d"), c.converted) << c.text;
  // A failed conversion must leave the target as it was.
  EXPECT_EQ(value, c.converted ? static_cast<int>(c.expected) : kSentinel) << c.text;
  int reference = kSentinel;
  // sscanf returns EOF when the text ends before a number and 0 when something else stands there;
  // both count as not converted.
  EXPECT_EQ(std::sscanf(c.text, "%d", &reference) == 1 ? 1 : 0, c.converted) << c.text;
  EXPECT_EQ(value, reference) << c.text;
}

// Values too large for an int keep their low 32 bits: 2147483648 becomes INT_MIN and 4294967296
// becomes 0. Beyond 64 bits the number first stops at the limit of a 64-bit long, whose low half
// is -1 for the largest and 0 for the smallest. "0x1A" gives 0, as %d stops at the x, and a sign
// must be followed directly by a digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertInt,
    testing::Values(IntCase{"42", 1, 42}, IntCase{"  -17xyz", 1, -17}, IntCase{"+8", 1, 8},
                    IntCase{"\t\n 12", 1, 12}, IntCase{"3.9", 1, 3}, IntCase{"0x1A", 1, 0}, IntCase{"007", 1, 7},
                    IntCase{"12\xC3\xA9", 1, 12}, IntCase{"2147483647", 1, 2147483647},
                    IntCase{"2147483648", 1, INT_MIN}, IntCase{"-2147483649", 1, 2147483647},
                    IntCase{"4294967296", 1, 0}, IntCase{"99999999999999999999", 1, -1},
                    IntCase{"-99999999999999999999", 1, 0}, IntCase{"", 0, 0}, IntCase{"   ", 0, 0},
                    IntCase{"-", 0, 0}, IntCase{"+ 1", 0, 0}, IntCase{"abc", 0, 0}, IntCase{".5", 0, 0},
                    IntCase{"\xC3\xA9" "5", 0, 0}, IntCase{"\xFF" "7", 0, 0}));

// As IntCase, for %u; the expected value matters only when the text converts.
struct UIntCase {
  const char* text;
  int converted;
  unsigned int expected;
};
// Test names show the case, not its bytes.
void PrintTo(const UIntCase& c, std::ostream* out) { *out << ::testing::PrintToString(c.text); }

class ConvertUnsigned : public testing::TestWithParam<UIntCase> {};

TEST_P(ConvertUnsigned, BehavesAsScanf) {
  const UIntCase& c = GetParam();
  unsigned int value = kSentinel;
  EXPECT_EQ(QORUnicodeString(c.text).ConvertToNum(&value, "%u"), c.converted) << c.text;
  EXPECT_EQ(value, c.converted ? c.expected : kSentinel) << c.text;
  unsigned int reference = kSentinel;
  EXPECT_EQ(std::sscanf(c.text, "%u", &reference) == 1 ? 1 : 0, c.converted) << c.text;
  EXPECT_EQ(value, reference) << c.text;
}

// A minus sign is accepted and wraps around, so "-1" gives 4294967295. 4294967296 is 2^32 and
// keeps only its low 32 bits, 0. 18446744073709551616 is 2^64, which stops at the largest 64-bit
// value, whose low half is all ones.
INSTANTIATE_TEST_SUITE_P(Cases, ConvertUnsigned,
                         testing::Values(UIntCase{"7", 1, 7}, UIntCase{"  4294967295", 1, 4294967295u},
                                         UIntCase{"-1", 1, 4294967295u}, UIntCase{"-0", 1, 0},
                                         UIntCase{"4294967296", 1, 0}, UIntCase{"18446744073709551616", 1, 4294967295u},
                                         UIntCase{"12abc", 1, 12}, UIntCase{"", 0, 0}, UIntCase{"x1", 0, 0},
                                         UIntCase{"-", 0, 0}));

// As IntCase, for %le. An expected NAN asks for any NaN.
struct DoubleCase {
  const char* text;
  int converted;
  double expected;
};
// Test names show the case, not its bytes.
void PrintTo(const DoubleCase& c, std::ostream* out) { *out << ::testing::PrintToString(c.text); }

class ConvertDouble : public testing::TestWithParam<DoubleCase> {};

TEST_P(ConvertDouble, BehavesAsScanf) {
  const DoubleCase& c = GetParam();
  // The mark for an untouched target; no case of the table expects 0.25 as its result.
  double value = 0.25;
  EXPECT_EQ(QORUnicodeString(c.text).ConvertToNum(&value, "%le"), c.converted) << c.text;
  if (!c.converted)
    EXPECT_EQ(value, 0.25) << c.text;
  else if (std::isnan(c.expected))
    EXPECT_TRUE(std::isnan(value)) << c.text;
  else
    EXPECT_EQ(value, c.expected) << c.text;
  double reference = 0.25;
  EXPECT_EQ(std::sscanf(c.text, "%le", &reference) == 1 ? 1 : 0, c.converted) << c.text;
  // A NaN is not equal even to itself, so for that case only the return values are compared with
  // scanf.
  if (!std::isnan(c.expected)) {
    EXPECT_EQ(value, reference) << c.text;
  }
}

// Hexadecimal digits after the point are sixteenths, so "0x.8" is 8/16 = 0.5, and the exponent
// after p is a power of two, so "0x1p4" is 16. An exponent without digits is dropped: "1e" gives 1
// and "1.5e-" gives 1.5. Too large a number, as "1e999", converts to infinity.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertDouble,
    testing::Values(DoubleCase{"3.5", 1, 3.5}, DoubleCase{"  -2.5e3abc", 1, -2500.0}, DoubleCase{"1e", 1, 1.0},
                    DoubleCase{".5", 1, 0.5}, DoubleCase{"7", 1, 7.0}, DoubleCase{"1e999", 1, HUGE_VAL},
                    DoubleCase{"-inf", 1, -HUGE_VAL}, DoubleCase{"nan", 1, NAN}, DoubleCase{"0x1p4", 1, 16.0},
                    DoubleCase{"0.1\xC3\xA9", 1, 0.1}, DoubleCase{"", 0, 0}, DoubleCase{".", 0, 0},
                    DoubleCase{"e5", 0, 0}, DoubleCase{"abc", 0, 0}, DoubleCase{"\xC3\xA9", 0, 0},
                    // A hexadecimal prefix without a digit is no number to scanf (strtod reads 0).
                    DoubleCase{"0x", 0, 0}, DoubleCase{"-0X", 0, 0}, DoubleCase{" 0xg", 0, 0},
                    DoubleCase{"0xp1", 0, 0}, DoubleCase{"0x8p", 1, 8.0}, DoubleCase{"0x.8", 1, 0.5},
                    DoubleCase{"1.5e-", 1, 1.5}, DoubleCase{"infx", 1, HUGE_VAL}, DoubleCase{"-.", 0, 0}));

TEST(ConvertToNum, FormatThatDoesNotFitLeavesTargetUnchanged) {
  const QORUnicodeString s("5");
  int i = kSentinel;
  unsigned int u = kSentinel;
  double d = 0.25;
  // The format must belong to the type of the target. %u is refused for an int although the text
  // "5" would read the same either way.
  EXPECT_EQ(s.ConvertToNum(&i, "%u"), 0);
  EXPECT_EQ(s.ConvertToNum(&i, "%le"), 0);
  EXPECT_EQ(s.ConvertToNum(&i, nullptr), 0);
  EXPECT_EQ(s.ConvertToNum(&u, "%d"), 0);
  EXPECT_EQ(s.ConvertToNum(&d, "%d"), 0);
  EXPECT_EQ(s.ConvertToNum(&d, "%s"), 0);
  EXPECT_EQ(i, kSentinel);
  EXPECT_EQ(u, static_cast<unsigned int>(kSentinel));
  EXPECT_EQ(d, 0.25);
  // A null target is refused with 0, even with the default format.
  EXPECT_EQ(s.ConvertToNum(static_cast<int*>(nullptr)), 0);
  // The defaults are the matching formats.
  EXPECT_EQ(s.ConvertToNum(&i), 1);
  EXPECT_EQ(s.ConvertToNum(&u), 1);
  EXPECT_EQ(s.ConvertToNum(&d), 1);
  EXPECT_EQ(i, 5);
  EXPECT_EQ(u, 5u);
  EXPECT_EQ(d, 5.0);
}

TEST(HashDico, InsertLocateRemove) {
  QORHashDico dico(4);
  int a = 1, b = 2;
  EXPECT_EQ(dico.Locate("x"), nullptr);
  // Insert returns 1 for a new key and 0 when it replaces the item of a key already there.
  EXPECT_EQ(dico.Insert("x", &a), 1);
  EXPECT_EQ(dico.Insert("\xC3\xA9", &b), 1);
  // The empty string is a key like any other and counts in the size.
  EXPECT_EQ(dico.Insert("", &b), 1);
  EXPECT_EQ(dico.Size(), 3);
  EXPECT_EQ(dico.Locate("x"), &a);
  EXPECT_EQ(dico.Locate("X"), nullptr);
  // The key went in as a literal and is looked up as a string object; both reach the same entry.
  EXPECT_EQ(dico.Locate(QORUnicodeString("\xC3\xA9")), &b);
  EXPECT_EQ(dico.Insert("x", &b), 0);  // replaced
  EXPECT_EQ(dico.Size(), 3);
  EXPECT_EQ(dico.Locate("x"), &b);
  EXPECT_EQ(dico.Remove("x"), 1);
  // Removing a key that is no longer there returns 0 and does no harm.
  EXPECT_EQ(dico.Remove("x"), 0);
  EXPECT_EQ(dico.Locate("x"), nullptr);
  dico.RemoveAll();
  EXPECT_EQ(dico.Size(), 0);
  EXPECT_EQ(dico.Locate(""), nullptr);
  EXPECT_EQ(a, 1);  // items are never touched
  EXPECT_EQ(b, 2);
}

TEST(HashDico, ManyKeys) {
  QORHashDico dico;
  // Only the addresses matter, one for each key; the values are never read.
  static int items[1000];
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(dico.Insert(QORUnicodeString("key" + std::to_string(i)), &items[i]), 1);
  EXPECT_EQ(dico.Size(), 1000);
  // The lookups start after the last insertion, so whatever the table did to make room must have
  // kept every earlier entry.
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(dico.Locate(QORUnicodeString("key" + std::to_string(i))), &items[i]);
}

}  // namespace

namespace {


// Comparing with a literal decodes it as it goes; the result must be that of
// comparing with the string the literal makes, for every pair of texts:
// prefixes, longer and shorter ones, non-ASCII and invalid sequences.
TEST(UnicodeString, ComparisonWithALiteralAgreesWithComparisonWithItsString) {
  // "a\xC3", "a\x80" and "a" with U+FFFD written out all decode to the same two characters and
  // must compare equal although their bytes differ. The two texts starting with QORMaterialRe have
  // the same length in characters and differ only in the last one.
  const std::string texts[] = {"",
                               "a",
                               "ab",
                               "abc",
                               "Name",
                               "NameX",
                               kMixed,
                               "a\xC3\xA9",
                               "a\xC3",
                               "a\xEF\xBF\xBD",  // U+FFFD written out
                               "\x80",
                               "\xEF\xBF\xBD",
                               "\xC0\xAF",
                               "\xED\xA0\x80",
                               "\xF0\x9F\x98",
                               "\xF0\x9F\x98\x80",
                               "\xF0\x9F\x98\x80z",
                               "QORMaterialRef",
                               "QORMaterialRe\xC3\xA9",
                               "\xC3\xA9x",
                               "\xC3\xA9y",
                               "\xC3\xA9\x80",
                               "a\x80",
                               "ax"};
  // Each text stands on the left and on the right, and meets itself. None holds a zero byte, so
  // c_str() passes it whole.
  for (const std::string& left : texts) {
    const QORUnicodeString string(left);
    for (const std::string& right : texts) {
      SCOPED_TRACE("\"" + Printable(left) + "\" against \"" + Printable(right) + "\"");
      EXPECT_EQ(string == right.c_str(), string == QORUnicodeString(right));
      EXPECT_EQ(string != right.c_str(), string != QORUnicodeString(right));
    }
  }
  EXPECT_TRUE(QORUnicodeString() == static_cast<const char*>(nullptr));
  // A null literal counts as the empty text and so differs from any string with a character in it.
  EXPECT_FALSE(QORUnicodeString("a") == static_cast<const char*>(nullptr));
}

}  // namespace
