// Light XML elements: a tree of our own built from pugixml's document, so
// that every name, value and text is a QORUnicodeString ready to hand out
// and pugixml's document can go as soon as the tree is built. pugixml hands
// out UTF-8 whatever the entry's encoding, which the strings keep as it is.
#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "detail/QORLightXmlDocument.h"
#include "detail/QORXmlSharedNames.h"
#include "detail/QORXmlTreeBudget.h"

QORLightXmlElementItf::~QORLightXmlElementItf() = default;

unsigned long long QORLightXmlElementItf::GetDocumentSerial() const { return 0; }

// Positions are the index of the next child plus one, so 0 stays "none".
QORChildPosition QORLightXmlElement::GetFirstChildPosition() const { return _childCount == 0 ? 0 : 1; }

QORLightXmlElementItf* QORLightXmlElement::GetNextChild(QORChildPosition& position) const {
  if (position == 0 || position > _childCount) {
    position = 0;
    return nullptr;
  }
  QORLightXmlElement* child = _children[position - 1];
  position = position < _childCount ? position + 1 : 0;
  return child;
}

const QORUnicodeString& QORLightXmlElement::GetAttributeValue(const QORUnicodeString& name) const {
  static const QORUnicodeString empty;
  // Names are held once per document, so the caller's name is often that
  // very string; otherwise a comparison of lengths and bytes.
  for (const Attribute* attribute = _attributes; attribute != _attributes + _attributeCount; ++attribute)
    if (attribute->first == &name || *attribute->first == name) return attribute->second;
  return empty;
}

namespace {

size_t Length(const char* text) { return text ? std::strlen(text) : 0; }

// A string of pugixml's text of that length, as QORUnicodeString(text)
// makes it.
QORUnicodeString FromPugi(const char* text, size_t length) {
  return length ? QORUnicodeString(text, static_cast<int>(length)) : QORUnicodeString();
}

// What a tree is charged against its budget is a fixed rule rather than the
// build's own sizes, so that which entries fit a budget does not change with
// how strings or elements are laid out. Each figure bounds what it stands
// for: an element with its parent's pointer to it; an attribute's slot; and
// four bytes a byte of text, more than a string takes for it (none within
// its own buffer, the bytes, their end and the allocator's header beyond).
constexpr size_t kElementBytes = 136;
constexpr size_t kAttributeBytes = 64;
constexpr size_t kCharBytes = 4;
static_assert(sizeof(QORLightXmlElement) + sizeof(void*) <= kElementBytes);
static_assert(sizeof(QORLightXmlElement::Attribute) <= kAttributeBytes);

// Charged before the strings are made.
size_t StringBytes(const char* text) { return text ? std::strlen(text) * kCharBytes : 0; }

std::string MiB(size_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MiB"; }

}  // namespace

const QORUnicodeString& QORLightXmlElement::NoName() {
  static const QORUnicodeString empty;
  return empty;
}

const QORUnicodeString* QORLightXmlDocument::Name(const char* text, RecentNames& recentNames) {
  const std::string_view utf8 = text ? text : "";
  // A name's held bytes are its text's whenever the text is valid UTF-8,
  // and can equal no invalid text: a match is the name.
  const QORUnicodeString*& recent = recentNames[RecentSlot(utf8)];
  if (recent && recent->GetUTF8() == utf8) return recent;
  if (const QORUnicodeString* shared = QORXmlSharedNames::Find(utf8)) {
    recent = shared;
    return recent;
  }
  auto known = _names.find(utf8);
  if (known == _names.end())
    known = _names.emplace(std::string(utf8), std::make_unique<QORUnicodeString>(utf8.data())).first;
  recent = known->second.get();
  return recent;
}

size_t QORLightXmlDocument::RecentSlot(std::string_view text) {
  if (text.empty()) return 0;
  const auto first = static_cast<unsigned char>(text.front());
  const auto last = static_cast<unsigned char>(text.back());
  return (text.size() * 31 + first * 7 + last) % kRecentNames;
}

namespace {

pugi::xml_node FirstElementChild(pugi::xml_node node) {
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    if (child.type() == pugi::node_element) return child;
  return {};
}

pugi::xml_node NextElementSibling(pugi::xml_node node) {
  for (pugi::xml_node sibling = node.next_sibling(); sibling; sibling = sibling.next_sibling())
    if (sibling.type() == pugi::node_element) return sibling;
  return {};
}

// The elements of root's tree (root included) and their attributes, in a
// walk without recursion, however deep the document nests.
void CountTree(pugi::xml_node root, size_t& elements, size_t& attributes) {
  elements = 0;
  attributes = 0;
  for (pugi::xml_node node = root; node;) {
    ++elements;
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute())
      ++attributes;
    pugi::xml_node next = FirstElementChild(node);
    while (!next && node != root) {
      next = NextElementSibling(node);
      if (!next) node = node.parent();
    }
    node = next;
  }
}

}  // namespace

