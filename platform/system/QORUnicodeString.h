// The platform's Unicode string. Positions are 0-based and lengths count
// characters (code points). No operation fails or reaches outside the
// string: positions and counts out of range are clamped, and a negative
// count selects nothing.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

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
  // Takes the text's buffer over when it is valid UTF-8.
  QORUnicodeString(std::string&& utf8);
  explicit QORUnicodeString(const QORString& text);

  int GetLengthInChar() const { return static_cast<int>(_length); }
  bool IsEmpty() const { return _length == 0; }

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

  // Valid UTF-8 spells each code point sequence one way only, so equal
  // bytes are equal characters.
  bool operator==(const QORUnicodeString& other) const { return _utf8 == other._utf8; }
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
  std::string ToUTF8() const { return _utf8; }
  // The text as it is held, always valid UTF-8, without a copy; valid until
  // the string next changes.
  const std::string& GetUTF8() const { return _utf8; }

  // FNV-1a over the code points, four bytes each from the lowest.
  size_t Hash() const;

private:
  bool IsAscii() const { return _length == _utf8.size(); }
  // Byte offset of the character at pos (0 <= pos <= length), counted from
  // the character at position from, which starts at byte offset fromByte.
  size_t ByteOffset(size_t pos, size_t from = 0, size_t fromByte = 0) const;
  // Character position of the character at byte offset byte.
  size_t CharPosition(size_t byte) const;
  // Appends text, each maximal invalid subpart becoming U+FFFD.
  void AppendBytes(std::string_view text);

  // Valid UTF-8 always: invalid input is replaced as it comes in. Most ids,
  // names and numbers fit the string's own buffer and take no allocation.
  std::string _utf8;
  // In characters; equal to the byte count exactly when all is ASCII, which
  // keeps positions one byte a character for such strings.
  size_t _length = 0;
};

// Lets strings key the standard library's hashed containers.
template <>
struct std::hash<QORUnicodeString> {
  size_t operator()(const QORUnicodeString& text) const noexcept { return text.Hash(); }
};
