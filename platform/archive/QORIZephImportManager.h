// The import manager of a Zeph archive: hands out its entries, their XML
// element trees, their bytes and the images they hold. Reference-counted
// (AddRef / Release); a manager starts with one reference.
#pragma once

#include "QORBaseUnknown.h"
#include "QORUnicodeString.h"

class QORLightXmlElementItf;

class QOR_PLATFORM_API QORIZephImportManager : public QORBaseUnknown {
public:
  // The root element of the XML entry of exactly that name. The entry is
  // parsed once and its tree kept until the manager goes. A missing entry, or
  // one that is not well-formed XML, gives a negative result and a null root.
  virtual HRESULT GetEntryRootElement(const QORUnicodeString& name, QORLightXmlElementItf*& root) = 0;
  // A copy of the whole entry in one block of size bytes, allocated with
  // operator new, that the caller frees with operator delete. A missing entry, a damaged one (CRC mismatch) or one
  // larger than MaxEntrySize gives a negative result and nothing allocated.
  virtual HRESULT GetEntryBuffer(const QORUnicodeString& name, unsigned char*& buffer, int& size) = 0;

  // The entries in archive order; index from 0 to GetEntryCount() - 1 (an
  // index out of range gives an empty name).
  virtual int GetEntryCount() const = 0;
  virtual QORUnicodeString GetEntryName(int index) const = 0;

  // The entry decoded as an image (a QORTexturePixelImage carrying one
  // reference for the caller, who gives it back with Release), or null when
  // there is no such entry or it is not an image.
  virtual HRESULT GetTextureObject(const QORUnicodeString& name, QORBaseUnknown*& object) = 0;

  static constexpr int MaxEntrySize = 256 * 1024 * 1024;
};
