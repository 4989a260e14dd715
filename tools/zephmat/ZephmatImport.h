// The import itself, as the platform's archive importer would run it: every
// element of every XML entry that has a "MaterialId" or "QORMatConnection"
// child is handed to the component, entries in archive order and elements
// in document order.
#pragma once

#include <string>
#include <vector>

#include "QORResult.h"

class QORGraphicMaterial;
class QORIZephImportManager;
class QORIXMLMeshMaterialStreaming;

struct ZephmatElementResult {
  std::string entry;
  std::string path;  // XPath-like position, e.g. /Representation/Face[3]/MaterialApplication
  std::string tag;
  HRESULT result = S_OK;
  QORGraphicMaterial* material = nullptr;
};

// A connection whose occurrence has no multiplicity: its material is dropped.
struct ZephmatDroppedConnection {
  std::string entry;
  std::string path;  // of the connection element
  std::string referenceIds;
  std::string occurrenceIds;
};

struct ZephmatImportResult {
  std::vector<ZephmatElementResult> elements;
  std::vector<ZephmatDroppedConnection> dropped;
  int xmlEntries = 0;
};

void ImportArchive(QORIZephImportManager& manager, QORIXMLMeshMaterialStreaming& streaming,
                   ZephmatImportResult& result);
