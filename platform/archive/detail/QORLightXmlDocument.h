// The element tree of one parsed XML entry. Internal to the archive
// importer: hosts and the plug-in see elements only through
// QORLightXmlElementItf.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "QORLightXmlElementItf.h"
#include "QORResult.h"
#include "QORXmlSharedNames.h"

class QORLightXmlElement final : public QORLightXmlElementItf {
public:
  QORChildPosition GetFirstChildPosition() const override;
  QORLightXmlElementItf* GetNextChild(QORChildPosition& position) const override;
  const QORUnicodeString& GetTagName() const override { return *_tag; }
  const QORUnicodeString& GetAttributeValue(const QORUnicodeString& name) const override;
  const QORUnicodeString& GetTextValue() const override { return _text; }

  unsigned long long GetDocumentSerial() const override { return _serial; }

  size_t GetChildCount() const { return _childCount; }

  using Attribute = std::pair<const QORUnicodeString*, QORUnicodeString>;

private:
  static const QORUnicodeString& NoName();

  friend class QORLightXmlDocument;
  // Tags and attribute names are held once per document (a tree repeats a
  // few of them thousands of times); values and texts per element.
  const QORUnicodeString* _tag = &NoName();
  // Runs of the document's arrays, like the elements themselves.
  Attribute* _attributes = nullptr;
  QORLightXmlElement** _children = nullptr;
  uint32_t _attributeCount = 0;
  uint32_t _childCount = 0;
  QORUnicodeString _text;
  unsigned long long _serial = 0;
};

// Objects side by side in one array that a document owns, sized before
// the tree is built and handed out in order; nothing moves and all of them
// go with the document, so that no element allocates for its attributes or
// children.
template <typename T>
class QORLightXmlStore {
public:
  // Room for exactly count default-made objects.
  void Reserve(size_t count) {
    _items = count ? std::make_unique<T[]>(count) : nullptr;
    _capacity = count;
    _used = 0;
  }
  // Where the next one goes (one past the last, once all are taken).
  T* Next() const { return _items.get() + _used; }
  // The next one; never more than were reserved.
  T& Take() {
    if (_used == _capacity) throw std::bad_alloc();
    return _items[_used++];
  }
  T* Begin() const { return _items.get(); }
  size_t Used() const { return _used; }

private:
  std::unique_ptr<T[]> _items;
  size_t _capacity = 0;
  size_t _used = 0;
};

// Owns all elements of a tree side by side, so that neither building nor
// freeing a tree recurses however deep the document nests.
class QORLightXmlDocument {
public:
  // Documents nested deeper than this are refused.
  static constexpr int MaxDepth = 512;

  // Parses bytes (any encoding pugixml detects). A document that is not
  // well-formed, or nests deeper than MaxDepth, gives a negative result and
  // no document. reason, when given, receives why (pugixml's description and
  // the byte offset for a document that is not well-formed). budget bounds
  // the memory of the parse (pugixml's document and the tree together): past
  // it the result is QOR_E_OVER_BUDGET and there is no document.
  static HRESULT Parse(const unsigned char* bytes, size_t size, std::unique_ptr<QORLightXmlDocument>& document,
                       std::string* reason = nullptr, size_t budget = static_cast<size_t>(-1));
  // The same parse on any thread, for a tree made before it is asked for:
  // its elements have no serial until Number gives them one, and peak
  // receives the most of budget the parse had in use at once. Parse of the
  // same bytes under any budget of at least peak builds the same tree
  // (names aside, which may be the process's strings or the document's
  // own), and under a lower one fails for its budget.
  static HRESULT ParseAhead(const unsigned char* bytes, size_t size, std::unique_ptr<QORLightXmlDocument>& document,
                            size_t budget, size_t& peak);
  // Gives every element the next serial, as Parse does; on the main
  // thread, which counts them.
  void Number();

  // What the tree takes, as charged against its budget.
  size_t GetByteCount() const { return _bytes; }

  QORLightXmlElement* GetRoot() const { return _elements.Used() ? _elements.Begin() : nullptr; }
  size_t GetElementCount() const { return _elements.Used(); }

private:
  static HRESULT Build(const unsigned char* bytes, size_t size, std::unique_ptr<QORLightXmlDocument>& document,
                       std::string* reason, size_t budget, size_t* peak);
  // A tree repeats a few names over and over: the last name seen in each
  // slot of a cheap mix of length and end bytes is tried first. Kept by the
  // parse, not the document, which lives on.
  static constexpr size_t kRecentNames = 64;
  using RecentNames = std::array<const QORUnicodeString*, kRecentNames>;
  static size_t RecentSlot(std::string_view text);
  // The one copy of a tag or attribute name, by its UTF-8 text: the
  // process's own when its table has it, else the document's.
  const QORUnicodeString* Name(const char* text, RecentNames& recentNames);
  // Every element, attribute and child pointer of the tree, each kind in
  // one array counted from pugixml's document before the tree is built:
  // three allocations a tree, whatever its size, and none left unused.
  QORLightXmlStore<QORLightXmlElement> _elements;
  QORLightXmlStore<QORLightXmlElement::Attribute> _attributes;
  QORLightXmlStore<QORLightXmlElement*> _children;
  // Names beyond the process's table, looked up by the parser's text
  // without making a key string of it.
  QORXmlSharedNames::NameTable _names;
  size_t _bytes = 0;
};

// A parse that would pass its memory budget.
constexpr HRESULT QOR_E_OVER_BUDGET = static_cast<HRESULT>(0x80040201u);
