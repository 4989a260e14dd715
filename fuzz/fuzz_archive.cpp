// Any bytes as a Zeph archive file, imported the way the platform imports
// one: the file opened by the archive importer, the component found in the
// dictionary and created by its factory, every element with a "MaterialId"
// or "QORMatConnection" child unstreamed, files extracted into a private
// QORTemp, then the idle notification. Beyond the sanitizers' checks: after
// the flush no material and no texture image is alive, and the extraction
// folder holds regular files only.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "QORApplication.h"
#include "QORFillDictionary.h"
#include "QORGraphicMaterial.h"
#include "QORIXMLMeshMaterialStreaming.h"
#include "QORLightXmlElementItf.h"
#include "QORTexturePixelImage.h"
#include "QORZephArchive.h"

namespace {

using Element = const QORLightXmlElementItf;

std::string g_archiveFile;
std::string g_extractionFolder;
QORApplication* g_application = nullptr;

void Check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz_archive: %s\n", what);
  std::abort();
}

bool IsMaterialBearing(Element& element) {
  QORChildPosition position = element.GetFirstChildPosition();
  while (position) {
    Element* child = element.GetNextChild(position);
    if (child && (child->GetTagName() == "MaterialId" || child->GetTagName() == "QORMatConnection")) return true;
  }
  return false;
}

void ImportEntry(Element& root, QORIXMLMeshMaterialStreaming& streaming) {
  std::vector<Element*> stack{&root};
  while (!stack.empty()) {
    Element* element = stack.back();
    stack.pop_back();
    if (IsMaterialBearing(*element)) {
      QORGraphicMaterial* material = nullptr;
      streaming.UnStreamMaterial(*element, material);
    }
    QORChildPosition position = element->GetFirstChildPosition();
    while (position)
      if (Element* child = element->GetNextChild(position)) stack.push_back(child);
  }
}

// A 4 x 4 default environment map in a private resource folder: the default
// reflection path runs as in the platform, on an image small enough to keep
// the runs fast.
void WriteTinyEnvironmentMap(const std::string& folder) {
  unsigned char pixels[4 * 4 * 3];
  for (unsigned i = 0; i < sizeof pixels; ++i) pixels[i] = static_cast<unsigned char>(i * 13);
  const std::string path = folder + "/VELMO_EnvironmentMap_Default_256x256.png";
  Check(stbi_write_png(path.c_str(), 4, 4, 3, pixels, 4 * 3) != 0, "cannot write the environment map");
}

// Everything extracted must be a regular file; the folder is emptied for
// the next input.
void CheckAndEmptyExtractionFolder() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(g_extractionFolder, error)) {
    struct stat status {};
    Check(::lstat(entry.path().c_str(), &status) == 0 && S_ISREG(status.st_mode),
          "the extraction folder holds something other than a regular file");
    std::filesystem::remove(entry.path(), error);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/fuzz_archive.XXXXXX";
  Check(::mkdtemp(folder) != nullptr, "cannot make a private folder");
  g_archiveFile = std::string(folder) + "/input.zeph";
  g_extractionFolder = std::string(folder) + "/extracted";
  std::filesystem::create_directory(g_extractionFolder);
  const std::string settings = std::string(folder) + "/settings";
  std::filesystem::create_directory(settings);
  // Nothing of the machine's own: no settings, no trace channels.
  ::setenv("QORTemp", g_extractionFolder.c_str(), 1);
  ::setenv("QOR_SETTINGS_DIR", settings.c_str(), 1);
  ::unsetenv("QOR_TRACE");
  const std::string resources = std::string(folder) + "/resources";
  std::filesystem::create_directory(resources);
  WriteTinyEnvironmentMap(resources);
  ::setenv("QOR_RESOURCE_DIR", resources.c_str(), 1);
  g_application = new QORApplication("fuzz_archive");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  if (FILE* file = std::fopen(g_archiveFile.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }

  QORIZephImportManager* manager = nullptr;
  if (QORZephArchive::Open(g_archiveFile.c_str(), manager) < 0 || !manager) return 0;
  {
    QORZephImportScope scope(manager);
    const std::vector<std::string> components =
        QORDictionary::FindImplementations(IID_QORIXMLMeshMaterialStreaming, "RenderingMaterial");
    Check(components.size() == 1, "the component is not in the dictionary");
    QORBaseUnknown* component = nullptr;
    void* streaming = nullptr;
    Check(QORDictionary::CreateComponent(components[0].c_str(), component) == S_OK && component,
          "the factory creates no component");
    Check(component->QueryInterface(IID_QORIXMLMeshMaterialStreaming, &streaming) == S_OK && streaming,
          "the component has no streaming interface");
    auto* unstream = static_cast<QORIXMLMeshMaterialStreaming*>(streaming);
    for (int i = 0; i < manager->GetEntryCount(); ++i) {
      QORLightXmlElementItf* root = nullptr;
      if (manager->GetEntryRootElement(manager->GetEntryName(i), root) < 0 || !root) continue;
      ImportEntry(*root, *unstream);
    }
    unstream->Release();
    component->Release();
  }
  g_application->ProcessIdle();
  manager->Release();

  Check(QORGraphicMaterial::GetAliveCount() == 0, "a material is alive after the idle flush");
  Check(QORTexturePixelImage::GetAliveCount() == 0, "a texture image is alive after the idle flush");
  CheckAndEmptyExtractionFolder();
  return 0;
}
