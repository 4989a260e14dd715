// The property value decoders and the two URN rules.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "QORIZephImportManager.h"
#include "QORLightXmlElementItf.h"
#include "QORRmaImportServicesTestAccess.h"
#include "QORRmaURN.h"
#include "QORTestArchives.h"

using Access = QORRmaImportServicesTestAccess;

namespace {

// Copies a list, whose positions count from 1, into a vector, so that one comparison checks
// length, order and content and a failure prints both sides.
std::vector<std::string> Items(const QORListValQORUnicodeString& list) {
  std::vector<std::string> out;
  for (int i = 1; i <= list.Size(); ++i) out.push_back(list[i].ToUTF8());
  return out;
}

std::vector<float> Items(const QORRawCollfloat& list) {
  std::vector<float> out;
  for (int i = 1; i <= list.Size(); ++i) out.push_back(list[i]);
  return out;
}

struct StringListCase {
  const char* text;
  // With 0, each item also loses its first and last character, whatever they are; with any other
  // value, items stay as cut.
  int flag;
  std::vector<std::string> items;
};

// The outer pair is dropped first, then the text is cut at every comma, and quotes do not protect
// one. With flag 0, "[a,'b,c']" is cut into a, 'b and c', and each is too short to keep anything
// once its own first and last characters go.
TEST(DecodeStringList, TableOfCases) {
  const StringListCase cases[] = {
      {"[a,b,c]", 1, {"a", "b", "c"}},
      {"['a','b']", 0, {"a", "b"}},
      {"['a', 'b']", 0, {"a", "'b"}},  // the blank is the second item's first character
      {"[]", 1, {""}},
      {"[a,,b]", 1, {"a", "", "b"}},
      {"(a,b)", 1, {"a", "b"}},
      {"<a,b>", 7, {"a", "b"}},  // any flag but 0 keeps items whole
      {"xa,by", 1, {"a", "b"}},  // the enclosing pair is dropped whatever it is
      {"[ a , b ]", 1, {" a ", " b "}},
      {"[\"x\",\"y z\"]", 0, {"x", "y z"}},
      {"[\xC3\xA9,\xC3\xBC]", 1, {"\xC3\xA9", "\xC3\xBC"}},  // characters, not bytes
      // Too short to hold an enclosing pair: the missing characters read as
      // nothing.
      {"x", 1, {""}},
      {"x", 0, {""}},
      {"[a,'b,c']", 0, {"", "", ""}},
      {"['',,'x']", 0, {"", "", "x"}},
      {"[,]", 1, {"", ""}},
  };
  QORRmaImportServices services;
  for (const StringListCase& c : cases) {
    SCOPED_TRACE(c.text);
    QORListValQORUnicodeString items;
    // Even a text of one character succeeds and yields one empty item.
    EXPECT_EQ(Access::DecodeStringList(services, c.text, c.flag, items), S_OK);
    EXPECT_EQ(Items(items), c.items);
  }
}

TEST(DecodeStringList, AppendsWithoutClearingAndLeavesTheCallersText) {
  QORRmaImportServices services;
  QORListValQORUnicodeString items;
  // An item already in the list shows that decoding adds behind it: two calls then bring the list
  // to four.
  items.Append("kept");
  const QORUnicodeString text("[a,b]");
  EXPECT_EQ(Access::DecodeStringList(services, text, 1, items), S_OK);
  EXPECT_EQ(Access::DecodeStringList(services, "[c]", 1, items), S_OK);
  EXPECT_EQ(Items(items), (std::vector<std::string>{"kept", "a", "b", "c"}));
  EXPECT_EQ(text, "[a,b]");

  // Empty text is the failing case, unlike "[]", which gives one empty item. The list keeps its
  // four items.
  EXPECT_EQ(Access::DecodeStringList(services, "", 0, items), E_FAIL);
  EXPECT_EQ(Access::DecodeStringList(services, "", 1, items), E_FAIL);
  EXPECT_EQ(items.Size(), 4);
}

struct ValueListCase {
  const char* text;
  std::vector<float> items;
};

// Floats just above 2^24 lie 2 apart, so 16777217 and 16777219 are both exactly halfway between
// neighbours. Ties go to the even mantissa, which takes the first down to 16777216 and the second
// up to 16777220.
TEST(DecodeValueList, TableOfCases) {
  // Expected where a number's magnitude exceeds FLT_MAX, as 1e39 and -1e300 do.
  const float inf = HUGE_VALF;
  const ValueListCase cases[] = {
      {"[0.5,1,2.25]", {0.5f, 1.0f, 2.25f}},
      {"(1,2,3)", {1.0f, 2.0f, 3.0f}},
      {"[]", {0.0f}},
      {"x", {0.0f}},
      // The working number carries over: what does not convert repeats the
      // item before it, 0 for the first.
      {"[1,x,3]", {1.0f, 1.0f, 3.0f}},
      {"[x,2]", {0.0f, 2.0f}},
      {"[1,,3,]", {1.0f, 1.0f, 3.0f, 3.0f}},
      {"[0.25,abc,-]", {0.25f, 0.25f, 0.25f}},
      {"[ 2 , -3e2 ]", {2.0f, -300.0f}},
      {"[7up,1.5.5]", {7.0f, 1.5f}},  // the longest number at the front
      // Single precision, rounded to nearest.
      {"[0.1]", {0.1f}},
      {"[16777217]", {16777216.0f}},
      {"[16777219]", {16777220.0f}},
      {"[3.4028235e38,1e39,-1e300,1e-50]", {FLT_MAX, inf, -inf, 0.0f}},
  };
  QORRmaImportServices services;
  for (const ValueListCase& c : cases) {
    SCOPED_TRACE(c.text);
    QORRawCollfloat items;
    EXPECT_EQ(Access::DecodeValueList(services, c.text, items), S_OK);
    EXPECT_EQ(Items(items), c.items);
  }
}

TEST(DecodeValueList, RoundsToTheNearestFloatNotTowardsZero) {
  QORRmaImportServices services;
  QORRawCollfloat items;
  // 1 + 2^-24 + 2^-30 lies just above halfway between 1 and the next float.
  ASSERT_EQ(Access::DecodeValueList(services, "[1.0000000605359673500061035156]", items), S_OK);
  // Cutting off the excess bits would give exactly 1 here, so only rounding to nearest passes.
  EXPECT_EQ(items[1], 0x1.000002p0f);  // the float after 1
  // The double nearest to the text is not a float value, which shows that the item really was
  // narrowed.
  EXPECT_NE(static_cast<double>(items[1]), 1.0000000605359673500061035156);
}

TEST(DecodeValueList, AppendsWithoutClearingAndFailsOnEmptyText) {
  QORRmaImportServices services;
  QORRawCollfloat items;
  items.Append(9.0f);
  EXPECT_EQ(Access::DecodeValueList(services, "[1]", items), S_OK);
  // The failing call adds no number, not even a 0.
  EXPECT_EQ(Access::DecodeValueList(services, "", items), E_FAIL);
  EXPECT_EQ(Items(items), (std::vector<float>{9.0f, 1.0f}));
}

struct ColourCase {
  // Serves only as the label in failure messages; the element itself is found by its position in
  // the document.
  const char* element;  // an element of the test document
  HRESULT result;
  double red, green, blue;
};

TEST(TranslateZephRGBColor, TableOfCases) {
  // The children must stand in the same order as the cases below, because the two are walked side
  // by side.
  const char* document =
      "<colours>"
      "<c Value='[0.2,0.4,0.6]'/>"
      "<c Value='[0.2,0.4,]'/>"
      "<c Value='[0.2,0.4]'/>"
      "<c Value='[255,128,0]'/>"
      "<c Value='(a,0.5,b)'/>"
      "<c Value='[1,2,3,4]'/>"
      "<c Value=' [1,2,3] '/>"
      "<c Value='[0.2]'/>"
      "<c Value=','/>"
      "<c Value='x'/>"
      "<c Value=''/>"
      "<c/>"
      "<c Value='[,,]'/>"
      "</colours>";
  // No case expects this value from the text, so it reveals which components were left alone.
  const double u = -1.0;  // untouched
  // Three components need two commas after the outer characters are dropped. "[0.2,0.4]" has one,
  // so it fails, yet red is already written. In " [1,2,3] " the blanks count as the outer pair, so
  // red's text is "[1", which does not convert and leaves red untouched, while "3]" still reads as
  // 3.
  const ColourCase cases[] = {
      {"[0.2,0.4,0.6]", S_OK, 0.2, 0.4, 0.6},
      {"[0.2,0.4,]", S_OK, 0.2, 0.4, u},
      {"[0.2,0.4]", E_FAIL, 0.2, u, u},
      {"[255,128,0]", S_OK, 255.0, 128.0, 0.0},  // not scaled
      {"(a,0.5,b)", S_OK, u, 0.5, u},
      {"[1,2,3,4]", S_OK, 1.0, 2.0, 3.0},
      {" [1,2,3] ", S_OK, u, 2.0, 3.0},
      {"[0.2]", E_FAIL, u, u, u},
      {",", E_FAIL, u, u, u},
      {"x", E_FAIL, u, u, u},
      {"", E_FAIL, u, u, u},
      {"(no Value)", E_FAIL, u, u, u},
      {"[,,]", S_OK, u, u, u},
  };

  qortest::CurrentArchive archive({qortest::TextEntry("colours.xml", document)});
  ASSERT_NE(archive.manager(), nullptr);
  QORLightXmlElementItf* root = nullptr;
  ASSERT_GE(archive.manager()->GetEntryRootElement("colours.xml", root), 0);
  ASSERT_NE(root, nullptr);

  QORRmaImportServices services;
  QORChildPosition position = root->GetFirstChildPosition();
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.element);
    // Stops the test when the document has fewer elements than there are cases.
    ASSERT_NE(position, 0u);
    QORLightXmlElementItf* element = root->GetNextChild(position);
    ASSERT_NE(element, nullptr);
    // Reset for each case, so a value written for one element cannot pass as the result of the
    // next.
    double red = u, green = u, blue = u;
    EXPECT_EQ(Access::TranslateZephRGBColor(services, element, red, green, blue), c.result);
    EXPECT_EQ(red, c.red);
    EXPECT_EQ(green, c.green);
    EXPECT_EQ(blue, c.blue);
  }
  // The walk must end together with the table; otherwise an element was added without its case.
  EXPECT_EQ(position, 0u);

  double red = u, green = u, blue = u;
  // A null element is reported as a failure and leaves all three components as they were.
  EXPECT_EQ(Access::TranslateZephRGBColor(services, nullptr, red, green, blue), E_FAIL);
  EXPECT_EQ(red, u);
  EXPECT_EQ(green, u);
  EXPECT_EQ(blue, u);
}

