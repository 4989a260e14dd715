// Loading of plug-in libraries. Loading runs the library's static
// initialisation, which registers its classes in the component dictionary.
// Libraries stay loaded until the process ends.
#pragma once

#include <string>

#include "QORPlatformExport.h"
#include "QORResult.h"

class QOR_PLATFORM_API QORPluginLoader {
public:
  // Loads the library at path. On failure error holds the loader's message.
  static HRESULT LoadByPath(const char* path, std::string* error = nullptr);
  // Loads "lib<name>.so" from the plug-in search path: the folders of
  // $QOR_PLUGIN_PATH (colon-separated), then the host executable's folder,
  // then its ../lib. On failure error names every place tried.
  static HRESULT LoadByName(const char* name, std::string* error = nullptr);
  // The handle of a loaded library (dlopen's), or null.
  static void* GetHandle(const char* pathOrName);
};
