// The list decoders against the plain way of decoding a list, which cuts the
// rest of the text off after every item (and so takes time in proportion to
// the square of the list's length): on generated texts of every shape both
// give the same items.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "QORRmaImportServicesTestAccess.h"
#include "QORRmaImportServices.h"

using Access = QORRmaImportServicesTestAccess;

namespace {

QORUnicodeString Inner(const QORUnicodeString& text) { return text.SubString(1, text.GetLengthInChar() - 2); }

QORUnicodeString After(const QORUnicodeString& text, int position) {
  return text.SubString(position + 1, text.GetLengthInChar() - position - 1);
}

std::vector<std::string> PlainStringList(const QORUnicodeString& text, int flag) {
  std::vector<std::string> items;
  if (text.GetLengthInChar() == 0) return items;
  const QORUnicodeString comma(",");
  QORUnicodeString body = Inner(text);
  for (int position = body.SearchSubString(comma); position >= 0; position = body.SearchSubString(comma)) {
    QORUnicodeString item = body.SubString(0, position);
    items.push_back((flag == 0 ? Inner(item) : item).ToUTF8());
    body = After(body, position);
  }
  items.push_back((flag == 0 ? Inner(body) : body).ToUTF8());
  return items;
}

std::vector<double> PlainValueList(const QORUnicodeString& text) {
  std::vector<double> items;
  if (text.GetLengthInChar() == 0) return items;
  const QORUnicodeString comma(",");
  QORUnicodeString body = Inner(text);
  double number = 0.0;
  for (int position = body.SearchSubString(comma); position >= 0; position = body.SearchSubString(comma)) {
    body.SubString(0, position).ConvertToNum(&number, "%le");
    items.push_back(number);
    body = After(body, position);
  }
  body.ConvertToNum(&number, "%le");
  items.push_back(number);
  return items;
}

// Texts over the characters that matter to the decoders: separators,
// brackets, quotes, digits and number syntax, blanks, and characters of two
// and three bytes in UTF-8.
std::vector<std::string> GeneratedTexts() {
  const std::vector<std::string> pieces = {",", ",", "[", "]", "'", "a", "1", "2.5", "-", "e", "+", " ",
                                           "\xC3\xA9", "\xE2\x82\xAC", "1e400", "nan", "0x1p3", ".", ""};
  std::vector<std::string> texts = {"", ",", ",,", "[", "[]", "[,]", "['',',']", "[a]", "a", "[1,2,3]"};
  std::minstd_rand random(12345);
  for (int n = 0; n < 3000; ++n) {
    std::string text;
    const int count = static_cast<int>(random() % 24);
    for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    texts.push_back(text);
  }
  return texts;
}

bool SameNumber(double narrowedExpected, float actual) {
  const float expected = static_cast<float>(narrowedExpected);
  return std::memcmp(&expected, &actual, sizeof expected) == 0 || (expected != expected && actual != actual);
}

class DecodersAgainstPlainWalk : public ::testing::Test {
protected:
  QORRmaImportServices services;
};

TEST_F(DecodersAgainstPlainWalk, StringListsGiveTheSameItems) {
  for (const std::string& text : GeneratedTexts()) {
    for (int flag : {0, 1}) {
      QORListValQORUnicodeString items;
      Access::DecodeStringList(services, QORUnicodeString(text), flag, items);
      std::vector<std::string> decoded;
      for (int i = 1; i <= items.Size(); ++i) decoded.push_back(items[i].ToUTF8());
      ASSERT_EQ(decoded, PlainStringList(QORUnicodeString(text), flag)) << "text \"" << text << "\" flag " << flag;
    }
  }
}

TEST_F(DecodersAgainstPlainWalk, ValueListsGiveTheSameNumbers) {
  for (const std::string& text : GeneratedTexts()) {
    QORRawCollfloat items;
    Access::DecodeValueList(services, QORUnicodeString(text), items);
    const std::vector<double> plain = PlainValueList(QORUnicodeString(text));
    ASSERT_EQ(items.Size(), static_cast<int>(plain.size())) << "text \"" << text << "\"";
    for (int i = 1; i <= items.Size(); ++i) {
      // Finite values past the float range narrow to its end, as the
      // decoder documents; the plain walk's doubles are compared after the
      // same narrowing where they fit.
      if (std::fabs(plain[i - 1]) > 3.4e38) continue;
      ASSERT_TRUE(SameNumber(plain[i - 1], items[i])) << "text \"" << text << "\" item " << i;
    }
  }
}

// 400,000 items, a few KB once zipped: decoded in one pass.
TEST_F(DecodersAgainstPlainWalk, AVeryLongListDecodesWhole) {
  std::string text = "[";
  for (int i = 0; i < 400000; ++i) text += i ? ",'p'" : "'p'";
  text += "]";
  QORListValQORUnicodeString names;
  Access::DecodeStringList(services, QORUnicodeString(text), 0, names);
  ASSERT_EQ(names.Size(), 400000);
  EXPECT_EQ(names[400000].ToUTF8(), "p");
  QORRawCollfloat values;
  Access::DecodeValueList(services, QORUnicodeString(text), values);
  EXPECT_EQ(values.Size(), 400000);
}

}  // namespace
