#include "ZephmatImport.h"

#include <map>
#include <string_view>
#include <utility>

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

bool Is(Element& element, const char* tag) { return element.GetTagName() == tag; }

bool IsMaterialBearing(const std::vector<Element*>& children) {
  for (Element* child : children)
    if (Is(*child, "MaterialId") || Is(*child, "QORMatConnection")) return true;
  return false;
}

// Each child's XPath-like step: its tag, with its place among the children
// of the same tag where that tag repeats. Most elements have a few
// children, compared pairwise; many are counted by tag.
void ChildSteps(const std::vector<Element*>& children, std::vector<std::string>& tags,
                std::vector<std::string>& steps) {
  const size_t count = children.size();
  tags.resize(count);
  steps.resize(count);
  for (size_t i = 0; i < count; ++i) tags[i] = children[i]->GetTagName().ToUTF8();
  auto step = [&](size_t i, int index, int total) {
    steps[i] = total > 1 ? tags[i] + "[" + std::to_string(index) + "]" : tags[i];
  };
  if (count <= 16) {
    for (size_t i = 0; i < count; ++i) {
      int index = 0, total = 0;
      for (size_t j = 0; j < count; ++j) {
        if (tags[j] != tags[i]) continue;
        ++total;
        if (j <= i) ++index;
      }
      step(i, index, total);
    }
    return;
  }
  std::map<std::string_view, int> total, seen;
  for (size_t i = 0; i < count; ++i) ++total[tags[i]];
  for (size_t i = 0; i < count; ++i) step(i, ++seen[tags[i]], total[tags[i]]);
}

// The connections the reader dropped, as its diagnostics name them by
// their position among the element's connections; the step carries an
// index only where the tag repeats, as in the element paths.
void NoteDroppedConnections(const ZephmatElementResult& element, const std::vector<Element*>& children,
                            ZephmatImportResult& result) {
  int connections = 0;
  for (Element* child : children) connections += Is(*child, "QORMatConnection") ? 1 : 0;
  for (const QORDiagnostic& reason : element.reasons) {
    if (reason.rule != "connection-dropped") continue;
    const std::string step = connections > 1 ? "[" + reason.Detail("connection") + "]" : "";
    result.dropped.push_back({element.entry, element.path + "/QORMatConnection" + step,
                              reason.Detail("reference_ids"), reason.Detail("occurrence_ids")});
  }
}

struct Pending {
  Element* element;
  std::string path;
};

// Document order without recursion: children are pushed in reverse, each
// with its XPath-like step (an index only where a tag repeats). True when
// the entry held a material-bearing element.
bool ImportEntry(const std::string& entry, Element& root, QORIXMLMeshMaterialStreaming& streaming,
                 ZephmatImportResult& result) {
  bool bearing = false;
  std::vector<Pending> stack{{&root, "/" + root.GetTagName().ToUTF8()}};
  std::vector<Element*> children;
  std::vector<std::string> tags, steps;
  while (!stack.empty()) {
    Pending current = std::move(stack.back());
    stack.pop_back();

    Children(*current.element, children);
    if (IsMaterialBearing(children)) {
      bearing = true;
      ZephmatElementResult element{entry, current.path, current.element->GetTagName().ToUTF8(), S_OK, nullptr, {}};
      QORDiagnostics::Take();  // what came before is not this element's
      element.result = streaming.UnStreamMaterial(*current.element, element.material);
      element.reasons = QORDiagnostics::Take();
      NoteDroppedConnections(element, children, result);
      result.elements.push_back(std::move(element));
    }

    ChildSteps(children, tags, steps);
    for (size_t i = children.size(); i-- > 0;) stack.push_back({children[i], current.path + "/" + steps[i]});
  }
  return bearing;
}

}  // namespace

void ImportArchive(QORIZephImportManager& manager, QORIXMLMeshMaterialStreaming& streaming,
                   ZephmatImportResult& result) {
  QORDiagnostics::SetEnabled(true);
  const int count = manager.GetEntryCount();
  result.entries = count;

  // Every entry is read first, so that a damaged one is named whoever asks
  // for it first.
  std::vector<bool> isXml(static_cast<size_t>(count), false);
  for (int i = 0; i < count; ++i) {
    const QORUnicodeString name = manager.GetEntryName(i);
    QORDiagnostics::Take();
    QORLightXmlElementItf* root = nullptr;
    if (manager.GetEntryRootElement(name, root) >= 0 && root) {
      isXml[static_cast<size_t>(i)] = true;
      continue;
    }
    // Every entry is read whole (and checked against its CRC) here; an entry
    // that reads but is no XML at all (an image, a shader) is no damage.
    for (const QORDiagnostic& reason : QORDiagnostics::Take())
      if (reason.severity == QORDiagnostic::Error)
        result.damagedEntries.push_back({name.ToUTF8(), reason.rule, reason.message, reason.cause});
  }
  // The tree is asked for again: the manager answers from what it keeps,
  // and a tree is only ever used while it is the manager's answer.
  for (int i = 0; i < count; ++i) {
    if (!isXml[static_cast<size_t>(i)]) continue;
    const QORUnicodeString name = manager.GetEntryName(i);
    QORLightXmlElementItf* root = nullptr;
    if (manager.GetEntryRootElement(name, root) < 0 || !root) continue;
    ++result.xmlEntries;
    // Walked: a tree that bore materials can go, so that the archive's XML
    // tree budget is not spent on trees done with. One that bore none is
    // what the plug-in reads when an id names a material (the material's
    // own entry, the reference and image lists): letting it go would only
    // make the plug-in read and parse it again, and keep it to the end.
    if (ImportEntry(name.ToUTF8(), *root, streaming, result)) manager.ReleaseEntryRootElement(name);
  }
  QORDiagnostics::Take();
}

std::string ReasonText(const std::vector<QORDiagnostic>& reasons) {
  std::string text;
  for (const QORDiagnostic& reason : reasons) {
    if (!text.empty()) text += "; ";
    text += reason.message;
    if (!reason.cause.empty()) text += " (" + reason.cause + ")";
  }
  return text;
}
