// The importer's occurrence table. The multiplicities live in a map of our
// own (its values keep their addresses for as long as their keys stay), and
// the dictionary points at them.
#include "QORZephImportUtilities.h"

#include <unordered_map>

QORHashDico QORZephImportUtilities::_OccurenceHashDico;

namespace {

struct KeyHash {
  size_t operator()(const QORUnicodeString& key) const { return key.Hash(); }
};

// Defined after the dictionary, so destroyed before it: at exit nobody reads
// the dictionary any more.
std::unordered_map<QORUnicodeString, int32_t, KeyHash> g_multiplicities;

}  // namespace

void QORZephImportUtilities::SetOccurrence(const QORUnicodeString& occurrenceIds, int multiplicity) {
  int32_t& value = g_multiplicities[occurrenceIds];
  value = multiplicity;
  _OccurenceHashDico.Insert(occurrenceIds, &value);
}

void QORZephImportUtilities::ClearOccurrences() {
  _OccurenceHashDico.RemoveAll();
  g_multiplicities.clear();
}
