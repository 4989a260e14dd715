/*
 * Loads the plug-in library, reads the interface id from it, and uses that id to find, create and
 * query the component. Each step needs the one before, and the first failure ends Load with a
 * message. The accessors give null until Load has set their pointers.
 */
#include "ZephmatPlugin.h"

#include <dlfcn.h>

#include <vector>

#include "QORFillDictionary.h"
#include "QORPluginLoader.h"
#include "QORRmaImportPlugin.h"

namespace {
constexpr const char* kPluginName = QORRmaImportPlugin::LibraryName;
constexpr const char* kFramework = QORRmaImportPlugin::Framework;
// The exported statics of the import services, by their linker names: the
// host reads the cache without linking the plug-in.
constexpr const char* kCacheKeysSymbol = "_ZN20QORRmaImportServices15_MaterialListIdE";
// In these mangled names a number is the length of the name after it, as 20 for
// QORRmaImportServices. Renaming the class or member makes the lookup give null.
constexpr const char* kCacheMaterialsSymbol = "_ZN20QORRmaImportServices20_GraphicMaterialListE";
}  // namespace

// The component and the interface from QueryInterface each hold their own reference, so both are
// released.
ZephmatPlugin::~ZephmatPlugin() {
  if (_streaming) _streaming->Release();
  if (_component) _component->Release();
}

bool ZephmatPlugin::Load(std::string& error) {
  std::string loadError;
  if (QORPluginLoader::LoadByName(kPluginName, &loadError) < 0) {
    error = "cannot load the plug-in " + std::string(kPluginName) + ": " + loadError;
    return false;
  }
  void* handle = QORPluginLoader::GetHandle(kPluginName);
  const auto* iid = handle ? static_cast<const IID*>(dlsym(handle, "IID_QORIXMLMeshMaterialStreaming")) : nullptr;
  if (!iid) {
    error = "the plug-in does not define IID_QORIXMLMeshMaterialStreaming";
    return false;
  }
  // Missing cache symbols do not fail Load; the pointers just stay null.
  _cacheKeys = static_cast<const QORListValQORUnicodeString*>(dlsym(handle, kCacheKeysSymbol));
  _cacheMaterials = static_cast<const QORListPtrQORBaseUnknown*>(dlsym(handle, kCacheMaterialsSymbol));

  const std::vector<std::string> components = QORDictionary::FindImplementations(*iid, kFramework);
  if (components.empty()) {
    error = "no component implements QORIXMLMeshMaterialStreaming under " + std::string(kFramework);
    return false;
  }
  // When several components qualify, the first one listed is used.
  if (QORDictionary::CreateComponent(components.front().c_str(), _component) < 0 || !_component) {
    error = "cannot create " + components.front() + " through its factory";
    return false;
  }
  void* streaming = nullptr;
  if (_component->QueryInterface(*iid, &streaming) < 0 || !streaming) {
    error = components.front() + " does not answer QORIXMLMeshMaterialStreaming";
    return false;
  }
  _streaming = static_cast<QORIXMLMeshMaterialStreaming*>(streaming);
  return true;
}
