// An element of a parsed XML entry of the archive being imported. Elements
// belong to the import manager; callers never add or release references.
// Returned strings belong to the element.
#pragma once

#include <cstdint>

#include "QORPlatformExport.h"
#include "QORUnicodeString.h"

// An opaque mark of the next child to read; 0 when no child is left.
typedef uintptr_t QORChildPosition;

class QOR_PLATFORM_API QORLightXmlElementItf {
public:
  virtual ~QORLightXmlElementItf();

  // The position of the first child element, 0 when there is none.
  virtual QORChildPosition GetFirstChildPosition() const = 0;
  // The child at position, or null for a position that marks no child. The
  // position moves to the next child, and to 0 after the last one (also on
  // a call that yields null).
  virtual QORLightXmlElementItf* GetNextChild(QORChildPosition& position) const = 0;
  virtual const QORUnicodeString& GetTagName() const = 0;
  // The attribute's value; an empty string when there is no such attribute.
  virtual const QORUnicodeString& GetAttributeValue(const QORUnicodeString& name) const = 0;
  // The element's own text: its text and CDATA children joined, untrimmed.
  virtual const QORUnicodeString& GetTextValue() const = 0;
  // A number naming the parsed document the element belongs to, never given
  // to another document in this process, so that what a caller learnt about
  // a tree (an index of its elements) can be kept while the document lives
  // and is never taken for another one's. 0 when the element cannot tell:
  // nothing may then be kept about its tree.
  virtual unsigned long long GetDocumentSerial() const;
};
