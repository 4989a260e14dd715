// The import manager of a Zeph archive: hands out its entries, their XML
// element trees, their bytes and the images they hold. Reference-counted
// (AddRef / Release); a manager starts with one reference.
#pragma once

#include <cstddef>

#include "QORBaseUnknown.h"
#include "QORUnicodeString.h"

class QORLightXmlElementItf;

class QOR_PLATFORM_API QORIZephImportManager : public QORBaseUnknown {
public:
  // The root element of the XML entry of exactly that name. The entry is
  // parsed on its first request; the tree handed out is held (it and every
  // element of it stay valid) until the host lets it go with LetGoSince or
  // ReleaseEntryRootElement, and stays to the manager's end when no host
  // ever does. A missing entry, one that is not well-formed XML, or one
  // whose tree would pass the XML tree budgets (docs/platform.md) gives a
  // negative result and a null root.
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

  // Lets the kept tree of that entry go (its elements are then gone too) and
  // forgets that it did not parse; the next GetEntryRootElement parses it
  // again. S_FALSE when nothing was kept, E_FAIL for no such entry. Hosts
  // call it for entries they have walked, so that the trees of a large
  // archive need not all be held at once. Declared last, so that hosts
  // built before it keep their table slots.
  virtual HRESULT ReleaseEntryRootElement(const QORUnicodeString& name) {
    (void)name;
    return E_FAIL;
  }

  // Trees handed out, in the order they were first held: a host takes a
  // mark before it hands control to someone who asks for trees (the
  // library, for one element) and, once that call has returned, lets go of
  // every tree held since the mark. A tree let go is kept while the
  // archive's XML tree budget has room, and parsed again when asked for
  // after it was evicted; a remembered failure is never evicted. A tree
  // held before the mark stays held.
  virtual size_t GetHoldMark() const { return 0; }
  virtual void LetGoSince(size_t mark) { (void)mark; }

  static constexpr int MaxEntrySize = 256 * 1024 * 1024;
};
