// Walking an entry's element tree: positions, tags, attributes, texts,
// entities left alone, and deep documents refused without recursion.
#include <string>

#include "QORTestArchives.h"
#include "detail/QORLightXmlDocument.h"

using qortest::ArchiveFixture;
using qortest::Children;
using qortest::Way;
using qortest::TextEntry;

namespace {

class LightXmlTest : public ArchiveFixture {
protected:
  // Opens an archive holding text as its single entry and asks for that entry's root. Null means
  // either the archive did not open or the entry was refused, so callers assert on it before use.
  // A negative result must come with a null root and any other result with a real one.
  QORLightXmlElementItf* Root(const std::string& text) {
    QORIZephImportManager* manager = Open({TextEntry("entry.xml", text)});
    if (!manager) return nullptr;
    QORLightXmlElementItf* root = nullptr;
    const HRESULT result = manager->GetEntryRootElement("entry.xml", root);
    EXPECT_EQ(result < 0, root == nullptr);
    return root;
  }
};

TEST_P(LightXmlTest, PositionsWalkTheChildrenInOrder) {
  QORLightXmlElementItf* root = Root("<r><a/>text<!-- c --><b/><?pi x?><c><d/></c></r>");
  ASSERT_NE(root, nullptr);

  // Zero is the position that means no child, so a parent with children has to start at something
  // else.
  QORChildPosition position = root->GetFirstChildPosition();
  ASSERT_NE(position, 0u);
  const char* tags[] = {"a", "b", "c"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    QORLightXmlElementItf* child = root->GetNextChild(position);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(child->GetTagName() == tags[i]);
    // GetNextChild moves the position on as it returns a child, so it reaches zero together with
    // the last one, here at i == 2. The text, comment and processing instruction between the
    // elements take no turn.
    EXPECT_EQ(position == 0, i == 2);
  }
  // Past the end, and positions that mark no child.
  EXPECT_EQ(root->GetNextChild(position), nullptr);
  EXPECT_EQ(position, 0u);
  // A position that marks no child must give null and be reset to zero, otherwise a loop running
  // until zero would not end.
  for (QORChildPosition bad : {QORChildPosition{4}, QORChildPosition{1000}, ~QORChildPosition{0}}) {
    position = bad;
    EXPECT_EQ(root->GetNextChild(position), nullptr);
    EXPECT_EQ(position, 0u);
  }
  // A position can be kept and resumed.
  position = root->GetFirstChildPosition();
  root->GetNextChild(position);
  // The position is a plain value: stepping the copy leaves the original where it was, so both
  // calls return "b".
  QORChildPosition kept = position;
  EXPECT_TRUE(root->GetNextChild(kept)->GetTagName() == "b");
  EXPECT_TRUE(root->GetNextChild(position)->GetTagName() == "b");

  const auto children = Children(*root);
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(children[0]->GetFirstChildPosition(), 0u);  // no children
  ASSERT_EQ(Children(*children[2]).size(), 1u);
  EXPECT_TRUE(Children(*children[2])[0]->GetTagName() == "d");
}

TEST_P(LightXmlTest, AttributesAndTexts) {
  QORLightXmlElementItf* root = Root(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<r id=\"urn:x#12\" texture='t.png' amp=\"a &amp; b &#x41;\" empty=\"\" Id=\"upper\">"
      "<t>  spaced  </t><w>   </w><m>  one <![CDATA[<two>]]> three <x/>four</m><n/>"
      "<u>\xC3\xA9t\xC3\xA9</u></r>");
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->GetTagName() == "r");
  EXPECT_TRUE(root->GetAttributeValue("id") == "urn:x#12");
  // Names are case-sensitive: "id" and "Id" are two attributes with separate values.
  EXPECT_TRUE(root->GetAttributeValue("Id") == "upper");
  EXPECT_TRUE(root->GetAttributeValue("texture") == "t.png");
  EXPECT_TRUE(root->GetAttributeValue("amp") == "a & b A");
  EXPECT_TRUE(root->GetAttributeValue("empty").IsEmpty());
  // An absent attribute yields an empty string, and converting that leaves the target untouched,
  // so a caller can preset a default such as 42.
  const QORUnicodeString& absent = root->GetAttributeValue("absent");
  EXPECT_TRUE(absent.IsEmpty());
  int preset = 42;
  absent.ConvertToNum(&preset, "%d");
  EXPECT_EQ(preset, 42);

  const auto children = Children(*root);
  ASSERT_EQ(children.size(), 5u);
  EXPECT_TRUE(children[0]->GetTextValue() == "  spaced  ");
  EXPECT_TRUE(children[1]->GetTextValue() == "   ");
  // The element's own pieces are joined in order: "  one ", the CDATA "<two>", " three " and
  // "four". The child x between them adds nothing.
  EXPECT_TRUE(children[2]->GetTextValue() == "  one <two> three four");
  EXPECT_TRUE(children[3]->GetTextValue().IsEmpty());
  // Length counts characters: the text is five bytes of UTF-8 but three characters.
  EXPECT_EQ(children[4]->GetTextValue().GetLengthInChar(), 3);
  // Text of descendants is not gathered into the parent.
  EXPECT_TRUE(root->GetTextValue().IsEmpty());
}

