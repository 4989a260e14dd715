// Any bytes as the material reference entry and a domain entry of an
// archive: the whole import path must end in a result code, with every
// material freed at the idle flush.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "QORLightXmlElementItf.h"
#include "QORRmaImportServices.h"
#include "QORZephArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const size_t half = size / 2;
  const std::string product = "<P><F><MaterialId id=\"#1\"/></F></P>";
  std::vector<QORZephArchive::Entry> entries = {
      {"QORMaterialRef.zeph", std::vector<unsigned char>(data, data + half)},
      {"D.zeph", std::vector<unsigned char>(data + half, data + size)},
      {"P.xml", std::vector<unsigned char>(product.begin(), product.end())}};
  QORIZephImportManager* manager = nullptr;
  QORZephArchive::FromEntries(entries, manager);
  {
    QORZephImportScope scope(manager);
    QORLightXmlElementItf* root = nullptr;
    manager->GetEntryRootElement("P.xml", root);
    QORChildPosition position = root->GetFirstChildPosition();
    QORLightXmlElementItf* face = root->GetNextChild(position);
    QORRmaImportServices services;
    list<QORGraphicMaterial> materials;
    list<unsigned int> multiplicities;
    services.UnStreamMaterial(*face, materials, multiplicities);
    for (int i = 0; i < multiplicities.Size(); ++i) delete multiplicities[i];
  }
  QORRmaImportServices::OnIdleCB(nullptr, 2, nullptr);
  manager->Release();
  return 0;
}
