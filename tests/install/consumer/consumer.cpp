// A third-party host built against the installed tree: it links both
// libraries, reaches the plug-in's marker and the platform's strings, and
// finds the component that the plug-in registered when it was loaded.
#include <cstdio>
#include <string>
#include <vector>

#include "QORFillDictionary.h"
#include "QORIXMLMeshMaterialStreaming.h"
#include "QORRmaImportEntryPoints.h"
#include "QORUnicodeString.h"

int main() {
  const QORUnicodeString text("urn:zeph:file.zeph#12");
  if (NORVALE_KDK2_INTERNAL_QORRmaImport() != 1) return 1;
  if (text.SearchSubString("#", 0, QORUnicodeString::Backward) != 18) return 1;
  const std::vector<std::string> components =
      QORDictionary::FindImplementations(IID_QORIXMLMeshMaterialStreaming, "RenderingMaterial");
  if (components != std::vector<std::string>{"XMLMeshMaterialUnStream"}) return 1;
  QORBaseUnknown* component = nullptr;
  if (QORDictionary::CreateComponent(components.front().c_str(), component) < 0 || !component) return 1;
  component->Release();
  std::puts("consumer: ok");
  return 0;
}
