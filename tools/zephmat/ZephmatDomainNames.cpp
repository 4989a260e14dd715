// Domain names read from the archive's reference list and domain entries,
// through the import manager's kept trees.
#include "ZephmatDomainNames.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "QORIZephImportManager.h"
#include "QORLightXmlElementItf.h"

namespace {

using Element = const QORLightXmlElementItf;

bool Is(Element& element, const char* tag) { return element.GetTagName().GetUTF8() == tag; }

// The entry an "associatedFile" URN names: the text after its last ":",
// as the reference reader reads it.
QORUnicodeString EntryOfUrn(const std::string& urn) {
  const size_t colon = urn.rfind(':');
  return QORUnicodeString(colon == std::string::npos ? urn : urn.substr(colon + 1));
}

std::string Attribute(Element& element, const char* name) {
  return element.GetAttributeValue(QORUnicodeString(name)).ToUTF8();
}

}  // namespace

std::string ReferenceNumberText(const std::string& id) {
  size_t start = 0;
  while (start < id.size() && std::isspace(static_cast<unsigned char>(id[start]))) ++start;
  if (start == id.size() || !std::isdigit(static_cast<unsigned char>(id[start]))) return "";
  errno = 0;
  char* end = nullptr;
  const unsigned long long number = std::strtoull(id.c_str() + start, &end, 10);
  if (errno != 0) return "";
  return std::to_string(number);
}

std::unordered_map<std::string, std::string> DomainNames(QORIZephImportManager& manager) {
  // The reference list is read whole first: asking for a domain's tree may
  // let other trees go, so no tree is held while another is asked for.
  std::vector<std::pair<std::string, QORUnicodeString>> domains;  // reference number, domain entry
  QORLightXmlElementItf* root = nullptr;
  if (manager.GetEntryRootElement(QORUnicodeString("QORMaterialRef.zeph"), root) < 0 || !root) return {};
  for (QORChildPosition reference = root->GetFirstChildPosition(); reference;) {
    Element* material = root->GetNextChild(reference);
    if (!material || !Is(*material, "QORMaterialRef")) continue;
    std::string number;
    for (QORChildPosition child = material->GetFirstChildPosition(); child;) {
      Element* item = material->GetNextChild(child);
      if (!item) continue;
      if (Is(*item, "QORMatReference"))
        number = ReferenceNumberText(Attribute(*item, "id"));
      else if (Is(*item, "MaterialDomain") && !number.empty())
        domains.emplace_back(number, EntryOfUrn(Attribute(*item, "associatedFile")));
    }
  }
  std::unordered_map<std::string, std::string> names;
  for (const auto& [number, entry] : domains) {
    if (names.count(number)) continue;
    QORLightXmlElementItf* domain = nullptr;
    if (manager.GetEntryRootElement(entry, domain) < 0 || !domain) continue;
    if (std::string name = Attribute(*domain, "name"); !name.empty()) names.emplace(number, std::move(name));
  }
  return names;
}