struct UrnCase {
  const char* urn;
  // What follows the last '#', or the whole text when there is none.
  const char* referencePart;
  // What follows the last ':', or the whole text when there is none; a '#' part stays attached.
  const char* entryName;
};

// Only the last mark counts: "a#b#c" gives "c". A mark at the very end gives an empty result, not
// the whole text, as "abc#" and "a:b:" show.
TEST(UrnRules, TextAfterTheLastMark) {
  const UrnCase cases[] = {
      {"urn:a:file.zeph#12", "12", "file.zeph#12"},
      {"urn:a:file.zeph", "urn:a:file.zeph", "file.zeph"},
      {"12", "12", "12"},
      {"file.zeph", "file.zeph", "file.zeph"},
      {"a#b#c", "c", "a#b#c"},
      {"a:b:c", "a:b:c", "c"},
      {"#", "", "#"},
      {"abc#", "", "abc#"},
      {"a:b:", "a:b:", ""},
      {"", "", ""},
      {"\xC3\xA9:\xC3\xBC#\xC3\xB6", "\xC3\xB6", "\xC3\xBC#\xC3\xB6"},
  };
  for (const UrnCase& c : cases) {
    SCOPED_TRACE(c.urn);
    const QORUnicodeString urn(c.urn);
    EXPECT_EQ(UrnReferencePart(urn).ToUTF8(), c.referencePart);
    EXPECT_EQ(UrnEntryName(urn).ToUTF8(), c.entryName);
    // Neither rule may change the URN it is given.
    EXPECT_EQ(urn.ToUTF8(), c.urn);
  }
}

}  // namespace
