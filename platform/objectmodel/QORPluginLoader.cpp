// Plug-in loading by path or by name through the plug-in search path.
#include "QORPluginLoader.h"

#include <dlfcn.h>
#include <link.h>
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

// The folder part of a file's path, or empty when it has none.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string ExecutableFolder() {
  char buffer[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (length <= 0) return std::string();
  return FolderOf(std::string(buffer, static_cast<size_t>(length)));
}

// The folder of the platform library itself: plug-ins are installed next
// to it, so any host that uses the platform finds them there.
std::string PlatformFolder() {
  Dl_info info{};
  static const int anchor = 0;
  if (dladdr(static_cast<const void*>(&anchor), &info) == 0 || !info.dli_fname || !*info.dli_fname)
    return std::string();
  return FolderOf(info.dli_fname);
}

// The path of a library file already in the process (a host that links
// the plug-in) whose name is file or file followed by a version
// ("libX.so.1"), or empty.
std::string AlreadyLoaded(const std::string& file) {
  struct Search {
    const std::string* file;
    std::string found;
  } search{&file, {}};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* search = static_cast<Search*>(data);
        if (!info->dlpi_name || !*info->dlpi_name) return 0;
        const std::string path = info->dlpi_name;
        const size_t slash = path.rfind('/');
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        const std::string& wanted = *search->file;
        if (name == wanted || (name.compare(0, wanted.size(), wanted) == 0 && name[wanted.size()] == '.')) {
          search->found = path;
          return 1;
        }
        return 0;
      },
      &search);
  return search.found;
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
  const std::string platform = PlatformFolder();
  if (!platform.empty()) folders.push_back(platform);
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
  // A library the host linked is already there: the search path does not
  // decide which copy is used, the process already has one. Folders that
  // QOR_PLUGIN_PATH names still come first.
  const bool fromVariable = std::getenv("QOR_PLUGIN_PATH") && *std::getenv("QOR_PLUGIN_PATH");
  std::vector<std::string> candidates;
  if (!fromVariable) {
    if (const std::string linked = AlreadyLoaded(file); !linked.empty()) candidates.push_back(linked);
  }
  for (const std::string& folder : folders) candidates.push_back(folder + "/" + file);
  std::string tried;
  for (const std::string& path : candidates) {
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
