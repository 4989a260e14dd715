// What reading and parsing one entry gave, before the import manager keeps
// it: made by the manager itself or, ahead of its requests, by a reader on a
// second thread. Internal to the archive importer.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "QORLightXmlDocument.h"
#include "QORResult.h"
#include "QORUnicodeString.h"

class QORZephEntrySource;

struct QORZephEntryTree {
  bool read = false;           // the entry's bytes arrived whole
  HRESULT parsed = E_FAIL;     // the parse's result, once read
  std::unique_ptr<QORLightXmlDocument> document;
  std::string why;             // why it did not parse, when asked for
  bool looksLikeXml = false;   // meant as XML, when asked for
  // The bounds it was made under.
  size_t limit = 0;
  size_t budget = 0;
};

// Reads entry index from source (no more than limit bytes) and parses it
// within budget. When wantWhy, a failed parse tells why, and whether the
// entry was meant as XML (by its name or its first character).
QORZephEntryTree QORReadEntryTree(QORZephEntrySource& source, int index, const QORUnicodeString& name, size_t limit,
                                  size_t budget, bool wantWhy);
