// The platform's 8-bit string (UTF-8 by convention). Paths and shader file
// names reach the visualization library in this form.
#pragma once

#include <string>

#include "QORPlatformExport.h"

class QOR_PLATFORM_API QORString {
public:
  QORString() = default;
  QORString(const char* text);  // null gives an empty string
  QORString(const char* text, int length);
  QORString(const std::string& text) : _text(text) {}

  // The characters as a NUL-terminated C string; never null.
  const char* CastToCharPtr() const { return _text.c_str(); }
  const char* c_str() const { return _text.c_str(); }
  operator const char*() const { return _text.c_str(); }

  int GetLengthInByte() const { return static_cast<int>(_text.size()); }
  bool IsEmpty() const { return _text.empty(); }

  QORString& Append(const QORString& other);
  QORString operator+(const QORString& other) const;

  bool operator==(const QORString& other) const { return _text == other._text; }
  bool operator==(const char* other) const;
  bool operator!=(const QORString& other) const { return !(*this == other); }

  const std::string& str() const { return _text; }

private:
  std::string _text;
};
