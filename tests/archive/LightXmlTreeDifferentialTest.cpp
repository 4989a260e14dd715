// Light XML trees against a plain walk of pugixml's own document of the same
// bytes: every element's tag, attributes (looked up by fresh names, and by
// absent ones) and text, for texts in pieces, entities, non-ASCII and
// invalid UTF-8, and other encodings.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "QORTestArchives.h"
#include "detail/QORZephImportManagerImpl.h"

using qortest::Printable;

namespace {

// The parse options of the importer: whitespace-only text kept when it is
// an element's only child.
constexpr unsigned int kOptions = pugi::parse_default | pugi::parse_ws_pcdata_single;


std::vector<QORLightXmlElementItf*> ChildrenOf(const QORLightXmlElementItf& element) {
  std::vector<QORLightXmlElementItf*> out;
  QORChildPosition position = element.GetFirstChildPosition();
  while (position != 0) out.push_back(element.GetNextChild(position));
  return out;
}

// The tree's element against pugixml's node, and the same for every child.
void ExpectSameElement(const QORLightXmlElementItf& element, const pugi::xml_node& node) {
  const std::string path = std::string("element ") + node.name();
  SCOPED_TRACE(path);
  EXPECT_EQ(element.GetTagName(), QORUnicodeString(node.name()));
  for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute()) {
    // The first attribute of a name is the one looked up.
    const QORUnicodeString expected(node.attribute(attribute.name()).value());
    EXPECT_EQ(element.GetAttributeValue(QORUnicodeString(attribute.name())), expected)
        << "attribute " << Printable(attribute.name());
    EXPECT_EQ(element.GetAttributeValue(QORUnicodeString(std::string(attribute.name()))).GetUTF8(),
              expected.GetUTF8());
  }
  EXPECT_TRUE(element.GetAttributeValue(QORUnicodeString("no-such-attribute")).IsEmpty());
  EXPECT_TRUE(element.GetAttributeValue(QORUnicodeString()).IsEmpty());

  std::string text;
  std::vector<pugi::xml_node> children;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
      text += child.value();
    }
    if (child.type() == pugi::node_element) children.push_back(child);
  }
  EXPECT_EQ(element.GetTextValue(), QORUnicodeString(text)) << "text " << Printable(text);
  EXPECT_EQ(element.GetTextValue().GetLengthInChar(), QORUnicodeString(text).GetLengthInChar());

  const std::vector<QORLightXmlElementItf*> elements = ChildrenOf(element);
  EXPECT_EQ(elements.size(), children.size());
  for (size_t i = 0; i < elements.size() && i < children.size(); ++i) {
    if (!elements[i]) {
      ADD_FAILURE() << "null child " << i;
      continue;
    }
    ExpectSameElement(*elements[i], children[i]);
  }
}

struct NamedDocument {
  const char* name;
  std::string bytes;
};

void PrintTo(const NamedDocument& document, std::ostream* out) { *out << document.name; }

