#include "ZephmatImport.h"

#include <map>
#include <string_view>
#include <utility>

#include "QORDiagnosticRules.h"
#include "QORIXMLMeshMaterialStreaming.h"
#include "QORIZephImportManager.h"
#include "QORLightXmlElementItf.h"

namespace {

using Element = const QORLightXmlElementItf;

std::vector<Element*>& Children(Element& element, std::vector<Element*>& children) {
  children.clear();
  QORChildPosition position = element.GetFirstChildPosition();
  while (position) {
    if (Element* child = element.GetNextChild(position)) children.push_back(child);
  }
  return children;
}

// Tags compared as bytes: the names asked for are ASCII.
bool Is(Element& element, std::string_view tag) { return element.GetTagName().GetUTF8() == tag; }

bool IsMaterialBearing(const std::vector<Element*>& children) {
  for (Element* child : children)
    if (Is(*child, "MaterialId") || Is(*child, "QORMatConnection")) return true;
  return false;
}

// A tag among an element's children: its name and how many children bear
// it, in all and so far.
struct ChildTag {
  const QORUnicodeString* name;
  int total;
  int seen;
};

// Where each child stands among its siblings: its place among those of its
// tag (from 1), or 0 when no sibling shares its tag. The children's
// distinct tags are listed as they come, each found first by the address
// of its name (a document holds each name once), then by its text; past
// 16 distinct tags they are counted in a map instead.
void ChildIndexes(const std::vector<Element*>& children, std::vector<ChildTag>& tags, std::vector<size_t>& tagOf,
                  std::vector<int>& indexes) {
  constexpr size_t kListedTags = 16;
  const size_t count = children.size();
  indexes.assign(count, 0);
  tags.clear();
  tagOf.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const QORUnicodeString& name = children[i]->GetTagName();
    size_t t = 0;
    while (t < tags.size() && tags[t].name != &name && *tags[t].name != name) ++t;
    if (t == tags.size()) {
      if (tags.size() == kListedTags) {
        std::map<std::string_view, int> total, seen;
        for (Element* child : children) ++total[child->GetTagName().GetUTF8()];
        for (size_t j = 0; j < count; ++j) {
          const std::string_view tag = children[j]->GetTagName().GetUTF8();
          const int index = ++seen[tag];
          indexes[j] = total[tag] > 1 ? index : 0;
        }
        return;
      }
      tags.push_back({&name, 0, 0});
    }
    ++tags[t].total;
    tagOf[i] = t;
  }
  for (size_t i = 0; i < count; ++i) {
    ChildTag& tag = tags[tagOf[i]];
    ++tag.seen;
    indexes[i] = tag.total > 1 ? tag.seen : 0;
  }
}

// The connections the reader dropped, as its diagnostics name them by
// their position among the element's connections; the step carries an
// index only where the tag repeats, as in the element paths.
void NoteDroppedConnections(const ZephmatElementResult& element, const std::vector<Element*>& children,
                            ZephmatImportResult& result) {
  int connections = 0;
  for (Element* child : children) connections += Is(*child, "QORMatConnection") ? 1 : 0;
  for (const QORDiagnostic& reason : element.reasons) {
    if (reason.rule != QORDiagnosticRules::ConnectionDropped) continue;
    const std::string step = connections > 1 ? "[" + reason.Detail(QORDiagnosticDetails::Connection) + "]" : "";
    result.dropped.push_back({std::string(element.entry), std::string(element.path) + "/QORMatConnection" + step,
                              reason.Detail(QORDiagnosticDetails::ReferenceIds),
                              reason.Detail(QORDiagnosticDetails::OccurrenceIds)});
  }
}

// An element still to visit, with what its path needs: its parent's path
// is the first parentLength bytes of the walk's path text when it is
// visited (every element visited in between is a descendant of that
// parent, and only writes beyond it).
struct Pending {
  Element* element;
  size_t parentLength;
  int index;  // see ChildIndexes
};

