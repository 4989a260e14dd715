// Process-wide tables of the importer.
#pragma once

#include "QORHashDico.h"

class QOR_PLATFORM_API QORZephImportUtilities {
public:
  // Occurrence multiplicities keyed by occurrence ids; the items point at
  // 32-bit integers that the importer owns.
  static QORHashDico _OccurenceHashDico;

  // Sets (replacing) the multiplicity of an occurrence.
  static void SetOccurrence(const QORUnicodeString& occurrenceIds, int multiplicity);
  // Removes every multiplicity and frees their values.
  static void ClearOccurrences();
};