HRESULT QORLightXmlDocument::Parse(const unsigned char* bytes, size_t size,
                                   std::unique_ptr<QORLightXmlDocument>& document, std::string* reason,
                                   size_t budget) {
  const HRESULT result = Build(bytes, size, document, reason, budget, nullptr);
  if (document) document->Number();
  return result;
}

HRESULT QORLightXmlDocument::ParseAhead(const unsigned char* bytes, size_t size,
                                        std::unique_ptr<QORLightXmlDocument>& document, size_t budget,
                                        size_t& peak) {
  peak = 0;
  return Build(bytes, size, document, nullptr, budget, &peak);
}

void QORLightXmlDocument::Number() {
  // Counted from 1 on the main thread, where every tree is numbered
  // whichever thread built it, in the order the trees are taken into use;
  // 64 bits do not wrap within a process's life.
  static unsigned long long lastSerial = 0;
  const unsigned long long serial = ++lastSerial;
  for (size_t i = 0; i < _elements.Used(); ++i) _elements.Begin()[i]._serial = serial;
}

HRESULT QORLightXmlDocument::Build(const unsigned char* bytes, size_t size,
                                   std::unique_ptr<QORLightXmlDocument>& document, std::string* reason,
                                   size_t budget, size_t* peak) {
  document.reset();
  if (!bytes && size) return E_INVALIDARG;
  auto fail = [reason](HRESULT result, const std::string& why) {
    if (reason) *reason = why;
    return result;
  };

  // Without parse_doctype the DOCTYPE is skipped whole: no DTD is read, no
  // external entity fetched, and a reference to a declared entity stays as
  // literal text (pugixml only ever expands the predefined and numeric
  // references). A whitespace-only text is kept when it is an element's only
  // child, so leaf texts read back untrimmed.
  const unsigned int options = pugi::parse_default | pugi::parse_ws_pcdata_single;
  // Declared before the document, so that the document's memory goes back
  // while the scope still counts it.
  QORXmlTreeBudget::Scope budgetScope(budget);
  auto overBudget = [&] {
    return fail(QOR_E_OVER_BUDGET, "its element tree needs more than its budget of " + MiB(budget));
  };
  pugi::xml_document xml;
  const pugi::xml_parse_result parsed = xml.load_buffer(bytes ? bytes : reinterpret_cast<const unsigned char*>(""),
                                                        size, options, pugi::encoding_auto);
  if (!parsed && budgetScope.Exceeded()) return overBudget();
  if (!parsed && parsed.status == pugi::status_out_of_memory) return fail(E_OUTOFMEMORY, "out of memory");
  if (!parsed)
    return fail(E_FAIL, reason ? std::string(parsed.description()) + " at offset " + std::to_string(parsed.offset)
                               : std::string());
  // pugixml tolerates several top-level elements; a document has one.
  pugi::xml_node rootNode;
  for (pugi::xml_node node = xml.first_child(); node; node = node.next_sibling()) {
    if (node.type() != pugi::node_element) continue;
    if (rootNode) return fail(E_FAIL, "more than one root element");
    rootNode = node;
  }
  if (!rootNode) return fail(E_FAIL, "no root element");

  std::unique_ptr<QORLightXmlDocument> built(new (std::nothrow) QORLightXmlDocument);
  if (!built) return fail(E_OUTOFMEMORY, "out of memory");

  struct Pending {
    pugi::xml_node node;
    QORLightXmlElement* element;
    int depth;
  };
  try {
    size_t elementCount, attributeCount;
    CountTree(rootNode, elementCount, attributeCount);
    built->_elements.Reserve(elementCount);
    built->_attributes.Reserve(attributeCount);
    built->_children.Reserve(elementCount - 1);
    RecentNames recentNames{};
    // Never more than the tree has elements: sized once for the entries
    // of an archive, grown only for a large one.
    std::vector<Pending> stack;
    stack.reserve(std::min<size_t>(elementCount, 1024));
    stack.push_back({rootNode, &built->_elements.Take(), 1});
    while (!stack.empty()) {
      const Pending current = stack.back();
      stack.pop_back();
      QORLightXmlElement& element = *current.element;
      // One pass over the element's attributes and children builds it,
      // each piece charged before its strings are made, so that nothing
      // past the budget is ever allocated. Charges only add up, so a piece
      // refused here is refused whatever order the pieces come in; a child
      // nested too deep is told only once every text of its parent is
      // charged, so that a tree past its budget fails for its budget first.
      // Each text's length is taken once, for its charge and its string.
      const char* tag = current.node.name();
      size_t bytes = kElementBytes + StringBytes(tag);
      if (!budgetScope.Charge(bytes)) return overBudget();
      element._tag = built->Name(tag, recentNames);
      // Runs of the document's arrays: a vector each made most of a tree's
      // allocations. An element's children are listed before any of
      // theirs, so each run is whole.
      element._attributes = built->_attributes.Next();
      element._children = built->_children.Next();
      for (pugi::xml_attribute attribute = current.node.first_attribute(); attribute;
           attribute = attribute.next_attribute()) {
        const char* name = attribute.name();
        const char* value = attribute.value();
        const size_t length = Length(value);
        const size_t charge = kAttributeBytes + StringBytes(name) + length * kCharBytes;
        if (!budgetScope.Charge(charge)) return overBudget();
        bytes += charge;
        QORLightXmlElement::Attribute& slot = built->_attributes.Take();
        ++element._attributeCount;
        slot.first = built->Name(name, recentNames);
        slot.second = FromPugi(value, length);
      }
      // The text is made from pugixml's own when it is in one piece, the
      // usual case; pieces (text around comments, CDATA) are joined first.
      const char* onlyText = nullptr;
      size_t onlyLength = 0;
      size_t texts = 0;
      std::string text;
      bool tooDeep = false;
      for (pugi::xml_node child = current.node.first_child(); child; child = child.next_sibling()) {
        switch (child.type()) {
          case pugi::node_element: {
            // The texts after it still count in the charge.
            if (current.depth >= MaxDepth) {
              tooDeep = true;
              break;
            }
            QORLightXmlElement* childElement = &built->_elements.Take();
            built->_children.Take() = childElement;
            ++element._childCount;
            stack.push_back({child, childElement, current.depth + 1});
            break;
          }
          case pugi::node_pcdata:
          case pugi::node_cdata: {
            const char* value = child.value();
            const size_t length = Length(value);
            if (!budgetScope.Charge(length * kCharBytes)) return overBudget();
            bytes += length * kCharBytes;
            if (++texts == 1) {
              onlyText = value;
              onlyLength = length;
            } else {
              if (texts == 2) text.assign(onlyText, onlyLength);
              text.append(value, length);
            }
            break;
          }
          default:
            break;
        }
      }
      if (tooDeep) return fail(E_FAIL, "elements nested deeper than " + std::to_string(MaxDepth));
      built->_bytes += bytes;
      if (texts == 1)
        element._text = FromPugi(onlyText, onlyLength);
      else if (texts > 1)
        element._text = QORUnicodeString(std::move(text));
    }
  } catch (const std::bad_alloc&) {
    return fail(E_OUTOFMEMORY, "out of memory");
  }
  // pugixml's document is still alive: what it holds is counted in.
  if (peak) *peak = budgetScope.Peak();
  document = std::move(built);
  return S_OK;
}
