// The platform's Unicode string: valid UTF-8 in memory, positions in code
// points.
#include "QORUnicodeString.h"

#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes the code point at bytes[i] and moves i past it, so that any
// byte sequence yields a string: each maximal invalid subpart (bad lead
// byte, truncated sequence, overlong form, surrogate, value beyond
// U+10FFFF) becomes one U+FFFD.
char32_t DecodeNext(const unsigned char* bytes, size_t size, size_t& i) {
  const unsigned char lead = bytes[i];
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int trailing = 0;
  char32_t value = 0;
  // The allowed range of the second byte rules out overlongs, surrogates
  // and values past U+10FFFF before the rest is looked at.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    trailing = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trailing = 2;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trailing = 3;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    ++i;
    return kReplacement;
  }
  size_t j = i + 1;
  bool valid = true;
  for (int k = 0; k < trailing; ++k, ++j) {
    if (j >= size) {
      valid = false;
      break;
    }
    const unsigned char byte = bytes[j];
    const bool inRange = k == 0 ? (byte >= low && byte <= high) : IsContinuation(byte);
    if (!inRange) {
      valid = false;
      break;
    }
    value = (value << 6) | (byte & 0x3F);
  }
  i = j;
  return valid ? value : kReplacement;
}

// The length of the run of ASCII bytes at the start of bytes, eight a step
// while it lasts.
size_t AsciiPrefix(const unsigned char* bytes, size_t size) {
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes + i, sizeof word);
    if (word & 0x8080808080808080ull) break;
  }
  while (i < size && bytes[i] < 0x80) ++i;
  return i;
}

