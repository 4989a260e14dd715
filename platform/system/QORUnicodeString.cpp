// The platform's Unicode string: code points in memory, UTF-8 at the edges.
#include "QORUnicodeString.h"

#include <locale.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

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

std::u32string Decode(const char* text, size_t size) {
  std::u32string out;
  if (!text || size == 0) return out;
  out.reserve(size);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  size_t i = 0;
  while (i < size) out.push_back(DecodeNext(bytes, size, i));
  return out;
}

void EncodeOne(char32_t c, std::string& out) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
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

// Numbers in archives and settings always use a '.' decimal point, whatever
// locale the host process has chosen.
locale_t NumericLocale() {
  static const locale_t locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

bool SameFormat(const char* format, const char* expected) {
  return format && std::strcmp(format, expected) == 0;
}

}  // namespace

QORUnicodeString::QORUnicodeString(const char* utf8) : _chars(Decode(utf8, utf8 ? std::strlen(utf8) : 0)) {}

QORUnicodeString::QORUnicodeString(const char* utf8, int lengthInBytes)
    : _chars(Decode(utf8, lengthInBytes > 0 ? static_cast<size_t>(lengthInBytes) : 0)) {}

QORUnicodeString::QORUnicodeString(const std::string& utf8) : _chars(Decode(utf8.data(), utf8.size())) {}

QORUnicodeString::QORUnicodeString(const QORString& text) : QORUnicodeString(text.str()) {}

QORUnicodeString QORUnicodeString::SubString(int start, int count) const {
  QORUnicodeString result;
  if (start < 0) start = 0;
  const size_t size = _chars.size();
  if (count <= 0 || static_cast<size_t>(start) >= size) return result;
  result._chars = _chars.substr(static_cast<size_t>(start), static_cast<size_t>(count));
  return result;
}

QORUnicodeString& QORUnicodeString::Remove(int pos, int count) {
  if (pos < 0 || count <= 0 || static_cast<size_t>(pos) >= _chars.size()) return *this;
  _chars.erase(static_cast<size_t>(pos), static_cast<size_t>(count));
  return *this;
}

int QORUnicodeString::SearchSubString(const QORUnicodeString& sub, int start, SearchMode mode) const {
  if (sub._chars.empty() || sub._chars.size() > _chars.size()) return -1;
  size_t found;
  if (mode == Backward) {
    found = _chars.rfind(sub._chars);
  } else {
    if (start < 0) start = 0;
    if (static_cast<size_t>(start) >= _chars.size()) return -1;
    found = _chars.find(sub._chars, static_cast<size_t>(start));
  }
  return found == std::u32string::npos ? -1 : static_cast<int>(found);
}

// The conversions follow glibc's scanf: the integer is read as strtol /
// strtoul do (saturating at the 64-bit range) and its low 32 bits are kept.
int QORUnicodeString::ConvertToNum(int* value, const char* format) const {
  if (!value || !SameFormat(format, "%d")) return 0;
  const std::string text = ToUTF8();
  char* end = nullptr;
  errno = 0;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  if (end == text.c_str()) return 0;
  *value = static_cast<int>(static_cast<uint32_t>(static_cast<unsigned long long>(parsed)));
  return 1;
}

int QORUnicodeString::ConvertToNum(unsigned int* value, const char* format) const {
  if (!value || !SameFormat(format, "%u")) return 0;
  const std::string text = ToUTF8();
  char* end = nullptr;
  errno = 0;
  const unsigned long long parsed = std::strtoull(text.c_str(), &end, 10);
  if (end == text.c_str()) return 0;
  *value = static_cast<unsigned int>(static_cast<uint32_t>(parsed));
  return 1;
}

// The C library's own scanf reads the double, because strtod accepts more
// than scanf does (a lone "0x" is 0 to strtod, no number to scanf). It runs
// in the "C" numeric locale for this thread only.
int QORUnicodeString::ConvertToNum(double* value, const char* format) const {
  if (!value || !SameFormat(format, "%le")) return 0;
  const std::string text = ToUTF8();
  double parsed = 0.0;
  int converted;
  const locale_t numeric = NumericLocale();
  if (numeric) {
    const locale_t previous = uselocale(numeric);
    converted = std::sscanf(text.c_str(), "%le", &parsed);
    uselocale(previous);
  } else {
    converted = std::sscanf(text.c_str(), "%le", &parsed);
  }
  if (converted != 1) return 0;
  *value = parsed;
  return 1;
}

// Compared as it is decoded, without building a string: names and tags are
// compared with literals on every step of the import's walks.
bool QORUnicodeString::operator==(const char* utf8) const {
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8 ? utf8 : "");
  const size_t count = _chars.size();
  size_t at = 0;
  // ASCII, the common case, one byte a character.
  while (at < count && bytes[at] != 0 && bytes[at] < 0x80) {
    if (_chars[at] != bytes[at]) return false;
    ++at;
  }
  if (bytes[at] == 0) return at == count;
  const size_t size = at + std::strlen(reinterpret_cast<const char*>(bytes + at));
  size_t i = at;
  while (i < size) {
    if (at == count || _chars[at] != DecodeNext(bytes, size, i)) return false;
    ++at;
  }
  return at == count;
}

QORUnicodeString& QORUnicodeString::Append(const QORUnicodeString& other) {
  _chars += other._chars;
  return *this;
}

QORUnicodeString& QORUnicodeString::Append(const char* utf8) {
  _chars += Decode(utf8, utf8 ? std::strlen(utf8) : 0);
  return *this;
}

QORUnicodeString QORUnicodeString::operator+(const QORUnicodeString& other) const {
  QORUnicodeString result(*this);
  result.Append(other);
  return result;
}

char32_t QORUnicodeString::GetChar(int pos) const {
  if (pos < 0 || static_cast<size_t>(pos) >= _chars.size()) return 0;
  return _chars[static_cast<size_t>(pos)];
}

QORString QORUnicodeString::ConvertToChar() const { return QORString(ToUTF8()); }

std::string QORUnicodeString::ToUTF8() const {
  std::string out;
  out.reserve(_chars.size());
  for (char32_t c : _chars) EncodeOne(c, out);
  return out;
}

// FNV-1a over the code points.
size_t QORUnicodeString::Hash() const {
  uint64_t hash = 14695981039346656037ull;
  for (char32_t c : _chars) {
    for (int shift = 0; shift < 32; shift += 8) {
      hash ^= (static_cast<uint32_t>(c) >> shift) & 0xFFu;
      hash *= 1099511628211ull;
    }
  }
  return static_cast<size_t>(hash);
}
