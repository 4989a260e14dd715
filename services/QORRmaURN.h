// The two ways the import services take a URN apart, such as
// urn:a:file.zeph#12: its reference part (the text after the last "#") and
// its entry name (the text after the last ":"). A text without the mark is
// taken whole. Each works on its own copy, so the caller's text is never
// changed.
#pragma once

#include <utility>

#include "QORUnicodeString.h"

namespace QORRmaURNDetail {
inline QORUnicodeString AfterLast(QORUnicodeString text, const char* mark) {
  const int position = text.SearchSubString(QORUnicodeString(mark), 0, QORUnicodeString::Backward);
  if (position >= 0) text.Remove(0, position + 1);
  return text;
}
}  // namespace QORRmaURNDetail

// The reference part: the material's reference key, or the id of an image
// or shader file listed in "QORRepImage.zeph".
inline QORUnicodeString UrnReferencePart(QORUnicodeString urn) {
  return QORRmaURNDetail::AfterLast(std::move(urn), "#");
}

// The entry name: the archive entry that an "associatedFile" reference
// names.
inline QORUnicodeString UrnEntryName(QORUnicodeString urn) {
  return QORRmaURNDetail::AfterLast(std::move(urn), ":");
}
