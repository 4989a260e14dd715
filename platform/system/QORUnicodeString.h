// The platform's Unicode string. Positions are 0-based and lengths count
// characters (code points). No operation fails or reaches outside the
// string: positions and counts out of range are clamped, and a negative
// count selects nothing.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "QORPlatformExport.h"
#include "QORString.h"

class QOR_PLATFORM_API QORUnicodeString {
public:
  enum SearchMode {
    Forward = 0,   // first occurrence at or after the start position
    Backward = 1,  // last occurrence in the whole string; the start is ignored
  };

  QORUnicodeString() = default;
  // From UTF-8 text; invalid sequences become U+FFFD. Null gives empty.
  QORUnicodeString(const char* utf8);
  QORUnicodeString(const char* utf8, int lengthInBytes);
  QORUnicodeString(const std::string& utf8);
  explicit QORUnicodeString(const QORString& text);

  int GetLengthInChar() const { return static_cast<int>(_chars.size()); }
  bool IsEmpty() const { return _chars.empty(); }

  // Up to count characters from start. start < 0 counts as 0; count <= 0 or
  // start past the end gives an empty string.
  QORUnicodeString SubString(int start, int count) const;
  // Removes up to count characters from pos. pos < 0, pos past the end or
  // count <= 0 removes nothing.
  QORUnicodeString& Remove(int pos, int count);
  // Position of sub, or -1 when absent (an empty sub is never found).
  int SearchSubString(const QORUnicodeString& sub, int start = 0, SearchMode mode = Forward) const;

  // scanf-style conversion: "%d" (signed 32-bit), "%u" (unsigned 32-bit),
  // "%le" (double). Leading blanks are skipped and the longest valid prefix
  // converted; values beyond the type wrap to 32 bits as the C library's
  // scanf does ("%u" of "-1" gives 4294967295). When nothing converts, or the
  // format does not fit the target, the target is left unchanged and 0 is
  // returned; 1 when a value was stored.
  int ConvertToNum(int* value, const char* format = "%d") const;
  int ConvertToNum(unsigned int* value, const char* format = "%u") const;
  int ConvertToNum(double* value, const char* format = "%le") const;

  bool operator==(const QORUnicodeString& other) const { return _chars == other._chars; }
  bool operator==(const char* utf8) const;
  bool operator!=(const QORUnicodeString& other) const { return !(*this == other); }
  bool operator!=(const char* utf8) const { return !(*this == utf8); }

  QORUnicodeString& Append(const QORUnicodeString& other);
  QORUnicodeString& Append(const char* utf8);
  QORUnicodeString& operator+=(const QORUnicodeString& other) { return Append(other); }
  QORUnicodeString operator+(const QORUnicodeString& other) const;

  // The character at pos, or 0 outside the string.
  char32_t GetChar(int pos) const;

  // UTF-8 conversions.
  QORString ConvertToChar() const;
  std::string ToUTF8() const;

  size_t Hash() const;

private:
  std::u32string _chars;
};

// Lets strings key the standard library's hashed containers.
template <>
struct std::hash<QORUnicodeString> {
  size_t operator()(const QORUnicodeString& text) const noexcept { return text.Hash(); }
};
