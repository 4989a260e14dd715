// Any bytes as a Zeph archive file, imported the way the platform imports
// one: the file opened by the archive importer, the component found in the
// dictionary and created by its factory, every element with a "MaterialId"
// or "QORMatConnection" child unstreamed, files extracted into a private
// QORTemp, then the idle notification. Beyond the sanitizers' checks: after
// the flush no material and no texture image is alive, and the extraction
// folder holds regular files only. One input in three is imported twice,
// without and then with the work ahead (worker threads reading the entries
// and decoding the images ahead of the walk): both imports must give the
// same results, element for element.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#include <fcntl.h>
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
#include "QORDiagnostics.h"
#include "QORIShader.h"
#include "QORMappingOperator.h"
#include "QORSettingRepository.h"
#include "QORString.h"
#include "QORFillDictionary.h"
#include "QORGraphicMaterial.h"
#include "QORIXMLMeshMaterialStreaming.h"
#include "QORLightXmlElementItf.h"
#include "QORTexturePixelImage.h"
#include "QORTrace.h"
#include "QORWorkAhead.h"
#include "QORZephArchive.h"

namespace {

using Element = const QORLightXmlElementItf;

std::string g_archiveFile;
std::string g_extractionFolder;
std::string g_settingsWithImage;  // settings naming an environment image
std::string g_noSettings;         // an empty settings folder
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

// What an import gave, element by element, for comparing two imports.
std::string g_transcript;

void Note(double value) {
  g_transcript += std::to_string(value);
  g_transcript += ' ';
}

// Reads back everything a material holds, as a host's report does, and
// notes it in the transcript.
void Describe(const QORGraphicMaterial& material) {
  int value = 0;
  float r = 0, g = 0, b = 0;
  material.GetMaterialPropertiesActivation(value);
  Note(value);
  for (int type = 0; type < 3; ++type) {
    material.GetColor(static_cast<QORColorType>(type), r, g, b);
    Note(r), Note(g), Note(b);
  }
  for (int type = 0; type < 6; ++type) {
    material.GetCoefficient(static_cast<QORCoefficientType>(type), r);
    Note(r);
  }
  material.GetMappingFunction(value);
  Note(value);
  material.GetTextureFunction(value);
  Note(value);
  material.GetTextureWrapping(QORComposanteU, value);
  Note(value);
  material.GetTextureWrapping(QORComposanteV, value);
  Note(value);
  if (const QORTexturePixelImage* image = material.GetTextureImage()) {
    int width = 0, height = 0;
    image->GetSize(width, height);
    Note(width), Note(height), Note(static_cast<double>(image->GetFormat()));
    const unsigned char* pixels = image->GetPixels();
    if (pixels && image->GetByteCount() > 0) {
      // Touches the last byte, so the sanitizer sees storage too short;
      // the pixels are summed, so another image's pixels show.
      const volatile unsigned char last = pixels[image->GetByteCount() - 1];
      (void)last;
      unsigned long long sum = 0;
      for (long long i = 0; i < image->GetByteCount(); ++i) sum = sum * 31 + pixels[i];
      g_transcript += std::to_string(sum);
      g_transcript += ' ';
    }
  }
  if (const QORMappingOperator* mapping = material.GetMappingOperator()) Note(static_cast<double>(mapping->GetType()));
  material.getShaderMode(value);
  Note(value);
  QORString file;
  material.getShaderFileName(file);
  g_transcript += file.CastToCharPtr() ? file.CastToCharPtr() : "";
  if (const QORIShader* shader = material.GetShader())
    for (int i = 0; i < shader->GetParameterCount(); ++i) g_transcript += " " + shader->GetParameter(i)->name;
  g_transcript += '\n';
}

void ImportEntry(Element& root, QORIXMLMeshMaterialStreaming& streaming) {
  std::vector<Element*> stack{&root};
  while (!stack.empty()) {
    Element* element = stack.back();
    stack.pop_back();
    if (IsMaterialBearing(*element)) {
      QORGraphicMaterial* material = nullptr;
      const HRESULT result = streaming.UnStreamMaterial(*element, material);
      g_transcript += std::to_string(result) + (material ? " material " : " none\n");
      if (result >= 0 && material) Describe(*material);
      else if (material) g_transcript += '\n';
      for (const QORDiagnostic& reason : QORDiagnostics::Take()) g_transcript += "  " + reason.rule + "\n";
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
  g_noSettings = std::string(folder) + "/settings";
  g_settingsWithImage = std::string(folder) + "/settings-image";
  std::filesystem::create_directory(g_noSettings);
  std::filesystem::create_directory(g_settingsWithImage);
  // Nothing of the machine's own: no settings, no trace channels.
  ::setenv("QORTemp", g_extractionFolder.c_str(), 1);
  ::setenv("QOR_SETTINGS_DIR", g_noSettings.c_str(), 1);
  ::unsetenv("QOR_TRACE");
  const std::string resources = std::string(folder) + "/resources";
  std::filesystem::create_directory(resources);
  WriteTinyEnvironmentMap(resources);
  ::setenv("QOR_RESOURCE_DIR", resources.c_str(), 1);
  if (FILE* file = std::fopen((g_settingsWithImage + "/MaterialOptionsSettings.conf").c_str(), "w")) {
    std::fprintf(file, "EnvImagePath = %s/VELMO_EnvironmentMap_Default_256x256.png\nEnvImageType = 1\n",
                 resources.c_str());
    std::fclose(file);
  }
  // The reasons are collected, as the host collects them.
  QORDiagnostics::SetEnabled(true);
  // Trace lines, when a run turns the channels on, go nowhere: they are
  // fuzzed for what they do with the archive's names and values, not read.
  QORTrace::RedirectAll(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  g_application = new QORApplication("fuzz_archive");
  return 0;
}

namespace {

// One import of the archive file, as a host runs it; the transcript of
// what it gave.
std::string ImportOnce() {
  g_transcript.clear();
  QORDiagnostics::Take();
  QORIZephImportManager* manager = nullptr;
  if (QORZephArchive::Open(g_archiveFile.c_str(), manager) < 0 || !manager) return "not opened";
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
      const HRESULT opened = manager->GetEntryRootElement(manager->GetEntryName(i), root);
      g_transcript += "entry " + std::to_string(i) + " " + std::to_string(opened) + "\n";
      for (const QORDiagnostic& reason : QORDiagnostics::Take()) g_transcript += "  " + reason.rule + "\n";
      if (opened < 0 || !root) continue;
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
  QORDiagnostics::Take();
  return g_transcript;
}

}  // namespace

namespace {

// The first line where the two transcripts differ, on standard error, so
// that a finding says what differed without a second run.
void ShowFirstDifference(const std::string& plain, const std::string& ahead) {
  size_t at = 0;
  while (at < plain.size() && at < ahead.size() && plain[at] == ahead[at]) ++at;
  const size_t start = at == 0 ? 0 : plain.rfind('\n', at - 1) + 1;  // npos + 1 is 0
  auto line = [start](const std::string& text) { return text.substr(start, text.find('\n', start) - start); };
  std::fprintf(stderr, "fuzz_archive: plain:      %s\nfuzz_archive: work ahead: %s\n", line(plain).c_str(),
               line(ahead).c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // Inputs of odd length run with settings that name the environment
  // image, the others without settings: both ways of finding it are fuzzed.
  QORSettingRepository::SetSettingsDirectory((size % 2 ? g_settingsWithImage : g_noSettings).c_str());
  // One input in five with every trace channel on.
  QORTrace::Enable("all", size % 5 == 0 ? 9 : 0);
  if (FILE* file = std::fopen(g_archiveFile.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  if (size % 3 != 0) {
    ImportOnce();
    return 0;
  }
  const std::string plain = ImportOnce();
  std::string ahead;
  {
    QORWorkAhead::Scope workAhead;
    ahead = ImportOnce();
  }
  if (plain != ahead) ShowFirstDifference(plain, ahead);
  Check(plain == ahead, "the import with the work ahead differs from the plain import");
  return 0;
}
