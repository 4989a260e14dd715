#include "ZephmatImport.h"

#include <cstdint>
#include <map>
#include <utility>

#include "QORIXMLMeshMaterialStreaming.h"
#include "QORIZephImportManager.h"
#include "QORLightXmlElementItf.h"
#include "QORZephImportUtilities.h"

namespace {

using Element = const QORLightXmlElementItf;

std::vector<Element*> Children(Element& element) {
  std::vector<Element*> children;
  QORChildPosition position = element.GetFirstChildPosition();
  while (position) {
    if (Element* child = element.GetNextChild(position)) children.push_back(child);
  }
  return children;
}

bool Is(Element& element, const char* tag) { return element.GetTagName() == tag; }

bool IsMaterialBearing(Element& element) {
  for (Element* child : Children(element))
    if (Is(*child, "MaterialId") || Is(*child, "QORMatConnection")) return true;
  return false;
}

// The reference and occurrence ids a connection names, read as the reader
// reads them, so that the report can tell which connections were dropped.
std::pair<std::string, std::string> ConnectionIds(Element& connection) {
  std::string referenceIds, occurrenceIds;
  for (Element* relation : Children(connection)) {
    if (!Is(*relation, "PLMRelation")) continue;
    std::string role, ids;
    int idCount = 0;
    for (Element* part : Children(*relation)) {
      if (Is(*part, "C_Role")) role = part->GetTextValue().ToUTF8();
      if (!Is(*part, "Ids")) continue;
      // The reader separates every further "id" by a blank, also after an
      // empty one: the key must be built the same way to be looked up.
      for (Element* id : Children(*part)) {
        if (!Is(*id, "id")) continue;
        if (idCount++ > 0) ids += ' ';
        ids += id->GetTextValue().ToUTF8();
      }
    }
    if (role.empty() || ids.empty()) continue;
    if (role == "QORMaterialToReferenceLink") referenceIds = ids;
    if (role == "QORMaterialDressByLink" || role == "QORMaterialMadeOfLink") occurrenceIds = ids;
  }
  return {referenceIds, occurrenceIds};
}

bool HasMultiplicity(const std::string& occurrenceIds) {
  if (occurrenceIds == "1") return true;
  const void* item = QORZephImportUtilities::_OccurenceHashDico.Locate(QORUnicodeString(occurrenceIds));
  return item && *static_cast<const int32_t*>(item) > 0;
}

void NoteDroppedConnections(const std::string& entry, const std::string& path, Element& element,
                            ZephmatImportResult& result) {
  // Positions count connections only, and appear only where the tag
  // repeats, as in the element paths.
  const std::vector<Element*> children = Children(element);
  int connections = 0;
  for (Element* child : children) connections += Is(*child, "QORMatConnection") ? 1 : 0;
  int position = 0;
  for (Element* child : children) {
    if (!Is(*child, "QORMatConnection")) continue;
    ++position;
    auto [referenceIds, occurrenceIds] = ConnectionIds(*child);
    // An incomplete connection ends the reader's walk: nothing after it is
    // read, so nothing after it can have been dropped.
    if (referenceIds.empty() || occurrenceIds.empty()) return;
    if (HasMultiplicity(occurrenceIds)) continue;
    const std::string step = connections > 1 ? "[" + std::to_string(position) + "]" : "";
    result.dropped.push_back({entry, path + "/QORMatConnection" + step, referenceIds, occurrenceIds});
  }
}

struct Pending {
  Element* element;
  std::string path;
};

// Document order without recursion: children are pushed in reverse, each
// with its XPath-like step (an index only where a tag repeats).
void ImportEntry(const std::string& entry, Element& root, QORIXMLMeshMaterialStreaming& streaming,
                 ZephmatImportResult& result) {
  std::vector<Pending> stack{{&root, "/" + root.GetTagName().ToUTF8()}};
  while (!stack.empty()) {
    Pending current = std::move(stack.back());
    stack.pop_back();

    if (IsMaterialBearing(*current.element)) {
      ZephmatElementResult element{entry, current.path, current.element->GetTagName().ToUTF8(), S_OK, nullptr};
      element.result = streaming.UnStreamMaterial(*current.element, element.material);
      NoteDroppedConnections(entry, current.path, *current.element, result);
      result.elements.push_back(std::move(element));
    }

    const std::vector<Element*> children = Children(*current.element);
    std::map<std::string, int> total, seen;
    for (Element* child : children) ++total[child->GetTagName().ToUTF8()];
    std::vector<Pending> next;
    for (Element* child : children) {
      const std::string tag = child->GetTagName().ToUTF8();
      const int index = ++seen[tag];
      std::string step = total[tag] > 1 ? tag + "[" + std::to_string(index) + "]" : tag;
      next.push_back({child, current.path + "/" + step});
    }
    for (auto it = next.rbegin(); it != next.rend(); ++it) stack.push_back(std::move(*it));
  }
}

}  // namespace

void ImportArchive(QORIZephImportManager& manager, QORIXMLMeshMaterialStreaming& streaming,
                   ZephmatImportResult& result) {
  const int count = manager.GetEntryCount();
  for (int i = 0; i < count; ++i) {
    const QORUnicodeString name = manager.GetEntryName(i);
    QORLightXmlElementItf* root = nullptr;
    if (manager.GetEntryRootElement(name, root) < 0 || !root) continue;  // not an XML entry
    ++result.xmlEntries;
    ImportEntry(name.ToUTF8(), *root, streaming, result);
  }
}
