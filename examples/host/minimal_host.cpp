// A minimal host of the QORRmaImport plug-in: it does what the platform's
// archive importer does, in the fewest steps, and prints one line per
// material-bearing element. Usage: minimal_host ARCHIVE
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "QORApplication.h"
#include "QORFillDictionary.h"
#include "QORGraphicMaterial.h"
#include "QORIXMLMeshMaterialStreaming.h"
#include "QORLightXmlElementItf.h"
#include "QORPluginLoader.h"
#include "QORRmaImportPlugin.h"
#include "QORZephArchive.h"

namespace {

bool HasMaterialChild(const QORLightXmlElementItf& element) {
  QORChildPosition position = element.GetFirstChildPosition();
  while (position) {
    const QORLightXmlElementItf* child = element.GetNextChild(position);
    if (child && (child->GetTagName() == "MaterialId" || child->GetTagName() == "QORMatConnection")) return true;
  }
  return false;
}

// Hands every material-bearing element of the tree to the component, in
// document order; returns how many gave a material.
int ImportTree(const QORLightXmlElementItf& root, QORIXMLMeshMaterialStreaming& streaming, int& elements) {
  int materials = 0;
  std::vector<const QORLightXmlElementItf*> stack{&root};
  while (!stack.empty()) {
    const QORLightXmlElementItf* element = stack.back();
    stack.pop_back();
    if (HasMaterialChild(*element)) {
      ++elements;
      // The material stays the plug-in's: its cache holds it until the
      // next idle notification.
      QORGraphicMaterial* material = nullptr;
      const HRESULT result = streaming.UnStreamMaterial(*element, material);
      std::printf("%s: %s\n", element->GetTagName().ToUTF8().c_str(),
                  SUCCEEDED(result) && material ? "material" : "no material");
      if (SUCCEEDED(result) && material) ++materials;
    }
    std::vector<const QORLightXmlElementItf*> children;
    QORChildPosition position = element->GetFirstChildPosition();
    while (position)
      if (const QORLightXmlElementItf* child = element->GetNextChild(position)) children.push_back(child);
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  return materials;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: minimal_host ARCHIVE\n");
    return 2;
  }

  // 1. The main application: the plug-in arms its cache flush on it.
  QORApplication application("minimal_host");

  // 2. Extracted images and shader files go to $QORTemp; without it
  //    textured and shader materials cannot be made.
  std::string temp;
  if (!getenv("QORTemp")) {
    temp = (std::filesystem::temp_directory_path() / "minimal_host-XXXXXX").string();
    if (!mkdtemp(temp.data())) return 1;
    setenv("QORTemp", temp.c_str(), 1);
  }

  // 3. The plug-in, by name: found through QOR_PLUGIN_PATH, next to the
  //    program, or next to the platform library (where it is installed).
  std::string error;
  if (FAILED(QORPluginLoader::LoadByName(QORRmaImportPlugin::LibraryName, &error))) {
    std::fprintf(stderr, "minimal_host: %s\n", error.c_str());
    return 1;
  }

  // 4. Its component, through the dictionary: interface and framework.
  const std::vector<std::string> names =
      QORDictionary::FindImplementations(QORRmaImportPlugin::InterfaceId, QORRmaImportPlugin::Framework);
  QORBaseUnknown* component = nullptr;
  void* interface = nullptr;
  if (names.empty() || FAILED(QORDictionary::CreateComponent(names.front().c_str(), component)) ||
      FAILED(component->QueryInterface(QORRmaImportPlugin::InterfaceId, &interface)) || !interface) {
    std::fprintf(stderr, "minimal_host: no %s component under %s\n", QORRmaImportPlugin::InterfaceName,
                 QORRmaImportPlugin::Framework);
    if (component) component->Release();
    return 1;
  }
  auto* streaming = static_cast<QORIXMLMeshMaterialStreaming*>(interface);

  // 5. The archive, made the one being imported for the scope's lifetime.
  QORIZephImportManager* manager = nullptr;
  if (FAILED(QORZephArchive::Open(argv[1], manager, &error)) || !manager) {
    std::fprintf(stderr, "minimal_host: %s\n", error.c_str());
    streaming->Release();
    component->Release();
    return 1;
  }
  int elements = 0, materials = 0;
  {
    QORZephImportScope scope(manager);
    for (int i = 0; i < manager->GetEntryCount(); ++i) {
      QORLightXmlElementItf* root = nullptr;
      if (SUCCEEDED(manager->GetEntryRootElement(manager->GetEntryName(i), root)) && root)
        materials += ImportTree(*root, *streaming, elements);
    }
  }
  std::printf("elements: %d, materials: %d\n", elements, materials);

  // 6. The next idle moment: the plug-in's cache gives its materials back.
  application.ProcessIdle();

  manager->Release();
  streaming->Release();
  component->Release();
  if (!temp.empty()) std::filesystem::remove_all(temp);
  return 0;
}