TEST_P(LightXmlTest, EntitiesAreNeitherFetchedNorExpanded) {
  const std::string secret = _dir.file("secret.txt");
  qortest::WriteFile(secret, std::string("SECRET-CONTENT"));
  // The file is named three ways: as the external DTD subset, as a general entity and as a
  // parameter entity that is referenced at once.
  QORLightXmlElementItf* root = Root(
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE r SYSTEM \"file://" + secret + "\" [\n"
      "  <!ENTITY ext SYSTEM \"file://" + secret + "\">\n"
      "  <!ENTITY in \"INTERNAL\">\n"
      "  <!ENTITY % p SYSTEM \"file://" + secret + "\"> %p;\n"
      "]>\n"
      "<r a=\"&in;\"><x>&ext;</x><y>&in;</y><z>&bogus;</z></r>");
  ASSERT_NE(root, nullptr);
  const auto children = Children(*root);
  ASSERT_EQ(children.size(), 3u);
  for (QORLightXmlElementItf* element : {root, children[0], children[1], children[2]}) {
    const std::string text = element->GetTextValue().ToUTF8() + element->GetAttributeValue("a").ToUTF8();
    EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
    EXPECT_EQ(text.find("INTERNAL"), std::string::npos) << text;
  }
  // A reference stays as literal text whether its entity is declared, like ext, or unknown, like
  // bogus.
  EXPECT_TRUE(children[0]->GetTextValue() == "&ext;");
  EXPECT_TRUE(children[2]->GetTextValue() == "&bogus;");
}

std::string Nested(int depth) {
  std::string text;
  // Each level takes seven bytes, three to open and four to close.
  text.reserve(static_cast<size_t>(depth) * 7);
  for (int i = 0; i < depth; ++i) text += "<a>";
  for (int i = 0; i < depth; ++i) text += "</a>";
  return text;
}

TEST_P(LightXmlTest, DeepDocumentsAreRefusedWithoutRecursion) {
  // Brackets the limit: exactly MaxDepth levels are accepted and one more is refused. The 100000
  // levels would put a call stack at risk if each level were a nested call.
  QORIZephImportManager* manager =
      Open({TextEntry("limit.xml", Nested(QORLightXmlDocument::MaxDepth)),
            TextEntry("over.xml", Nested(QORLightXmlDocument::MaxDepth + 1)), TextEntry("deep.xml", Nested(100000))});
  ASSERT_NE(manager, nullptr);

  QORLightXmlElementItf* root = nullptr;
  ASSERT_EQ(manager->GetEntryRootElement("limit.xml", root), S_OK);
  int depth = 0;
  // Follows first children down in a loop. The leaf sets element to null but is still counted, so
  // depth includes both root and leaf.
  for (QORLightXmlElementItf* element = root; element; ++depth) {
    QORChildPosition position = element->GetFirstChildPosition();
    element = position ? element->GetNextChild(position) : nullptr;
  }
  EXPECT_EQ(depth, QORLightXmlDocument::MaxDepth);

  for (const char* name : {"over.xml", "deep.xml"}) {
    SCOPED_TRACE(name);
    // Cleared because root still points into the tree of limit.xml or would carry over between
    // names.
    root = nullptr;
    EXPECT_LT(manager->GetEntryRootElement(name, root), 0);
    EXPECT_EQ(root, nullptr);
  }
}

// Runs each parameterized test above against both a zip and an archive in memory.
INSTANTIATE_TEST_SUITE_P(BothWays, LightXmlTest, testing::Values(Way::Zip, Way::Memory), qortest::WayName);

TEST(LightXmlDocument, WideDocumentsAreBuiltWhole) {
  std::string text = "<r>";
  for (int i = 0; i < 20000; ++i) text += "<c n=\"" + std::to_string(i) + "\"/>";
  text += "</r>";
  QORIZephImportManager* manager = nullptr;
  ASSERT_EQ(QORZephArchive::FromEntries({TextEntry("wide.xml", text)}, manager), S_OK);
  QORLightXmlElementItf* root = nullptr;
  ASSERT_EQ(manager->GetEntryRootElement("wide.xml", root), S_OK);
  const auto children = Children(*root);
  ASSERT_EQ(children.size(), 20000u);
  // Numbering starts at 0, so the last child carries 19999, which shows that order is kept to the
  // end.
  EXPECT_TRUE(children[19999]->GetAttributeValue("n") == "19999");
  manager->Release();
}

}  // namespace