// Decodes the code point at bytes[i] of valid UTF-8 and moves i past it.
char32_t DecodeValid(const unsigned char* bytes, size_t& i) {
  const unsigned char lead = bytes[i];
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  if (lead < 0xE0) {
    const char32_t c = (static_cast<char32_t>(lead & 0x1F) << 6) | (bytes[i + 1] & 0x3F);
    i += 2;
    return c;
  }
  if (lead < 0xF0) {
    const char32_t c = (static_cast<char32_t>(lead & 0x0F) << 12) |
                       (static_cast<char32_t>(bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F);
    i += 3;
    return c;
  }
  const char32_t c = (static_cast<char32_t>(lead & 0x07) << 18) | (static_cast<char32_t>(bytes[i + 1] & 0x3F) << 12) |
                     (static_cast<char32_t>(bytes[i + 2] & 0x3F) << 6) | (bytes[i + 3] & 0x3F);
  i += 4;
  return c;
}

// The bytes a code point takes in UTF-8, from its lead byte.
size_t SequenceLength(unsigned char lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

const unsigned char* BytesOf(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

std::string_view ViewOf(const char* text, size_t size) { return text && size ? std::string_view(text, size) : std::string_view(); }

// Whether text is valid UTF-8, and how many code points it holds when it is.
bool CountValid(std::string_view text, size_t& count) {
  const unsigned char* bytes = BytesOf(text);
  const size_t size = text.size();
  size_t i = AsciiPrefix(bytes, size);
  count = i;
  while (i < size) {
    if (bytes[i] < 0x80) {
      const size_t run = AsciiPrefix(bytes + i, size - i);
      i += run;
      count += run;
      continue;
    }
    const size_t at = i;
    // DecodeNext moves past a valid sequence whole; an invalid one ends
    // sooner or decodes as the replacement (which a valid one spells in
    // three bytes).
    const char32_t c = DecodeNext(bytes, size, i);
    if (c == kReplacement && !(i - at == 3 && text.substr(at, 3) == kReplacementUtf8)) return false;
    ++count;
  }
  return true;
}

// Numbers in archives and settings always use a '.' decimal point, whatever
// locale the host process has chosen.
locale_t NumericLocale() {
  static const locale_t locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Whether text is one plain decimal number and nothing more: blanks, a
// sign, digits with at most one '.', and an exponent with digits. scanf
// takes such a text whole and converts it as strtod does; only texts with
// more in them (a hexadecimal prefix, "inf", an exponent without digits,
// anything after the number) need scanf's own reading.
bool IsPlainDecimal(const char* text) {
  const char* p = text;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  if (*p == '+' || *p == '-') ++p;
  size_t digits = 0;
  for (; IsDigit(*p); ++p) ++digits;
  if (*p == '.')
    for (++p; IsDigit(*p); ++p) ++digits;
  if (digits == 0) return false;
  if (*p == 'e' || *p == 'E') {
    ++p;
    if (*p == '+' || *p == '-') ++p;
    if (!IsDigit(*p)) return false;
    while (IsDigit(*p)) ++p;
  }
  return *p == '\0';
}

// The value of a plain decimal number: std::from_chars, correctly rounded
// as strtod is and quicker, where it gives a value; strtod where it does
// not (a value beyond the range of double, which strtod saturates).
double PlainDecimal(const char* text, locale_t numeric) {
  const char* begin = text;
  while (*begin == ' ' || (*begin >= '\t' && *begin <= '\r')) ++begin;
  // from_chars takes a '-' but no '+'.
  if (*begin == '+') ++begin;
  double value = 0.0;
  const auto [end, error] = std::from_chars(begin, begin + std::strlen(begin), value);
  if (error == std::errc() && *end == '\0') return value;
  return strtod_l(text, nullptr, numeric);
}

bool SameFormat(const char* format, const char* expected) {
  return format && std::strcmp(format, expected) == 0;
}

}  // namespace

QORUnicodeString::QORUnicodeString(const char* utf8) { AppendBytes(ViewOf(utf8, utf8 ? std::strlen(utf8) : 0)); }

QORUnicodeString::QORUnicodeString(const char* utf8, int lengthInBytes) {
  AppendBytes(ViewOf(utf8, lengthInBytes > 0 ? static_cast<size_t>(lengthInBytes) : 0));
}

QORUnicodeString::QORUnicodeString(const std::string& utf8) { AppendBytes(utf8); }

QORUnicodeString::QORUnicodeString(std::string&& utf8) {
  size_t count;
  if (CountValid(utf8, count)) {
    _utf8 = std::move(utf8);
    _length = count;
  } else {
    AppendBytes(utf8);
  }
}

QORUnicodeString::QORUnicodeString(const QORString& text) : QORUnicodeString(text.str()) {}

void QORUnicodeString::AppendBytes(std::string_view text) {
  size_t count;
  if (CountValid(text, count)) {
    _utf8.append(text);
    _length += count;
    return;
  }
  const unsigned char* bytes = BytesOf(text);
  const size_t size = text.size();
  _utf8.reserve(_utf8.size() + size);
  size_t i = 0;
  while (i < size) {
    const size_t at = i;
    if (DecodeNext(bytes, size, i) == kReplacement)
      _utf8.append(kReplacementUtf8);
    else
      _utf8.append(text.substr(at, i - at));
    ++_length;
  }
}

size_t QORUnicodeString::ByteOffset(size_t pos, size_t from, size_t fromByte) const {
  if (IsAscii()) return pos;
  const unsigned char* bytes = BytesOf(_utf8);
  size_t byte = fromByte;
  for (size_t at = from; at < pos; ++at) byte += SequenceLength(bytes[byte]);
  return byte;
}

size_t QORUnicodeString::CharPosition(size_t byte) const {
  if (IsAscii()) return byte;
  const unsigned char* bytes = BytesOf(_utf8);
  size_t count = 0;
  for (size_t i = 0; i < byte; ++i) count += !IsContinuation(bytes[i]);
  return count;
}

QORUnicodeString QORUnicodeString::SubString(int start, int count) const {
  QORUnicodeString result;
  if (start < 0) start = 0;
  if (count <= 0 || static_cast<size_t>(start) >= _length) return result;
  const size_t first = static_cast<size_t>(start);
  const size_t taken = std::min(static_cast<size_t>(count), _length - first);
  const size_t begin = ByteOffset(first);
  const size_t end = ByteOffset(first + taken, first, begin);
  result._utf8.assign(_utf8, begin, end - begin);
  result._length = taken;
  return result;
}

QORUnicodeString& QORUnicodeString::Remove(int pos, int count) {
  if (pos < 0 || count <= 0 || static_cast<size_t>(pos) >= _length) return *this;
  const size_t first = static_cast<size_t>(pos);
  const size_t removed = std::min(static_cast<size_t>(count), _length - first);
  const size_t begin = ByteOffset(first);
  const size_t end = ByteOffset(first + removed, first, begin);
  _utf8.erase(begin, end - begin);
  _length -= removed;
  return *this;
}

// Searched in bytes: a valid sub-string starts with a lead byte, which no
// byte inside a sequence equals, so every byte match starts on a character
// and the first (last) one in bytes is the first (last) one in characters.
int QORUnicodeString::SearchSubString(const QORUnicodeString& sub, int start, SearchMode mode) const {
  if (sub._length == 0 || sub._length > _length) return -1;
  size_t found;
  if (mode == Backward) {
    found = _utf8.rfind(sub._utf8);
  } else {
    if (start < 0) start = 0;
    if (static_cast<size_t>(start) >= _length) return -1;
    found = _utf8.find(sub._utf8, ByteOffset(static_cast<size_t>(start)));
  }
  return found == std::string::npos ? -1 : static_cast<int>(CharPosition(found));
}

// The conversions follow glibc's scanf: the integer is read as strtol /
// strtoul do (saturating at the 64-bit range) and its low 32 bits are kept.
int QORUnicodeString::ConvertToNum(int* value, const char* format) const {
  if (!value || !SameFormat(format, "%d")) return 0;
  const char* text = _utf8.c_str();
  char* end = nullptr;
  errno = 0;
  const long long parsed = std::strtoll(text, &end, 10);
  if (end == text) return 0;
  *value = static_cast<int>(static_cast<uint32_t>(static_cast<unsigned long long>(parsed)));
  return 1;
}

int QORUnicodeString::ConvertToNum(unsigned int* value, const char* format) const {
  if (!value || !SameFormat(format, "%u")) return 0;
  const char* text = _utf8.c_str();
  char* end = nullptr;
  errno = 0;
  const unsigned long long parsed = std::strtoull(text, &end, 10);
  if (end == text) return 0;
  *value = static_cast<unsigned int>(static_cast<uint32_t>(parsed));
  return 1;
}

// The C library's own scanf reads the double, because strtod accepts more
// than scanf does (a lone "0x" is 0 to strtod, no number to scanf). It runs
// in the "C" numeric locale for this thread only. A plain decimal number,
// what archives hold, is read with std::from_chars straight away (strtod
// in that locale where from_chars gives no value): the same conversion
// without scanf's set-up on every call.
int QORUnicodeString::ConvertToNum(double* value, const char* format) const {
  if (!value || !SameFormat(format, "%le")) return 0;
  const char* text = _utf8.c_str();
  double parsed = 0.0;
  int converted;
  const locale_t numeric = NumericLocale();
  if (numeric && IsPlainDecimal(text)) {
    *value = PlainDecimal(text, numeric);
    return 1;
  }
  if (numeric) {
    const locale_t previous = uselocale(numeric);
    converted = std::sscanf(text, "%le", &parsed);
    uselocale(previous);
  } else {
    converted = std::sscanf(text, "%le", &parsed);
  }
  if (converted != 1) return 0;
  *value = parsed;
  return 1;
}

// Compared as it is read, without building a string: names and tags are
// compared with literals on every step of the import's walks. Bytes first;
// a literal is decoded (its invalid parts read as U+FFFD) only from where
// its bytes stop matching.
bool QORUnicodeString::operator==(const char* utf8) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8 ? utf8 : "");
  const unsigned char* own = BytesOf(_utf8);
  const size_t count = _utf8.size();
  size_t at = 0;
  while (at < count && bytes[at] != 0 && bytes[at] == own[at]) ++at;
  if (bytes[at] == 0) return at == count;
  // The literal spells all of this string's characters and more.
  if (at == count) return false;
  // Two different ASCII bytes after the same whole characters (an ASCII
  // byte of valid UTF-8 starts a character): two different characters. The
  // common way a comparison with a name fails, told without measuring the
  // rest of the literal.
  if (bytes[at] < 0x80 && own[at] < 0x80) return false;
  // Back to the start of the character the bytes differ in: up to there
  // both spell the same whole characters.
  while (at > 0 && IsContinuation(own[at])) --at;
  size_t i = at;
  size_t j = at;
  const size_t size = at + std::strlen(reinterpret_cast<const char*>(bytes + at));
  while (i < size) {
    if (j == count || DecodeValid(own, j) != DecodeNext(bytes, size, i)) return false;
  }
  return j == count;
}

QORUnicodeString& QORUnicodeString::Append(const QORUnicodeString& other) {
  _utf8 += other._utf8;
  _length += other._length;
  return *this;
}

QORUnicodeString& QORUnicodeString::Append(const char* utf8) {
  AppendBytes(ViewOf(utf8, utf8 ? std::strlen(utf8) : 0));
  return *this;
}

QORUnicodeString QORUnicodeString::operator+(const QORUnicodeString& other) const {
  QORUnicodeString result(*this);
  result.Append(other);
  return result;
}

char32_t QORUnicodeString::GetChar(int pos) const {
  if (pos < 0 || static_cast<size_t>(pos) >= _length) return 0;
  if (IsAscii()) return static_cast<unsigned char>(_utf8[static_cast<size_t>(pos)]);
  size_t byte = ByteOffset(static_cast<size_t>(pos));
  return DecodeValid(BytesOf(_utf8), byte);
}

QORString QORUnicodeString::ConvertToChar() const { return QORString(_utf8); }

size_t QORUnicodeString::Hash() const {
  constexpr uint64_t kPrime = 1099511628211ull;
  // An ASCII character's three high bytes are zero: each of them only
  // multiplies, so the four steps are one multiplication by the prime's
  // fourth power (arithmetic modulo 2^64).
  constexpr uint64_t kPrimeToTheFourth = kPrime * kPrime * kPrime * kPrime;
  uint64_t hash = 14695981039346656037ull;
  const unsigned char* bytes = BytesOf(_utf8);
  const size_t size = _utf8.size();
  size_t i = 0;
  while (i < size) {
    if (bytes[i] < 0x80) {
      hash = (hash ^ bytes[i]) * kPrimeToTheFourth;
      ++i;
      continue;
    }
    const char32_t c = DecodeValid(bytes, i);
    for (int shift = 0; shift < 32; shift += 8) {
      hash ^= (static_cast<uint32_t>(c) >> shift) & 0xFFu;
      hash *= kPrime;
    }
  }
  return static_cast<size_t>(hash);
}
