// The platform's 8-bit string.
#include "QORString.h"

#include <cstring>

QORString::QORString(const char* text) : _text(text ? text : "") {}

// Copies exactly length bytes, NULs included, so text must hold that many; a zero or negative
// length gives an empty string.
QORString::QORString(const char* text, int length)
    : _text(text && length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string()) {}

QORString& QORString::Append(const QORString& other) {
  _text += other._text;
  return *this;
}

QORString QORString::operator+(const QORString& other) const {
  QORString result(*this);
  result.Append(other);
  return result;
}

// Null equals an empty string, just as the constructor turns null into one.
bool QORString::operator==(const char* other) const { return _text == (other ? other : ""); }
