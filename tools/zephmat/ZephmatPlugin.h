// The plug-in as the platform sees it: loaded by name, its component found
// in the dictionary by interface and framework, created through its
// factory, called through QORIXMLMeshMaterialStreaming.
#pragma once

#include <string>

#include "QORIXMLMeshMaterialStreaming.h"

class QORListPtrQORBaseUnknown;
class QORListValQORUnicodeString;

class ZephmatPlugin {
public:
  ZephmatPlugin() = default;
  ~ZephmatPlugin();
  ZephmatPlugin(const ZephmatPlugin&) = delete;
  ZephmatPlugin& operator=(const ZephmatPlugin&) = delete;

  // Loads the library and creates the component. false with error set
  // when any step fails.
  bool Load(std::string& error);

  QORIXMLMeshMaterialStreaming* Streaming() const { return _streaming; }
  // The plug-in's process-wide material cache, read for the report.
  const QORListValQORUnicodeString* CacheKeys() const { return _cacheKeys; }
  const QORListPtrQORBaseUnknown* CacheMaterials() const { return _cacheMaterials; }

private:
  QORBaseUnknown* _component = nullptr;
  QORIXMLMeshMaterialStreaming* _streaming = nullptr;
  const QORListValQORUnicodeString* _cacheKeys = nullptr;
  const QORListPtrQORBaseUnknown* _cacheMaterials = nullptr;
};
