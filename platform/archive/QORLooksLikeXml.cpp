// Telling XML entries by their names and first bytes.
#include "detail/QORLooksLikeXml.h"

#include <cctype>

// The suffix must be in lower case, since only the name's characters are folded.
bool QOREndsWithAnyCase(const std::string& name, const char* suffix) {
  const size_t length = std::char_traits<char>::length(suffix);
  if (name.size() < length) return false;
  for (size_t i = 0; i < length; ++i)
    if (std::tolower(static_cast<unsigned char>(name[name.size() - length + i])) != suffix[i]) return false;
  return true;
}

// With size 0 no byte is read, so bytes may be null and the name decides.
bool QORLooksLikeXml(const std::string& name, const unsigned char* bytes, size_t size) {
  if (QOREndsWithAnyCase(name, ".xml") || QOREndsWithAnyCase(name, ".zeph")) return true;
  size_t i = 0;
  // A UTF-8 byte order mark is stepped over: EF BB BF 20 3C finds '<' at index 4.
  if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) i = 3;
  while (i < size && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
  return i < size && bytes[i] == '<';
}
