// The look-ups that every material resolution makes, against the size of
// what they look in: the material cache, the walk of "QORMaterialRef.zeph",
// the walk of "QORRepImage.zeph" and the comparison of a string with a
// literal. Each indexed look-up is shown beside the plain one it replaces.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "QORLightXmlElementItf.h"
#include "QORRmaImportServices.h"
#include "QORRmaWalkIndex.h"
#include "QORTestSupport.h"
#include "QORZephArchive.h"

namespace {

using S = QORRmaImportServices;

// The cache with n keys "1".."n" (and no materials behind them).
void FillCache(int n) {
  S::_MaterialListId.RemoveAll(1);
  S::_GraphicMaterialList.RemoveAll(1);
  for (int i = 1; i <= n; ++i) {
    S::_MaterialListId.Append(QORUnicodeString(std::to_string(i)));
    S::_GraphicMaterialList.Append(nullptr);
  }
}

void EmptyCache() {
  S::_MaterialListId.RemoveAll(1);
  S::_GraphicMaterialList.RemoveAll(1);
}

// The last key cached and one never cached, asked in turn.
void BM_CacheLookup(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  FillCache(n);
  const QORUnicodeString last(std::to_string(n)), absent("absent");
  for (auto _ : state) {
    benchmark::DoNotOptimize(S::FindCachedMaterial(last));
    benchmark::DoNotOptimize(S::FindCachedMaterial(absent));
  }
  EmptyCache();
}
BENCHMARK(BM_CacheLookup)->RangeMultiplier(10)->Range(10, 100000);

// Look-ups spread over a cache of n keys, as a large import makes them: a
// key asked once, then cached (two in three), or asked again after it was
// cached (one in three), as many keys asked as cached so that the look-ups
// reach all of the index rather than a few of its lines. (Filling the
// cache with a million keys takes a few seconds.)
void BM_CacheLookupSpread(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  FillCache(n);
  std::vector<QORUnicodeString> asked;
  unsigned draw = 2026;
  for (int i = 0; i < n; ++i) {
    draw = draw * 1103515245u + 12345u;
    const unsigned number = (draw >> 4) % static_cast<unsigned>(n);
    // Keys beyond n were never cached.
    asked.emplace_back(std::to_string(i % 3 == 0 ? number + 1 : n + 1 + number));
  }
  // The index is built at the first look-up, outside the timing.
  benchmark::DoNotOptimize(S::FindCachedMaterial(asked[0]));
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(S::FindCachedMaterial(asked[next]));
    next = (next + 1) % asked.size();
  }
  EmptyCache();
}
BENCHMARK(BM_CacheLookupSpread)->RangeMultiplier(10)->Range(1000, 1000000);

void BM_CacheLookupPlainScan(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  FillCache(n);
  const QORUnicodeString last(std::to_string(n)), absent("absent");
  auto scan = [](const QORUnicodeString& key) -> QORBaseUnknown* {
    for (int i = 1; i <= S::_MaterialListId.Size(); ++i)
      if (key == S::_MaterialListId[i]) return S::_GraphicMaterialList[i];
    return nullptr;
  };
  for (auto _ : state) {
    benchmark::DoNotOptimize(scan(last));
    benchmark::DoNotOptimize(scan(absent));
  }
  EmptyCache();
}
BENCHMARK(BM_CacheLookupPlainScan)->RangeMultiplier(10)->Range(10, 10000);

// An archive whose "QORMaterialRef.zeph" names n materials and whose
// "QORRepImage.zeph" lists n images.
struct Archive {
  explicit Archive(int n) {
    std::string references = "<R>", images = "<I><QORRepImage>";
    for (int i = 1; i <= n; ++i) {
      references += "<QORMaterialRef><QORMatReference id=\"" + std::to_string(i) +
                    "\"/><MaterialDomain associatedFile=\"urn:a:D" + std::to_string(i) + ".zeph\"/></QORMaterialRef>";
      images += "<QORRepresentationImage id=\"" + std::to_string(i) + "\" associatedFile=\"urn:a:t" +
                std::to_string(i) + ".png\"/>";
    }
    QORZephArchive::FromEntries({qortest::TextEntry("QORMaterialRef.zeph", references + "</R>"),
                                 qortest::TextEntry("QORRepImage.zeph", images + "</QORRepImage></I>")},
                                manager);
    manager->GetEntryRootElement(QORUnicodeString("QORMaterialRef.zeph"), references_);
    manager->GetEntryRootElement(QORUnicodeString("QORRepImage.zeph"), images_);
  }
  ~Archive() { manager->Release(); }
  QORIZephImportManager* manager = nullptr;
  QORLightXmlElementItf* references_ = nullptr;
  QORLightXmlElementItf* images_ = nullptr;
};