std::string Utf16LittleEndian(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

std::string ManyElements() {
  std::string text = "<list>";
  for (int i = 0; i < 300; ++i)
    text += "<MaterialId id=\"urn:qor:material#" + std::to_string(i) + "\" n=\"" + std::to_string(i) + "\">" +
            std::to_string(i * 7) + "</MaterialId>";
  return text + "</list>";
}

// Elements with 0 to 20 attributes and children each, and one with 5,000
// attributes and 5,000 children: runs of every length, across blocks.
std::string UnevenElements() {
  std::string text = "<r>";
  for (int i = 0; i < 200; ++i) {
    text += "<e";
    for (int a = 0; a < i % 21; ++a) text += " a" + std::to_string(a) + "=\"" + std::to_string(i * 100 + a) + "\"";
    text += ">";
    for (int c = 0; c < (i * 7) % 21; ++c) text += "<c v=\"" + std::to_string(c) + "\"/>";
    text += "</e>";
  }
  text += "<big";
  for (int a = 0; a < 5000; ++a) text += " n" + std::to_string(a) + "=\"" + std::to_string(a) + "\"";
  text += ">";
  for (int c = 0; c < 5000; ++c) text += "<c/>";
  return text + "</big></r>";
}

// More distinct names than the process keeps for all documents, and names
// longer than it keeps: the rest are the document's own.
std::string ManyDistinctNames() {
  std::string text = "<r>";
  for (int i = 0; i < 1500; ++i)
    text += "<tag" + std::to_string(i) + " attribute" + std::to_string(i) + "=\"" + std::to_string(i) + "\" id=\"x\"/>";
  const std::string longName(100, 'n');
  text += "<" + longName + " " + longName + "=\"long\"/><" + longName + " " + longName + "=\"again\"/>";
  return text + "</r>";
}

const NamedDocument kDocuments[] = {
    {"OneEmptyElement", "<r/>"},
    {"AttributesShortAndLong",
     "<r id=\"urn:x#12\" long=\"a value well past the fifteen bytes a string holds itself\" empty=\"\" "
     "ExternalShaderImageParamName=\"[&quot;a&quot;,&quot;b&quot;]\"/>"},
    {"TextInPieces", "<r><m>  one <![CDATA[<two>]]> three <x/>four<!-- c -->five</m><t>  spaced  </t><w>   </w></r>"},
    {"CDataOnly", "<r><![CDATA[a < b]]></r>"},
    {"EntitiesAndNumericReferences", "<r a=\"&lt;&amp;&#x41;&#233;\">&gt;&#x20AC;&#128512;</r>"},
    {"NonAsciiNamesAndValues",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r \xC3\xA9t\xC3\xA9=\"\xE2\x82\xAC\"><\xC3\xA9>\xF0\x9F\x98\x80</\xC3\xA9></r>"},
    {"InvalidUtf8InValueAndText", "<r a=\"x\xFFy\" b=\"\xC3\"><t>\xED\xA0\x80 and \xE2\x82</t></r>"},
    {"InvalidUtf8InNames",
     "<r><\xC3 a\xFF=\"1\"/><\xC3 a\xFF=\"2\"/><\xEF\xBF\xBD a\xEF\xBF\xBD=\"3\" b=\"4\"/><ab ba=\"5\"/><ba ab=\"6\"/></r>"},
    {"DuplicateAttributeNames", "<r a=\"first\" a=\"second\" b=\"\"/>"},
    {"RepeatedNamesAcrossElements", "<r><c id=\"1\"/><c id=\"2\" Id=\"upper\"/><d id=\"3\"><c id=\"4\"/></d></r>"},
    {"Latin1Declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\xE9t\xE9\">caf\xE9</r>"},
    {"Utf16WithByteOrderMark", Utf16LittleEndian("<r a=\"urn:x#7\"><c>text of a wide document</c></r>")},
    {"ManyElements", ManyElements()},
    {"UnevenElements", UnevenElements()},
    {"ManyDistinctNames", ManyDistinctNames()},
};

// The root of the entry entry.xml holding bytes, in an archive in memory.
class EntryTree {
public:
  explicit EntryTree(const std::string& bytes) {
    EXPECT_EQ(QORZephArchive::FromEntries({qortest::TextEntry("entry.xml", bytes)}, _manager), S_OK);
    if (_manager) {
      EXPECT_EQ(_manager->GetEntryRootElement("entry.xml", _root), S_OK);
    }
  }
  ~EntryTree() {
    if (_manager) _manager->Release();
  }
  EntryTree(const EntryTree&) = delete;
  EntryTree& operator=(const EntryTree&) = delete;

  QORLightXmlElementItf* root() const { return _root; }

private:
  QORIZephImportManager* _manager = nullptr;
  QORLightXmlElementItf* _root = nullptr;
};

class LightXmlTreeAgainstPugixml : public testing::TestWithParam<NamedDocument> {};

TEST_P(LightXmlTreeAgainstPugixml, EveryElementAgrees) {
  const std::string& bytes = GetParam().bytes;
  const EntryTree tree(bytes);
  ASSERT_NE(tree.root(), nullptr);
  pugi::xml_document plain;
  ASSERT_TRUE(plain.load_buffer(bytes.data(), bytes.size(), kOptions, pugi::encoding_auto));
  ExpectSameElement(*tree.root(), plain.document_element());
}

// What the fixed rule charges for node's tree: 136 bytes an element, 64 an
// attribute, and four a byte of every name, value and piece of text.
size_t ChargeByTheRule(const pugi::xml_node& node) {
  size_t bytes = 136 + 4 * std::strlen(node.name());
  for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute())
    bytes += 64 + 4 * (std::strlen(attribute.name()) + std::strlen(attribute.value()));
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) bytes += 4 * std::strlen(child.value());
    if (child.type() == pugi::node_element) bytes += ChargeByTheRule(child);
  }
  return bytes;
}

// The charge decides which entries fit a budget: it stays the rule's,
// whatever the build does in what order.
TEST_P(LightXmlTreeAgainstPugixml, TheTreeIsChargedByTheRule) {
  const std::string& bytes = GetParam().bytes;
  QORIZephImportManager* manager = nullptr;
  ASSERT_EQ(QORZephArchive::FromEntries({qortest::TextEntry("entry.xml", bytes)}, manager), S_OK);
  QORLightXmlElementItf* root = nullptr;
  EXPECT_EQ(manager->GetEntryRootElement("entry.xml", root), S_OK);
  pugi::xml_document plain;
  EXPECT_TRUE(plain.load_buffer(bytes.data(), bytes.size(), kOptions, pugi::encoding_auto));
  EXPECT_EQ(QORZephGetTreeBytes(manager), ChargeByTheRule(plain.document_element()));
  manager->Release();
}

INSTANTIATE_TEST_SUITE_P(Documents, LightXmlTreeAgainstPugixml, testing::ValuesIn(kDocuments),
                         [](const testing::TestParamInfo<NamedDocument>& info) { return std::string(info.param.name); });

// Names are held once per document; one of them never stands for another.
TEST(LightXmlTree, ElementsOfOneTagShareTheTagString) {
  const EntryTree tree("<r><c id=\"1\" n=\"x\"/><c n=\"y\" id=\"2\"/></r>");
  ASSERT_NE(tree.root(), nullptr);
  const std::vector<QORLightXmlElementItf*> children = ChildrenOf(*tree.root());
  ASSERT_EQ(children.size(), 2u);
  // The tag string of the root's children is the document's one "c".
  const QORUnicodeString& tag = children[0]->GetTagName();
  EXPECT_EQ(&tag, &children[1]->GetTagName());
  EXPECT_TRUE(children[0]->GetAttributeValue("id") == "1");
  EXPECT_TRUE(children[1]->GetAttributeValue("id") == "2");
  EXPECT_TRUE(children[1]->GetAttributeValue(tag).IsEmpty());
}

}  // namespace
