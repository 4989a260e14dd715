// Plug-in loading by path or by name through the plug-in search path.
#include "QORPluginLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// Handles by the path or name they were loaded under. Libraries are never
// unloaded: their registrations, meta objects and code must outlive every
// object they made.
struct LoadedLibraries {
  std::map<std::string, void*> handles;
};

LoadedLibraries& Loaded() {
  static LoadedLibraries* loaded = new LoadedLibraries;
  return *loaded;
}

void Remember(const std::string& key, void* handle) {
  LoadedLibraries& loaded = Loaded();
  loaded.handles.emplace(key, handle);
}

void* Open(const std::string& path, std::string& message) {
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
  if (!handle) {
    const char* text = dlerror();
    message = text ? text : "unknown loader error";
  }
  return handle;
}

// The loader's message usually names the file already; it is only
// prefixed with the path when it does not.
std::string Describe(const std::string& path, const std::string& message) {
  if (message.compare(0, path.size(), path) == 0) return message;
  return path + ": " + message;
}

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

std::string ExecutableFolder() {
  char buffer[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (length <= 0) return std::string();
  std::string path(buffer, static_cast<size_t>(length));
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::vector<std::string> SearchFolders() {
  std::vector<std::string> folders;
  if (const char* variable = std::getenv("QOR_PLUGIN_PATH")) {
    std::string list = variable;
    size_t start = 0;
    while (start <= list.size()) {
      size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      // An empty element would mean the current folder to a shell; a host's
      // working folder is no place to take code from, so it is skipped.
      if (end > start) folders.push_back(list.substr(start, end - start));
      start = end + 1;
    }
  }
  std::string exe = ExecutableFolder();
  if (!exe.empty()) {
    folders.push_back(exe);
    folders.push_back(exe == "/" ? std::string("/../lib") : exe + "/../lib");
  }
  return folders;
}

}  // namespace

HRESULT QORPluginLoader::LoadByPath(const char* path, std::string* error) {
  if (!path || !*path) {
    SetError(error, "no library path given");
    return E_INVALIDARG;
  }
  std::string message;
  void* handle = Open(path, message);
  if (!handle) {
    SetError(error, "cannot load library: " + Describe(path, message));
    return E_FAIL;
  }
  Remember(path, handle);
  return S_OK;
}

HRESULT QORPluginLoader::LoadByName(const char* name, std::string* error) {
  if (!name || !*name) {
    SetError(error, "no library name given");
    return E_INVALIDARG;
  }
  std::string bare = name;
  if (bare.find('/') != std::string::npos) {
    SetError(error, std::string("library name \"") + bare + "\" holds a path; load it by path");
    return E_INVALIDARG;
  }
  std::string file = "lib" + bare + ".so";
  std::vector<std::string> folders = SearchFolders();
  std::string tried;
  for (const std::string& folder : folders) {
    std::string path = folder + "/" + file;
    std::string message;
    void* handle = Open(path, message);
    if (handle) {
      Remember(bare, handle);
      Remember(path, handle);
      return S_OK;
    }
    tried += "\n  " + Describe(path, message);
  }
  if (folders.empty()) tried = "\n  (no folder to search: QOR_PLUGIN_PATH unset and the executable's folder unknown)";
  SetError(error, "cannot load " + file + "; tried:" + tried);
  return E_FAIL;
}

void* QORPluginLoader::GetHandle(const char* pathOrName) {
  if (!pathOrName) return nullptr;
  LoadedLibraries& loaded = Loaded();
  auto found = loaded.handles.find(pathOrName);
  return found == loaded.handles.end() ? nullptr : found->second;
}
