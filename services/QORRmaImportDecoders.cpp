// Decoders of the compound values that a rendering feature keeps as text in
// its "Value" attribute: bracketed lists of names or links, bracketed lists
// of numbers, and colour triples.
//
// The enclosing characters are dropped whatever they are, and no blank is
// trimmed. Short texts never make the string operations reach outside the
// string: they clamp, so a missing item reads as empty.
#include <string>

#include "QORLightXmlElementItf.h"
#include "QORRmaImportServices.h"
#include "QORRmaImportVocabulary.h"
#include "QORRmaToFloat.h"

namespace {

const char* const kComma = ",";

// text without its first and last character.
QORUnicodeString Inner(const QORUnicodeString& text) { return text.SubString(1, text.GetLengthInChar() - 2); }

// Calls item with each comma-separated piece of body, in order, the piece
// after the last comma included. The comma is one byte of the UTF-8 text
// and never part of another character, so the pieces are cut from the
// bytes, and a list costs time in proportion to its length whatever
// characters it holds.
template <class Item>
void ForEachItem(const QORUnicodeString& body, Item&& item) {
  const std::string& bytes = body.GetUTF8();
  size_t start = 0;
  for (size_t comma = bytes.find(kComma, start); comma != std::string::npos; comma = bytes.find(kComma, start)) {
    item(QORUnicodeString(bytes.substr(start, comma - start)));
    start = comma + 1;
  }
  item(QORUnicodeString(bytes.substr(start)));
}

}  // namespace

HRESULT QORRmaImportServices::DecodeStringList(QORUnicodeString text, int flag, QORListValQORUnicodeString& items) {
  if (text.GetLengthInChar() == 0) return E_FAIL;

  ForEachItem(Inner(text), [&](const QORUnicodeString& item) { items.Append(flag == 0 ? Inner(item) : item); });
  return S_OK;
}

HRESULT QORRmaImportServices::DecodeValueList(QORUnicodeString text, QORRawCollfloat& items) {
  if (text.GetLengthInChar() == 0) return E_FAIL;

  // Set once: an item that does not convert repeats the value before it.
  double number = 0.0;
  ForEachItem(Inner(text), [&](const QORUnicodeString& item) {
    item.ConvertToNum(&number, "%le");
    items.Append(QORRmaToFloat(number));
  });
  return S_OK;
}

HRESULT QORRmaImportServices::TranslateZephRGBColor(QORLightXmlElementItf* element, double& red, double& green,
                                                    double& blue) {
  if (!element) return E_FAIL;

  QORUnicodeString value = element->GetAttributeValue(QORUnicodeString(QORRmaVocabulary::ValueAttribute));
  value.Remove(value.GetLengthInChar() - 1, 1);
  value.Remove(0, 1);

  const QORUnicodeString comma(kComma);
  int position = value.SearchSubString(comma);
  if (position < 0) return E_FAIL;
  value.SubString(0, position).ConvertToNum(&red, "%le");
  value.Remove(0, position + 1);

  position = value.SearchSubString(comma);
  if (position < 0) return E_FAIL;
  value.SubString(0, position).ConvertToNum(&green, "%le");
  value.Remove(0, position + 1);

  if (value.GetLengthInChar() > 0) value.ConvertToNum(&blue, "%le");
  return S_OK;
}
