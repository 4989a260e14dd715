// Any bytes as the material reference entry and a domain entry "D.zeph" of
// an archive (split at the first NUL byte): the whole import path must end
// in a result code, with every material freed at the idle flush.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "QORDeleteListElements.h"
#include "QORLightXmlElementItf.h"
#include "QORRmaImportServices.h"
#include "QORZephArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t half = nul ? static_cast<size_t>(nul - data) : size;
  const size_t rest = nul ? half + 1 : size;
  const std::string product = "<P><F><MaterialId id=\"urn:zeph:QORMaterialRef.zeph#1\"/></F></P>";
  std::vector<QORZephArchive::Entry> entries = {
      {"QORMaterialRef.zeph", std::vector<unsigned char>(data, data + half)},
      {"D.zeph", std::vector<unsigned char>(data + rest, data + size)},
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
    QORDeleteListElements(multiplicities);
  }
  QORRmaImportServices::OnIdleCB(nullptr, 2, nullptr);
  manager->Release();
  return 0;
}