// Document order without recursion: children are pushed in reverse, each
// path made from its parent's when the element is visited (an index only
// where a tag repeats). True when the entry held a material-bearing
// element.
bool ImportEntry(std::string_view entry, Element& root, QORIZephImportManager& manager,
                 QORIXMLMeshMaterialStreaming& streaming, ZephmatImportResult& result) {
  bool bearing = false;
  std::string_view keptEntry;
  std::vector<Pending> stack{{&root, 0, 0}};
  std::string path;
  std::vector<Element*> children;
  std::vector<ChildTag> tags;
  std::vector<size_t> tagOf;
  std::vector<int> indexes;
  while (!stack.empty()) {
    const Pending current = stack.back();
    stack.pop_back();
    const std::string& tag = current.element->GetTagName().GetUTF8();
    path.resize(current.parentLength);
    path += '/';
    path += tag;
    if (current.index > 0) {
      path += '[';
      path += std::to_string(current.index);
      path += ']';
    }

    Children(*current.element, children);
    if (IsMaterialBearing(children)) {
      // The entry's name is kept once, for the first element that bears a
      // material; the elements after it share that copy.
      if (!bearing) keptEntry = result.texts.Keep(entry);
      bearing = true;
      ZephmatElementResult element{keptEntry, result.texts.Keep(path), result.texts.KeepShared(tag), S_OK, nullptr, {}};
      QORDiagnostics::Take();  // what came before is not this element's
      // The trees the library asks for are held for its call alone; the
      // manager keeps them afterwards while its budget has room.
      const size_t mark = manager.GetHoldMark();
      element.result = streaming.UnStreamMaterial(*current.element, element.material);
      manager.LetGoSince(mark);
      element.reasons = QORDiagnostics::Take();
      NoteDroppedConnections(element, children, result);
      result.elements.push_back(std::move(element));
    }

    ChildIndexes(children, tags, tagOf, indexes);
    for (size_t i = children.size(); i-- > 0;) stack.push_back({children[i], path.size(), indexes[i]});
  }
  return bearing;
}

}  // namespace

void ImportArchive(QORIZephImportManager& manager, QORIXMLMeshMaterialStreaming& streaming,
                   ZephmatImportResult& result) {
  QORDiagnostics::SetEnabled(true);
  const int count = manager.GetEntryCount();
  result.entries = count;

  // One pass in archive order: each entry is read (and checked against its
  // CRC) and parsed when its turn comes, and walked while the walk holds its
  // tree. An entry that the library asked for first is answered from what
  // the manager kept of it, a failure included, so a damaged entry is
  // named the same whoever asks for it first.
  for (int i = 0; i < count; ++i) {
    const QORUnicodeString name = manager.GetEntryName(i);
    QORDiagnostics::Take();
    const size_t mark = manager.GetHoldMark();
    QORLightXmlElementItf* root = nullptr;
    if (manager.GetEntryRootElement(name, root) < 0 || !root) {
      // An entry that reads but is no XML at all (an image, a shader) is no
      // damage.
      for (const QORDiagnostic& reason : QORDiagnostics::Take())
        if (reason.severity == QORDiagnostic::Error)
          result.damagedEntries.push_back({name.ToUTF8(), reason.rule, reason.message, reason.cause});
      continue;
    }
    ++result.xmlEntries;
    // Walked: a tree that bore materials goes. One that bore none is what
    // the library reads when an id names a material (the material's own
    // entry, the reference and image lists): it is let go to the manager,
    // which keeps it while the archive's budget has room.
    if (ImportEntry(name.GetUTF8(), *root, manager, streaming, result))
      manager.ReleaseEntryRootElement(name);
    else
      manager.LetGoSince(mark);
  }
  QORDiagnostics::Take();
}

std::string ReasonText(const std::vector<QORDiagnostic>& reasons) {
  std::string text;
  for (const QORDiagnostic& reason : reasons) {
    if (!text.empty()) text += "; ";
    text += ReasonLine(reason.message, reason.cause);
  }
  return text;
}

std::string ReasonLine(const std::string& message, const std::string& cause) {
  return cause.empty() ? message : message + " (" + cause + ")";
}

std::string DamagedEntryText(const std::string& entry, const std::string& message, const std::string& cause) {
  return "damaged entry: " + entry + ": " + ReasonLine(message, cause);
}

std::string DroppedConnectionText(const std::string& entry, const std::string& path,
                                  const std::string& occurrenceIds) {
  return "dropped: " + entry + " " + path + " (occurrence ids \"" + occurrenceIds + "\" have no multiplicity)";
}