// The walk as it was: every reference visited for every look-up.
int PlainReferenceWalk(const QORLightXmlElementItf& root, unsigned int number) {
  int found = 0;
  QORChildPosition position = root.GetFirstChildPosition();
  while (position) {
    const QORLightXmlElementItf* reference = root.GetNextChild(position);
    if (!reference || reference->GetTagName() != "QORMaterialRef") continue;
    bool matches = false;
    QORChildPosition inner = reference->GetFirstChildPosition();
    while (inner) {
      const QORLightXmlElementItf* child = reference->GetNextChild(inner);
      if (child->GetTagName() == "QORMatReference") {
        unsigned int id = 0;
        child->GetAttributeValue(QORUnicodeString("id")).ConvertToNum(&id, "%u");
        matches = id == number;
      } else if (matches && child->GetTagName() == "MaterialDomain") {
        ++found;
      }
    }
  }
  return found;
}

void BM_ReferenceWalkIndexed(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Archive archive(n);
  unsigned int number = 0;
  for (auto _ : state) {
    QORRmaWalkIndex::Elements domains;
    QORRmaWalkIndex::MaterialDomains(*archive.references_, 1 + number++ % static_cast<unsigned int>(n), domains);
    benchmark::DoNotOptimize(domains.data());
  }
}
BENCHMARK(BM_ReferenceWalkIndexed)->RangeMultiplier(10)->Range(10, 10000);

void BM_ReferenceWalkPlain(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Archive archive(n);
  unsigned int number = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(PlainReferenceWalk(*archive.references_, 1 + number++ % static_cast<unsigned int>(n)));
}
BENCHMARK(BM_ReferenceWalkPlain)->RangeMultiplier(10)->Range(10, 10000);

void BM_ImageWalkIndexed(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Archive archive(n);
  unsigned int id = 0;
  for (auto _ : state) {
    QORRmaWalkIndex::Elements images;
    QORRmaWalkIndex::RepresentationImages(*archive.images_, 1 + id++ % static_cast<unsigned int>(n), images);
    benchmark::DoNotOptimize(images.data());
  }
}
BENCHMARK(BM_ImageWalkIndexed)->RangeMultiplier(10)->Range(10, 10000);

// A property name compared with the names a rendering feature may carry,
// as the reader does for every property.
const char* const kNames[] = {"AmbientCoef", "AmbientColor", "DiffuseCoef", "DiffuseColor", "SpecularCoef",
                              "SpecularColor", "SpecularExponent", "Transparency", "Reflectivity"};

void BM_CompareWithLiterals(benchmark::State& state) {
  const QORUnicodeString name("Reflectivity");
  for (auto _ : state) {
    int equal = 0;
    for (const char* literal : kNames) equal += name == literal ? 1 : 0;
    benchmark::DoNotOptimize(equal);
  }
}
BENCHMARK(BM_CompareWithLiterals);

// The comparison as it was: a string built from the literal first.
void BM_CompareWithStringsBuiltFromLiterals(benchmark::State& state) {
  const QORUnicodeString name("Reflectivity");
  for (auto _ : state) {
    int equal = 0;
    for (const char* literal : kNames) equal += name == QORUnicodeString(literal) ? 1 : 0;
    benchmark::DoNotOptimize(equal);
  }
}
BENCHMARK(BM_CompareWithStringsBuiltFromLiterals);

}  // namespace

BENCHMARK_MAIN();
