// The import itself, as the platform's archive importer would run it: every
// element of every XML entry that has a "MaterialId" or "QORMatConnection"
// child is handed to the component, entries in archive order and elements
// in document order.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "QORDiagnostics.h"
#include "QORResult.h"
#include "ZephmatTextStore.h"

class QORGraphicMaterial;
class QORIZephImportManager;
class QORIXMLMeshMaterialStreaming;

// The texts are views into the import result's store (one copy of each
// entry name and tag for all its elements), valid while the result lives.
struct ZephmatElementResult {
  std::string_view entry;
  std::string_view path;  // XPath-like position, e.g. /Representation/Face[3]/MaterialApplication
  std::string_view tag;
  HRESULT result = S_OK;
  QORGraphicMaterial* material = nullptr;
  // What the library said while importing the element: why it failed, or
  // notes on a success.
  std::vector<QORDiagnostic> reasons;
};

// A connection whose occurrence has no multiplicity: its material is
// dropped. Taken from the reader's own diagnostics.
struct ZephmatDroppedConnection {
  std::string entry;
  std::string path;  // of the connection element
  std::string referenceIds;
  std::string occurrenceIds;
};

// An entry that could not be read (damaged) or, meant as XML, not parsed.
struct ZephmatEntryProblem {
  std::string entry;
  std::string rule;
  std::string message;
  std::string cause;
};

struct ZephmatImportResult {
  // What the elements' texts refer to.
  ZephmatTextStore texts;
  // A deque: it grows without moving the elements it holds.
  std::deque<ZephmatElementResult> elements;
  std::vector<ZephmatDroppedConnection> dropped;
  std::vector<ZephmatEntryProblem> damagedEntries;
  int entries = 0;
  int xmlEntries = 0;
};

// Reads every entry in archive order, noting those that cannot be read or
// parsed, and imports each XML entry's elements as it comes. Turns the
// platform's diagnostics on for good.
void ImportArchive(QORIZephImportManager& manager, QORIXMLMeshMaterialStreaming& streaming,
                   ZephmatImportResult& result);

// The reasons as one line of text ("; " between them), causes in brackets.
std::string ReasonText(const std::vector<QORDiagnostic>& reasons);

// The lines the table and `show` write alike: one reason (its message, its
// cause in brackets when there is one), a damaged entry and a dropped
// connection.
std::string ReasonLine(const std::string& message, const std::string& cause);
std::string DamagedEntryText(const std::string& entry, const std::string& message, const std::string& cause);
std::string DroppedConnectionText(const std::string& entry, const std::string& path,
                                  const std::string& occurrenceIds);
