// The cache look-up through its key index against the plain scan of the key
// list from position 1: the same material for every key after any sequence
// of insertions (duplicate keys included), replacements, removals of the
// last entry and idle flushes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QORGraphicMaterial.h"
#include "QORRmaImportServices.h"
#include "QORTestImportFixture.h"

namespace {

using S = QORRmaImportServices;

// The look-up as a scan, kept as the reference.
QORGraphicMaterial* PlainFind(const QORUnicodeString& key) {
  for (int i = 1; i <= S::_MaterialListId.Size(); ++i)
    if (key == S::_MaterialListId[i]) return static_cast<QORGraphicMaterial*>(S::_GraphicMaterialList[i]);
  return nullptr;
}

struct Script {
  const char* name;
  int keys;       // distinct keys drawn from
  int steps;
  int appendShare;  // out of 100; the rest split between the other changes
};

// Test names show the case, not its bytes.
void PrintTo(const Script& c, std::ostream* out) { *out << c.name; }

class CacheIndex : public qortest::ImportFixture, public ::testing::WithParamInterface<Script> {
protected:
  void TearDown() override {
    S::_MaterialListId.RemoveAll(1);
    S::_GraphicMaterialList.RemoveAll(1);
    for (QORGraphicMaterial* material : _materials) material->SubReference();
  }

  QORGraphicMaterial* NewMaterial() {
    auto* material = new QORGraphicMaterial();
    material->AddReference();  // the test's, so the lists hold plain pointers
    _materials.push_back(material);
    return material;
  }

  std::vector<QORGraphicMaterial*> _materials;
};

TEST_P(CacheIndex, FindsWhatTheScanFinds) {
  const Script& script = GetParam();
  unsigned state = 2026;
  auto draw = [&](int n) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 8) % static_cast<unsigned>(n));
  };
  std::vector<QORUnicodeString> universe;
  for (int k = 0; k < script.keys; ++k) universe.emplace_back(std::to_string(k + 1));
  universe.emplace_back("07");  // equal as a number to "7", not as a key
  // Keys about the length the index holds in its slots, on either side of
  // it, and one of several bytes a character.
  universe.emplace_back("1234567890123456789");
  universe.emplace_back("12345678901234567890");
  universe.emplace_back("1234567890123456780");
  universe.emplace_back("urn:zeph:QORMaterialRef.zeph#7");
  universe.emplace_back("r\xC3\xA9" "f\xC3\xA9" "rence");

  for (int step = 0; step < script.steps; ++step) {
    const int choice = draw(100);
    const int size = S::_MaterialListId.Size();
    if (choice < script.appendShare || size == 0) {
      S::_MaterialListId.Append(universe[draw(static_cast<int>(universe.size()))]);
      S::_GraphicMaterialList.Append(NewMaterial());
    } else if (choice < script.appendShare + (100 - script.appendShare) / 2) {
      // A key replaced in place: a host or test editing the cache.
      S::_MaterialListId.Set(1 + draw(size), universe[draw(static_cast<int>(universe.size()))]);
    } else if (choice < 98) {
      S::_MaterialListId.RemoveLast();  // as a failed insertion does
    } else {
      S::_MaterialListId.RemoveAll(1);
      S::_GraphicMaterialList.RemoveAll(1);
    }
    for (const QORUnicodeString& key : universe) {
      ASSERT_EQ(S::FindCachedMaterial(key), PlainFind(key)) << "key " << key.ToUTF8() << " after step " << step;
    }
    ASSERT_EQ(S::FindCachedMaterial(QORUnicodeString("absent")), nullptr);
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, CacheIndex,
                         ::testing::Values(Script{"FewKeysManyDuplicates", 5, 400, 70},
                                           Script{"ManyKeysMostlyAppends", 300, 600, 90},
                                           Script{"ChurnOfEveryKind", 40, 600, 40}),
                         [](const ::testing::TestParamInfo<Script>& info) { return std::string(info.param.name); });

}  // namespace
