// The platform's resource folder and the lookup of images by bare name.
//
// The folder is, in this order: $QOR_RESOURCE_DIR when set and not empty;
// the build tree's folder when it exists (so the build tree works without
// installation); the folder next to the loaded platform library
// (<its folder>/<libdir-to-datadir>/QORRmaImport/resources), which follows a
// relocated installation; and last the installation folder the library was
// configured for.
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "QORPixelImage.h"

#ifndef QOR_RESOURCE_BUILD_DIR
#define QOR_RESOURCE_BUILD_DIR ""
#endif
#ifndef QOR_RESOURCE_INSTALL_DIR
#define QOR_RESOURCE_INSTALL_DIR ""
#endif
#ifndef QOR_INSTALL_PREFIX
#define QOR_INSTALL_PREFIX ""
#endif
#ifndef QOR_RESOURCE_FROM_LIBDIR
#define QOR_RESOURCE_FROM_LIBDIR "../share/QORRmaImport/resources"
#endif

namespace {

bool IsDirectory(const std::filesystem::path& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(path, error) && !error;
}

bool IsRegularFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && !error;
}

// The folder holding the shared object this function was loaded from.
std::filesystem::path FindLibraryFolder() {
  Dl_info info{};
  static const int anchor = 0;
  if (dladdr(static_cast<const void*>(&anchor), &info) == 0 || !info.dli_fname || !*info.dli_fname) return {};
  std::error_code error;
  std::filesystem::path library = std::filesystem::weakly_canonical(info.dli_fname, error);
  if (error) library = info.dli_fname;
  return library.parent_path();
}

// Found once: a loaded library does not move, and the lookup (a walk of
// every link on its path) would otherwise run for every image asked for by
// bare name.
const std::filesystem::path& LibraryFolder() {
  static const std::filesystem::path folder = FindLibraryFolder();
  return folder;
}

}  // namespace

QORString QORPixelImage::GetResourceDirectory() {
  if (const char* fromEnvironment = std::getenv("QOR_RESOURCE_DIR"); fromEnvironment && *fromEnvironment)
    return QORString(fromEnvironment);

  // The resources of the library's own tree come first: an installed copy
  // must not take the build tree's files, however it was built. In the
  // build tree the two are one folder.
  const std::filesystem::path& libraryFolder = LibraryFolder();
  if (!libraryFolder.empty()) {
    std::filesystem::path nextToLibrary = (libraryFolder / QOR_RESOURCE_FROM_LIBDIR).lexically_normal();
    if (IsDirectory(nextToLibrary)) return QORString(nextToLibrary.string());
  }

  const std::filesystem::path buildTree(QOR_RESOURCE_BUILD_DIR);
  if (IsDirectory(buildTree)) return QORString(buildTree.string());

  std::filesystem::path installed(QOR_RESOURCE_INSTALL_DIR);
  if (installed.is_relative() && *QOR_INSTALL_PREFIX) installed = std::filesystem::path(QOR_INSTALL_PREFIX) / installed;
  if (installed.is_absolute()) return QORString(installed.lexically_normal().string());
  return QORString();
}

QORString QORPixelImage::ResolveImageName(const QORString& name) {
  const std::string& text = name.str();
  // A name with a NUL in it would reach the file its first part names.
  if (text.empty() || text.find('\0') != std::string::npos) return QORString();
  const bool bare = text.find('/') == std::string::npos && text.find('.') == std::string::npos;
  if (!bare) return name;

  const QORString folder = GetResourceDirectory();
  if (folder.IsEmpty()) return QORString();
  static const char* const extensions[] = {".png", ".jpg", ".jpeg", ".bmp", ".tga"};
  for (const char* extension : extensions) {
    std::filesystem::path candidate = std::filesystem::path(folder.str()) / (text + extension);
    if (IsRegularFile(candidate)) return QORString(candidate.string());
  }
  return QORString();
}
