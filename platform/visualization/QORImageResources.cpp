// The platform's resource folder and the lookup of images by bare name.
//
// The folder is, in this order: $QOR_RESOURCE_DIR when set and not empty;
// the build tree's folder when it exists (so the build tree works without
// installation); the folder next to the loaded platform library
// (<its folder>/<libdir-to-datadir>/QORRmaImport/resources), which follows a
// relocated installation; and last the installation folder the library was
// configured for.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>

#include "QORPixelImage.h"
#include "detail/QORImageResolution.h"
#include "detail/QORWrittenFiles.h"
#include "detail/QORZephImportScopeState.h"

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

// A regular file (links followed) at path, its status in status.
bool IsRegularFile(const std::string& path, struct stat& status) {
  return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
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

// The resource folder beside the library, as a path (empty when the
// library's folder is unknown); whether it exists is asked at each use.
const std::string& NextToLibrary() {
  static const std::string folder =
      LibraryFolder().empty() ? std::string()
                              : (LibraryFolder() / QOR_RESOURCE_FROM_LIBDIR).lexically_normal().string();
  return folder;
}

const char* ResourceOverride() {
  const char* fromEnvironment = std::getenv("QOR_RESOURCE_DIR");
  return fromEnvironment && *fromEnvironment ? fromEnvironment : nullptr;
}

// folder / (name + extension) as std::filesystem joins them (name is bare:
// no separator), made without building paths, as it is made for every
// basic material.
std::string Candidate(const std::string& folder, const std::string& name, const char* extension) {
  std::string candidate;
  candidate.reserve(folder.size() + 1 + name.size() + 5);
  candidate = folder;
  if (!candidate.empty() && candidate.back() != '/') candidate += '/';
  candidate += name;
  candidate += extension;
  return candidate;
}

constexpr const char* kExtensions[] = {".png", ".jpg", ".jpeg", ".bmp", ".tga"};

// The last bare name found beside the library, as it was found, for the
// rest of the import in which it was looked at: every basic material asks
// for the built-in environment map by bare name, and looking at the file
// again for each would only tell what the first look told. Nothing the
// import does can change the file unseen: the one way this process writes
// files (QORFOpen) counts its openings of each file by its identity, and an
// opening of this one forgets the answer. Openings of other files (the
// extractions, one before nearly every material) leave it: QORFOpen writes
// only through a descriptor whose file it examined after opening it (a
// regular file with one name), so such a write changes that file alone,
// and this process frees no name it did not write, so none can put another
// file at this one's name. A change by another program while the import
// runs is seen from the next import on, as if it had come after this one:
// which materials would see it is a matter of timing anyway. A stamp too
// fresh to prove anything is not kept (the readers then read the file
// again, as always).
struct SettledName {
  bool valid = false;
  std::string name;
  std::string path;
  QORFileStamp stamp;
  const QORZephImportScope* scope = nullptr;
  unsigned long long constructions = 0;
  unsigned long long writes = 0;
};

bool g_settleNames = true;

SettledName& Settled() {
  static SettledName* settled = new SettledName;
  return *settled;
}

// The settled answer for name, if it still holds in the current import.
bool FindSettled(const std::string& name, std::string& path, QORFileStamp& stamp) {
  const SettledName& settled = Settled();
  if (!settled.valid || settled.name != name) return false;
  unsigned long long constructions = 0;
  const QORZephImportScope* scope = QORCurrentImportScope(constructions);
  if (!scope || scope != settled.scope || constructions != settled.constructions ||
      QORWrittenFiles::OpenedCount(settled.stamp.device, settled.stamp.inode) != settled.writes)
    return false;
  path = settled.path;
  stamp = settled.stamp;
  return true;
}

void Settle(const std::string& name, const std::string& path, const QORFileStamp& stamp) {
  SettledName& settled = Settled();
  settled.valid = false;
  unsigned long long constructions = 0;
  const QORZephImportScope* scope = QORCurrentImportScope(constructions);
  if (!g_settleNames || !scope || stamp.IsRecent()) return;
  try {
    settled.name = name;
    settled.path = path;
  } catch (const std::bad_alloc&) {
    return;
  }
  settled.stamp = stamp;
  settled.scope = scope;
  settled.constructions = constructions;
  settled.writes = QORWrittenFiles::OpenedCount(stamp.device, stamp.inode);
  settled.valid = true;
}

}  // namespace

void QORSetSettledImageNames(bool settle) {
  g_settleNames = settle;
  Settled().valid = false;
}

QORString QORPixelImage::GetResourceDirectory() {
  if (const char* fromEnvironment = ResourceOverride()) return QORString(fromEnvironment);

  // The resources of the library's own tree come first: an installed copy
  // must not take the build tree's files, however it was built. In the
  // build tree the two are one folder.
  const std::string& nextToLibrary = NextToLibrary();
  if (IsDirectory(nextToLibrary)) return QORString(nextToLibrary);

  const std::filesystem::path buildTree(QOR_RESOURCE_BUILD_DIR);
  if (IsDirectory(buildTree)) return QORString(buildTree.string());

  std::filesystem::path installed(QOR_RESOURCE_INSTALL_DIR);
  if (installed.is_relative() && *QOR_INSTALL_PREFIX) installed = std::filesystem::path(QOR_INSTALL_PREFIX) / installed;
  if (installed.is_absolute()) return QORString(installed.lexically_normal().string());
  return QORString();
}

QORString QORResolveImageFile(const QORString& name, QORFileStamp& stamp, bool& stamped) {
  stamped = false;
  const std::string& text = name.str();
  // A name with a NUL in it would reach the file its first part names.
  if (text.empty() || text.find('\0') != std::string::npos) return QORString();
  const bool bare = text.find('/') == std::string::npos && text.find('.') == std::string::npos;
  if (!bare) return name;

  struct stat status {};
  // The common case in one look: a regular file under the folder beside the
  // library shows that folder to exist, so it is the resource folder, and
  // the file is the first candidate there. Otherwise the folder is found
  // as GetResourceDirectory finds it.
  if (!ResourceOverride() && !NextToLibrary().empty()) {
    std::string first;
    if (g_settleNames && FindSettled(text, first, stamp)) {
      stamped = true;
      return QORString(std::move(first));
    }
    first = Candidate(NextToLibrary(), text, kExtensions[0]);
    if (IsRegularFile(first, status)) {
      stamp.From(status);
      stamped = true;
      Settle(text, first, stamp);
      return QORString(std::move(first));
    }
  }
  const QORString folder = QORPixelImage::GetResourceDirectory();
  if (folder.IsEmpty()) return QORString();
  for (const char* extension : kExtensions) {
    std::string candidate = Candidate(folder.str(), text, extension);
    if (IsRegularFile(candidate, status)) {
      stamp.From(status);
      stamped = true;
      return QORString(std::move(candidate));
    }
  }
  return QORString();
}

QORString QORPixelImage::ResolveImageName(const QORString& name) {
  QORFileStamp stamp;
  bool stamped = false;
  return QORResolveImageFile(name, stamp, stamped);
}
