// QORUnicodeString against a plain reference kept here: a string of code
// points decoded from the same bytes, on which every operation is the
// obvious one. Named edge texts and random byte strings, every position and
// count in and around each text.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "QORTestSupport.h"
#include "QORUnicodeString.h"

using qortest::Printable;

namespace {

// The plain decoder: each maximal invalid subpart of the bytes (a byte that
// cannot start a sequence, or the longest start of a valid sequence that
// stops short) becomes one U+FFFD, as Unicode recommends.
std::u32string ReferenceDecode(const std::string& text) {
  std::u32string out;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  size_t i = 0;
  while (i < size) {
    const unsigned char lead = bytes[i];
    int need;
    char32_t value;
    // Range allowed for the first continuation byte. Some lead bytes narrow it below.
    unsigned char low = 0x80, high = 0xBF;
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      // C0 and C1 are left out because they could only encode values below 0x80, which one byte
      // already covers.
      need = 1;
      value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      need = 2;
      value = lead & 0x0F;
      // After E0 a byte below A0 would be an overlong form of a value under U+0800. After ED a
      // byte above 9F would give a surrogate, U+D800 to U+DFFF.
      low = lead == 0xE0 ? 0xA0 : 0x80;
      high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      need = 3;
      value = lead & 0x07;
      // F0 needs at least 90 to reach U+10000, and F4 at most 8F to stay within U+10FFFF.
      low = lead == 0xF0 ? 0x90 : 0x80;
      high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    size_t j = i + 1;
    int got = 0;
    while (got < need && j < size) {
      const unsigned char byte = bytes[j];
      // Only the first continuation byte has the narrowed range; later ones may be anything from
      // 80 to BF.
      const bool fits = got == 0 ? byte >= low && byte <= high : (byte & 0xC0) == 0x80;
      // The byte that does not fit is not consumed. For E2 82 'a' the loop stops at 'a', which the
      // next round decodes as a letter after one U+FFFD.
      if (!fits) break;
      // Each continuation byte adds six bits: C3 A9 starts with 3 and becomes 3 * 64 + 0x29 =
      // 0xE9.
      value = (value << 6) | (byte & 0x3F);
      ++got;
      ++j;
    }
    out.push_back(got == need ? value : 0xFFFD);
    // j is at least i + 1, so the outer loop always advances. ED A0 80 takes three rounds of one
    // byte each, because A0 does not fit after ED, and gives three U+FFFD.
    i = j;
  }
  return out;
}

// Does not check its input: ReferenceDecode yields neither surrogates nor values above U+10FFFF.
// U+20AC, for example, splits into 2, 2 and 0x2C and becomes E2 82 AC.
std::string ReferenceEncode(const std::u32string& chars) {
  std::string out;
  for (char32_t c : chars) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// FNV-1a over the code points, four bytes each from the lowest.
size_t ReferenceHash(const std::u32string& chars) {
  uint64_t hash = 14695981039346656037ull;
  for (char32_t c : chars)
    for (int shift = 0; shift < 32; shift += 8) {
      // The xor comes before the multiplication, which is what makes this FNV-1a and not FNV-1.
      // The zero bytes of small code points count as well, so 'a' goes through four rounds.
      hash ^= (static_cast<uint32_t>(c) >> shift) & 0xFFu;
      hash *= 1099511628211ull;
    }
  return static_cast<size_t>(hash);
}

// A negative start moves to 0 without shortening the count: start -3 with count 2 gives the first
// two characters. A count past the end is cut by substr.
std::u32string ReferenceSub(const std::u32string& chars, int start, int count) {
  if (start < 0) start = 0;
  if (count <= 0 || static_cast<size_t>(start) >= chars.size()) return {};
  return chars.substr(static_cast<size_t>(start), static_cast<size_t>(count));
}

// Unlike ReferenceSub, a negative position is not clamped but leaves the text as it is. The text
// comes in by value, so the caller's copy is untouched.
std::u32string ReferenceRemove(std::u32string chars, int pos, int count) {
  if (pos < 0 || count <= 0 || static_cast<size_t>(pos) >= chars.size()) return chars;
  chars.erase(static_cast<size_t>(pos), static_cast<size_t>(count));
  return chars;
}

int ReferenceSearch(const std::u32string& chars, const std::u32string& sub, int start,
                    QORUnicodeString::SearchMode mode) {
  // An empty piece is never found, although std::u32string itself would find it at once.
  if (sub.empty() || sub.size() > chars.size()) return -1;
  size_t found;
  if (mode == QORUnicodeString::Backward) {
    // Going backward, start plays no part: the last occurrence in the whole text is meant.
    found = chars.rfind(sub);
  } else {
    if (start < 0) start = 0;
    if (static_cast<size_t>(start) >= chars.size()) return -1;
    found = chars.find(sub, static_cast<size_t>(start));
  }
  return found == std::u32string::npos ? -1 : static_cast<int>(found);
}

std::u32string Chars(const QORUnicodeString& s) {
  std::u32string out;
  for (int i = 0; i < s.GetLengthInChar(); ++i) out.push_back(s.GetChar(i));
  return out;
}


// Positions and counts tried on a text of n characters: the ends, around
// them, inside, and the extremes of int.
std::vector<int> Positions(int n) {
  // For short texts some of these coincide or turn negative, as n - 2 does for n = 0. That only
  // repeats a check or adds another position outside the text.
  std::vector<int> out = {INT_MIN, -3, -1, 0, 1, 2, n - 2, n - 1, n, n + 1, n + 5, INT_MAX};
  // Fills the gap between 2 and n - 2. Above 40 characters it takes every seventh position, since
  // the caller tries all pairs of position and count.
  for (int i = 3; i < n - 2; i += (n > 40 ? 7 : 1)) out.push_back(i);
  return out;
}

// Every operation of s against the reference decoded from the same bytes.
void ExpectAgreesWithReference(const std::string& bytes) {
  SCOPED_TRACE("text \"" + Printable(bytes) + "\"");
  const std::u32string ref = ReferenceDecode(bytes);
  const int n = static_cast<int>(ref.size());
  const QORUnicodeString s(bytes);

  // Fatal, because a wrong length would make nearly every check below fail as well.
  ASSERT_EQ(s.GetLengthInChar(), n);
  EXPECT_EQ(s.IsEmpty(), ref.empty());
  EXPECT_EQ(Chars(s), ref);
  EXPECT_EQ(s.ToUTF8(), ReferenceEncode(ref));
  EXPECT_EQ(s.GetUTF8(), ReferenceEncode(ref));
  // Both sides end at the first zero byte here, so a text with an embedded zero is compared up to
  // that point only.
  EXPECT_EQ(std::string(s.ConvertToChar().CastToCharPtr()), ReferenceEncode(ref).c_str());
  EXPECT_EQ(s.Hash(), ReferenceHash(ref));
  // Every way in gives the same string.
  EXPECT_EQ(QORUnicodeString(std::string(bytes)), s);
  EXPECT_EQ(QORUnicodeString(bytes.data(), static_cast<int>(bytes.size())), s);
  // The forms taking a C string see nothing after a zero byte, so they can match only texts
  // without one.
  if (bytes.find('\0') == std::string::npos) {
    EXPECT_EQ(QORUnicodeString(bytes.c_str()), s);
    EXPECT_TRUE(s == bytes.c_str());
    EXPECT_EQ(QORUnicodeString().Append(bytes.c_str()), s);
  }

  const std::vector<int> positions = Positions(n);
  for (int pos : positions) {
    EXPECT_EQ(s.GetChar(pos), pos >= 0 && pos < n ? ref[static_cast<size_t>(pos)] : 0u) << "at " << pos;
    // Position and count reach INT_MAX together, where their sum would no longer fit an int.
    for (int count : positions) {
      const QORUnicodeString sub = s.SubString(pos, count);
      const std::u32string refSub = ReferenceSub(ref, pos, count);
      EXPECT_EQ(Chars(sub), refSub) << "sub-string at " << pos << " count " << count;
      EXPECT_EQ(sub.GetUTF8(), ReferenceEncode(refSub)) << "sub-string at " << pos << " count " << count;
      // The hash must be that of the shorter text alone, whatever string it was taken from.
      EXPECT_EQ(sub.Hash(), ReferenceHash(refSub)) << "sub-string at " << pos << " count " << count;
      // Remove changes the string in place, so each pair works on a fresh copy and s stays whole
      // for the next one.
      QORUnicodeString removed(s);
      removed.Remove(pos, count);
      const std::u32string refRemoved = ReferenceRemove(ref, pos, count);
      EXPECT_EQ(Chars(removed), refRemoved) << "remove at " << pos << " count " << count;
      EXPECT_EQ(removed.GetUTF8(), ReferenceEncode(refRemoved)) << "remove at " << pos << " count " << count;
      EXPECT_EQ(removed.GetLengthInChar(), static_cast<int>(refRemoved.size()));
    }
  }

  // Searches for pieces of the text itself (found, sometimes more than
  // once) and for pieces that are not in it.
  std::vector<std::u32string> needles = {U"", U"a", U"\uFFFD", U"\u00E9", U"#", U"zz", ref, ref + U"x"};
  // Pieces of one to three characters, shorter at the end of the text. The step of 5 limits the
  // work for long texts.
  for (int start = 0; start < n; start += (n > 40 ? 5 : 1))
    for (int count = 1; count <= 3; ++count) needles.push_back(ReferenceSub(ref, start, count));
  for (const std::u32string& needle : needles) {
    // The piece is written as valid UTF-8, so an invalid byte of the text is searched for as a
    // written-out U+FFFD.
    const QORUnicodeString sub(ReferenceEncode(needle));
    for (int start : positions) {
      EXPECT_EQ(s.SearchSubString(sub, start, QORUnicodeString::Forward),
                ReferenceSearch(ref, needle, start, QORUnicodeString::Forward))
          << "forward for \"" << Printable(ReferenceEncode(needle)) << "\" from " << start;
    }
    EXPECT_EQ(s.SearchSubString(sub, 0, QORUnicodeString::Backward),
              ReferenceSearch(ref, needle, 0, QORUnicodeString::Backward))
        << "backward for \"" << Printable(ReferenceEncode(needle)) << "\"";
  }

  // Numbers read the text as its UTF-8 says.
  const std::string encoded = ReferenceEncode(ref);
  // Both targets start with the same value, so a failed conversion must leave the 7 in place to
  // agree.
  int i = 7, iRef = 7;
  unsigned int u = 7, uRef = 7;
  double d = 0.5, dRef = 0.5;
  // On an empty text sscanf returns EOF and not 0, so its result is reduced to 1 or 0 before
  // comparing.
  EXPECT_EQ(s.ConvertToNum(&i, "%d"), std::sscanf(encoded.c_str(), "%d", &iRef) == 1 ? 1 : 0);
  EXPECT_EQ(i, iRef);
  EXPECT_EQ(s.ConvertToNum(&u, "%u"), std::sscanf(encoded.c_str(), "%u", &uRef) == 1 ? 1 : 0);
  EXPECT_EQ(u, uRef);
  EXPECT_EQ(s.ConvertToNum(&d, "%le"), std::sscanf(encoded.c_str(), "%le", &dRef) == 1 ? 1 : 0);
  // False only for a NaN, which would not equal the reference even when both are right.
  if (d == d) {
    EXPECT_EQ(d, dRef);
  }
}

// Two texts together: equality both ways in, appends and concatenation.
void ExpectPairAgreesWithReference(const std::string& left, const std::string& right) {
  SCOPED_TRACE("\"" + Printable(left) + "\" with \"" + Printable(right) + "\"");
  const std::u32string refLeft = ReferenceDecode(left), refRight = ReferenceDecode(right);
  const QORUnicodeString a(left), b(right);
  // Equality is that of the decoded characters: the single byte 80 equals a written-out U+FFFD.
  EXPECT_EQ(a == b, refLeft == refRight);
  EXPECT_EQ(a != b, refLeft != refRight);
  if (right.find('\0') == std::string::npos) {
    // A literal ends at its first zero byte.
    EXPECT_EQ(a == right.c_str(), refLeft == refRight);
    EXPECT_EQ(a != right.c_str(), refLeft != refRight);
    QORUnicodeString appended(a);
    appended.Append(right.c_str());
    // Each text is decoded on its own before joining. A left text ending in C3 and a right one
    // starting with A9 give two U+FFFD, not an e-acute.
    EXPECT_EQ(Chars(appended), refLeft + refRight);
    EXPECT_EQ(appended.Hash(), ReferenceHash(refLeft + refRight));
  }
  const QORUnicodeString joined = a + b;
  EXPECT_EQ(Chars(joined), refLeft + refRight);
  EXPECT_EQ(joined.GetUTF8(), ReferenceEncode(refLeft + refRight));
  EXPECT_EQ(joined.GetLengthInChar(), static_cast<int>(refLeft.size() + refRight.size()));
  QORUnicodeString grown(a);
  grown += b;
  EXPECT_EQ(grown, joined);
}

// The name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores. The bytes are a std::string so that they can hold a zero.
struct NamedText {
  const char* name;
  std::string bytes;
};

void PrintTo(const NamedText& text, std::ostream* out) { *out << text.name; }

// Some literals are split because a hexadecimal escape takes in every hexadecimal digit that
// follows: "\x80" and "b" written together would be one escape. The text with a zero byte gives
// its length, 5, explicitly.
const NamedText kTexts[] = {
    {"Empty", ""},
    {"OneLetter", "x"},
    {"ShortAscii", "ab#12"},
    {"FifteenBytes", "urn:qor:m#12345"},
    {"SixteenBytes", "urn:qor:m#123456"},
    {"LongAscii", "QORMaterialRef.zeph#0123456789 abcdefghijklmnopqrstuvwxyz"},
    {"Mixed", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" "b"},
    {"NonAsciiOnly", "\xC3\xA9\xC3\xA9\xE2\x82\xAC"},
    {"RepeatsWithEuro", "abcabc\xE2\x82\xAC" "ab#\xE2\x82\xAC" "ab"},
    {"NumberWithAccent", "12\xC3\xA9"},
    {"SignedNumber", "  -17xyz"},
    {"Double", "-2.5e3"},
    {"LoneContinuation", "\x80"},
    {"OverlongSlash", "a\xC0\xAF" "b"},
    {"OverlongThreeBytes", "\xE0\x80\xAF"},
    {"Surrogate", "x\xED\xA0\x80y"},
    {"BeyondLastCodePoint", "\xF4\x90\x80\x80"},
    {"BadLeadBytes", "\xFF\xFE\xF5\x80"},
    {"TruncatedAtEnd", "abc\xE2\x82"},
    {"TruncatedMidText", "\xE2\x82" "a\xF0\x9F\x98" "b"},
    {"ReplacementWrittenOut", "a\xEF\xBF\xBD" "b"},
    {"ReplacementAndInvalid", "\xEF\xBF\xBD\xFF"},
    {"LastCodePoint", "\xF4\x8F\xBF\xBF"},
    {"EmbeddedZero", std::string("a\0b\xC3\xA9", 5)},
    {"LongMixed", "id \xC3\xA9t\xC3\xA9 #42 \xE2\x82\xAC\xE2\x82\xAC ascii tail that runs on for a while \xF0\x9F\x98\x80 end"},
};

class UnicodeStringAgainstCodePoints : public testing::TestWithParam<NamedText> {};

TEST_P(UnicodeStringAgainstCodePoints, EveryOperationAgrees) {
  ExpectAgreesWithReference(GetParam().bytes);
  // The table is also the partner list, so every pair occurs in both orders and each text meets
  // itself.
  for (const NamedText& other : kTexts) ExpectPairAgreesWithReference(GetParam().bytes, other.bytes);
}

INSTANTIATE_TEST_SUITE_P(Texts, UnicodeStringAgainstCodePoints, testing::ValuesIn(kTexts),
                         [](const testing::TestParamInfo<NamedText>& info) { return std::string(info.param.name); });

// Random bytes drawn from pieces that make valid and invalid UTF-8 alike,
// the same ones on every run.
std::string RandomText(std::mt19937& random) {
  // Cut-off sequences are pieces too, and what follows may complete them: C3 followed by 80 makes
  // the valid U+00C0.
  static const char* const pieces[] = {"a", "b", "#", " ", "1", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                       "\x80", "\xC3", "\xE2\x82", "\xF0\x9F", "\xED\xA0\x80", "\xFF", "\xEF\xBF\xBD",
                                       "\xC0\xAF", "\xF4\x90\x80\x80", "ab", "\xC2\xA0"};
  std::uniform_int_distribution<int> length(0, 24);
  std::uniform_int_distribution<size_t> piece(0, sizeof pieces / sizeof pieces[0] - 1);
  // Starts at 1, so these texts never hold a zero byte and the checks with C strings apply to all
  // of them.
  std::uniform_int_distribution<int> byte(1, 255);
  std::string out;
  for (int i = length(random); i > 0; --i) {
    if (random() % 8 == 0)
      out.push_back(static_cast<char>(byte(random)));
    else
      out += pieces[piece(random)];
  }
  return out;
}

TEST(UnicodeStringAgainstCodePoints, RandomTextsAgree) {
  std::mt19937 random(20261224);
  std::vector<std::string> texts;
  for (int i = 0; i < 300; ++i) texts.push_back(RandomText(random));
  for (const std::string& text : texts) ExpectAgreesWithReference(text);
  // Takes the texts two by two. The second call pairs a text with itself, to cover equality that
  // random pairs would seldom show.
  for (size_t i = 0; i + 1 < texts.size(); i += 2) {
    ExpectPairAgreesWithReference(texts[i], texts[i + 1]);
    ExpectPairAgreesWithReference(texts[i], texts[i]);
  }
}

// A string that keeps changing: appends, removals and sub-strings, checked
// against the same steps on the reference after every step.
TEST(UnicodeStringAgainstCodePoints, EditsInTurnAgree) {
  std::mt19937 random(7);
  QORUnicodeString s;
  std::u32string ref;
  for (int step = 0; step < 2000; ++step) {
    const int n = static_cast<int>(ref.size());
    // Runs from -1 to n + 1, so positions just outside either end occur. The divisor is at least
    // 3, even for an empty string.
    const int pos = static_cast<int>(random() % static_cast<unsigned>(n + 3)) - 1;
    const int count = static_cast<int>(random() % 5) - 1;
    switch (random() % 4) {
      case 0:
      case 1: {
        // Cutting at six bytes can split a sequence, which leaves an invalid end.
        const std::string piece = RandomText(random).substr(0, 6);
        s.Append(piece.c_str());
        // Takes the piece as Append sees it, up to its first zero byte.
        ref += ReferenceDecode(piece.substr(0, std::strlen(piece.c_str())));
        break;
      }
      case 2:
        s.Remove(pos, count);
        ref = ReferenceRemove(ref, pos, count);
        break;
      default:
        // Keeps the string from growing without limit. Positions past the end empty it, and -1
        // counts as 0.
        if (n > 30) {
          s = s.SubString(pos, n / 2);
          ref = ReferenceSub(ref, pos, n / 2);
        }
        break;
    }
    // Stops at the first difference, since every later step would build on it.
    ASSERT_EQ(Chars(s), ref) << "after step " << step;
    ASSERT_EQ(s.GetUTF8(), ReferenceEncode(ref)) << "after step " << step;
    ASSERT_EQ(s.Hash(), ReferenceHash(ref)) << "after step " << step;
  }
}

// Double conversion against the C library's scanf itself, bit for bit:
// plain decimal numbers (which take a quicker path) and texts that only
// look like them.
std::string RandomNumberText(std::mt19937& random) {
  static const char* const pieces[] = {"0", "1", "7", "9", "12", "000", ".", "e", "E", "+", "-", " ", "\t",
                                       "x", "0x", "inf", "nan", "p", "5e3", "e-", ",", "\xC3\xA9"};
  std::uniform_int_distribution<size_t> piece(0, sizeof pieces / sizeof pieces[0] - 1);
  std::uniform_int_distribution<int> length(0, 10);
  std::string out;
  for (int i = length(random); i > 0; --i) out += pieces[piece(random)];
  return out;
}

void ExpectDoubleAsScanf(const std::string& text) {
  double value = 0.25, reference = 0.25;
  const int converted = QORUnicodeString(text).ConvertToNum(&value, "%le");
  // sscanf gets the text only up to a zero byte, while the string is built from all of it. For
  // "1", a zero byte and "5" both must read 1.
  const int expected = std::sscanf(text.c_str(), "%le", &reference) == 1 ? 1 : 0;
  EXPECT_EQ(converted, expected) << "\"" << Printable(text) << "\"";
  // True only for a NaN. It is enough that the reference is one too; their bits may differ.
  if (value != value) {
    EXPECT_NE(reference, reference) << "\"" << Printable(text) << "\"";
  } else {
    // Compares bytes because == would take -0 and 0 for the same number.
    EXPECT_EQ(std::memcmp(&value, &reference, sizeof value), 0)
        << "\"" << Printable(text) << "\": " << value << " against " << reference;
  }
}

TEST(UnicodeStringAgainstCodePoints, DoublesAgreeWithScanfBitForBit) {
  // The two values near 2.47e-324 lie on either side of half the smallest double, so one rounds to
  // 0 and the other up to that double. 9007199254740993 is 2^53 + 1, a tie that rounds to the even
  // neighbour 9007199254740992. The text with 400 zeros after the point and the exponent 400 comes
  // to 0.1.
  const std::string edges[] = {"1", "-0", "+.5", "5.", "-.", ".", "1e", "1e+", "1e-3", "1E+308", "1e309", "-1e309",
                               "4.9e-324", "2.4703282292062327e-324", "2.4703282292062328e-324",
                               "1.7976931348623157e308", "0.1", "0.30000000000000004", "  \t\n\v\f\r2.5",
                               "00012.5000e-0003", "9007199254740993", "1.5 ", "1.5x", "0x10", "inf", "1,5",
                               std::string(400, '9') + ".5", "0." + std::string(400, '0') + "1e400",
                               std::string("1\0" "5", 3)};
  for (const std::string& text : edges) ExpectDoubleAsScanf(text);
  std::mt19937 random(1224);
  for (int i = 0; i < 4000; ++i) ExpectDoubleAsScanf(RandomNumberText(random));
  // Plain numbers of every shape: digits either side of the point, exponents.
  std::uniform_int_distribution<int> digit(0, 9);
  for (int i = 0; i < 4000; ++i) {
    std::string text = random() % 2 ? "-" : "";
    // Either run of digits may be empty, so texts such as "-" or ".e5", which are no numbers,
    // occur as well.
    for (int n = static_cast<int>(random() % 20); n > 0; --n) text.push_back(static_cast<char>('0' + digit(random)));
    if (random() % 2) text.push_back('.');
    for (int n = static_cast<int>(random() % 20); n > 0; --n) text.push_back(static_cast<char>('0' + digit(random)));
    // Exponents from -350 to 349 go past both ends of the range of double.
    if (random() % 2) text += "e" + std::to_string(static_cast<int>(random() % 700) - 350);
    ExpectDoubleAsScanf(text);
  }
}

}  // namespace
