// A light XML element built by the test, for trees that the importer never
// yields (null children, attributes set by hand).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "QORLightXmlElementItf.h"

namespace qortest {

// Builds an element tree by hand and offers it through the importer's read interface. Add keeps a
// child alive in _owned and lists it in _children, while AddNull lists only a null, so the walk
// goes by _children. A position is the one-based index of the next child, and 0 means the end.
class TestElement : public QORLightXmlElementItf {
public:
  explicit TestElement(std::string tag, std::string text = {}) : _tag(tag.c_str()), _text(text.c_str()) {}

  TestElement* Add(std::unique_ptr<TestElement> child) {
    _owned.push_back(std::move(child));
    _children.push_back(_owned.back().get());
    // The child lives on the heap, so this pointer stays valid while _owned grows.
    return _owned.back().get();
  }
  TestElement* Add(const std::string& tag, const std::string& text = {}) {
    return Add(std::make_unique<TestElement>(tag, text));
  }
  void AddNull() { _children.push_back(nullptr); }
  TestElement* Set(const std::string& name, const std::string& value) {
    _attributes[name] = QORUnicodeString(value.c_str());
    return this;
  }

  QORChildPosition GetFirstChildPosition() const override { return _children.empty() ? 0 : 1; }
  QORLightXmlElementItf* GetNextChild(QORChildPosition& position) const override {
    if (position == 0 || position > _children.size()) {
      position = 0;
      return nullptr;
    }
    QORLightXmlElementItf* child = _children[position - 1];
    // Two children give positions 1, 2, 0. A null child advances the position too, so a walk must
    // stop on 0 and not on null.
    position = position < _children.size() ? position + 1 : 0;
    return child;
  }
  const QORUnicodeString& GetTagName() const override { return _tag; }
  const QORUnicodeString& GetAttributeValue(const QORUnicodeString& name) const override {
    // Static, because the method returns a reference.
    static const QORUnicodeString empty;
    auto found = _attributes.find(name.ToUTF8());
    return found == _attributes.end() ? empty : found->second;
  }
  const QORUnicodeString& GetTextValue() const override { return _text; }

private:
  QORUnicodeString _tag;
  QORUnicodeString _text;
  std::map<std::string, QORUnicodeString> _attributes;
  std::vector<std::unique_ptr<TestElement>> _owned;
  std::vector<QORLightXmlElementItf*> _children;
};

}  // namespace qortest
