// Costs of the import path: parsing an entry once and asking for it again,
// resolving a material on a cache miss and on a hit, decoding an image, and
// a failing reference with diagnostics off and on.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "QORDeleteListElements.h"
#include "QORDiagnostics.h"
#include "QORGraphicMaterial.h"
#include "QORLightXmlElementItf.h"
#include "QORPixelImage.h"
#include "QORRmaImportServices.h"
#include "QORTestSupport.h"
#include "QORWorkAhead.h"
#include "QORZephArchive.h"

namespace {

std::string LargeEntry(int elements) {
  std::string xml = "<Root>";
  for (int i = 0; i < elements; ++i)
    xml += "<Item id=\"" + std::to_string(i) + "\" Name=\"n\" Value=\"[0.1,0.2,0.3]\">text</Item>";
  return xml + "</Root>";
}

std::vector<QORZephArchive::Entry> MaterialArchive() {
  return {qortest::TextEntry("QORMaterialRef.zeph",
                             "<R><QORMaterialRef><QORMatReference id=\"1\"/>"
                             "<MaterialDomain associatedFile=\"urn:a:D.zeph\"/></QORMaterialRef></R>"),
          qortest::TextEntry("D.zeph",
                             "<D><F Alias=\"RenderingFeature\">"
                             "<P Name=\"AmbientCoef\" Value=\"0.1\"/><P Name=\"AmbientColor\" Value=\"[0.1,0.2,0.3]\"/>"
                             "<P Name=\"DiffuseCoef\" Value=\"0.5\"/><P Name=\"DiffuseColor\" Value=\"[0.4,0.5,0.6]\"/>"
                             "<P Name=\"SpecularCoef\" Value=\"0.9\"/><P Name=\"SpecularColor\" Value=\"[1,1,1]\"/>"
                             "<P Name=\"SpecularExponent\" Value=\"0.5\"/><P Name=\"Transparency\" Value=\"0\"/>"
                             "<P Name=\"Reflectivity\" Value=\"0.2\"/></F></D>"),
          qortest::TextEntry("P.xml", "<P><Face><MaterialId id=\"urn:a:QORMaterialRef.zeph#1\"/></Face></P>")};
}

// The first face of the product entry "P.xml": the element the material
// benchmarks import.
QORLightXmlElementItf* FirstFace(QORIZephImportManager& manager) {
  QORLightXmlElementItf* root = nullptr;
  manager.GetEntryRootElement("P.xml", root);
  QORChildPosition position = root->GetFirstChildPosition();
  return root->GetNextChild(position);
}

void Discard(list<QORGraphicMaterial>& materials, list<unsigned int>& multiplicities) {
  QORDeleteListElements(multiplicities);
  materials.Discard();
}

// One request for the face's materials, its lists freed (the materials
// stay cached).
void ImportFace(QORLightXmlElementItf& face) {
  QORRmaImportServices services;
  list<QORGraphicMaterial> materials;
  list<unsigned int> multiplicities;
  benchmark::DoNotOptimize(services.UnStreamMaterial(face, materials, multiplicities));
  Discard(materials, multiplicities);
}

void BM_FirstParseOfAnEntry(benchmark::State& state) {
  const auto entries = std::vector<QORZephArchive::Entry>{qortest::TextEntry("big.xml", LargeEntry(static_cast<int>(state.range(0))))};
  for (auto _ : state) {
    QORIZephImportManager* manager = nullptr;
    QORZephArchive::FromEntries(entries, manager);
    QORLightXmlElementItf* root = nullptr;
    manager->GetEntryRootElement("big.xml", root);
    benchmark::DoNotOptimize(root);
    manager->Release();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FirstParseOfAnEntry)->Arg(100)->Arg(10000);

void BM_EntryAskedAgain(benchmark::State& state) {
  QORIZephImportManager* manager = nullptr;
  QORZephArchive::FromEntries({qortest::TextEntry("big.xml", LargeEntry(10000))}, manager);
  QORLightXmlElementItf* root = nullptr;
  manager->GetEntryRootElement("big.xml", root);
  for (auto _ : state) {
    manager->GetEntryRootElement("big.xml", root);
    benchmark::DoNotOptimize(root);
  }
  manager->Release();
}
BENCHMARK(BM_EntryAskedAgain);

// hit = 1: the material stays cached between iterations; 0: flushed each time.
void BM_ResolveMaterial(benchmark::State& state) {
  QORIZephImportManager* manager = nullptr;
  QORZephArchive::FromEntries(MaterialArchive(), manager);
  QORZephImportScope scope(manager);
  QORLightXmlElementItf* face = FirstFace(*manager);
  const bool hit = state.range(0) == 1;
  for (auto _ : state) {
    ImportFace(*face);
    if (!hit) QORRmaImportServices::OnIdleCB(nullptr, 2, nullptr);
  }
  QORRmaImportServices::OnIdleCB(nullptr, 2, nullptr);
  manager->Release();
}
BENCHMARK(BM_ResolveMaterial)->Arg(0)->Arg(1);

void BM_DecodePNG(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const auto png = qortest::EncodePNG(size, size, 3, qortest::TestPixels(size, size, 3));
  for (auto _ : state) {
    QORPixelImage* image = QORDecodePixelImage(png.data(), static_cast<long long>(png.size()));
    benchmark::DoNotOptimize(image);
    if (image) image->Release();
  }
}
BENCHMARK(BM_DecodePNG)->Arg(64)->Arg(256);

// The first pass over a zip archive of 2,000 small entries and 20 images:
// every tree asked for once, in archive order, by the main thread alone
// (0) and with the work ahead reading the entries on a worker (1). Real
// time: the point is the two threads side by side.
void BM_WalkZipArchive(benchmark::State& state) {
  static const qortest::TempDir dir;
  static const std::string path = [] {
    std::vector<QORZephArchive::Entry> entries;
    for (int i = 0; i < 2000; ++i) {
      if (i % 100 == 50)
        entries.push_back(qortest::BinaryEntry("t" + std::to_string(i) + ".png",
                                               qortest::EncodePNG(64, 64, 3, qortest::TestPixels(64, 64, 3))));
      else
        entries.push_back(qortest::TextEntry("e" + std::to_string(i) + ".zeph", LargeEntry(20)));
    }
    return qortest::WriteZip(dir.file("walk.zeph"), entries);
  }();
  for (auto _ : state) {
    std::optional<QORWorkAhead::Scope> ahead;
    if (state.range(0) == 1) ahead.emplace();
    QORIZephImportManager* manager = nullptr;
    QORZephArchive::Open(path.c_str(), manager);
    for (int i = 0; i < manager->GetEntryCount(); ++i) {
      QORLightXmlElementItf* root = nullptr;
      manager->GetEntryRootElement(manager->GetEntryName(i), root);
      benchmark::DoNotOptimize(root);
    }
    manager->Release();
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_WalkZipArchive)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// A reference that names no material, with the platform's diagnostics off
// (0: what every import pays) and collected (1: what a host that shows
// reasons pays).
void BM_FailingReference(benchmark::State& state) {
  std::vector<QORZephArchive::Entry> entries = MaterialArchive();
  entries.back() = qortest::TextEntry("P.xml", "<P><Face><MaterialId id=\"urn:a:QORMaterialRef.zeph#9\"/></Face></P>");
  QORIZephImportManager* manager = nullptr;
  QORZephArchive::FromEntries(entries, manager);
  QORZephImportScope scope(manager);
  QORLightXmlElementItf* face = FirstFace(*manager);
  QORDiagnostics::SetEnabled(state.range(0) == 1);
  for (auto _ : state) {
    ImportFace(*face);
    benchmark::DoNotOptimize(QORDiagnostics::Take());
  }
  QORDiagnostics::SetEnabled(false);
  manager->Release();
}
BENCHMARK(BM_FailingReference)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
