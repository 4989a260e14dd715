// Any bytes as an XML entry: parsing and a full walk of the element tree
// must neither crash nor leak.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "QORLightXmlElementItf.h"
#include "QORZephArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  QORIZephImportManager* manager = nullptr;
  QORZephArchive::FromEntries({{"e.xml", std::vector<unsigned char>(data, data + size)}}, manager);
  QORLightXmlElementItf* root = nullptr;
  if (manager && manager->GetEntryRootElement("e.xml", root) >= 0 && root) {
    std::vector<QORLightXmlElementItf*> stack{root};
    while (!stack.empty()) {
      QORLightXmlElementItf* element = stack.back();
      stack.pop_back();
      (void)element->GetAttributeValue("id").GetLengthInChar();
      (void)element->GetTextValue().ToUTF8();
      QORChildPosition position = element->GetFirstChildPosition();
      while (position)
        if (QORLightXmlElementItf* child = element->GetNextChild(position)) stack.push_back(child);
    }
  }
  if (manager) manager->Release();
  return 0;
}
