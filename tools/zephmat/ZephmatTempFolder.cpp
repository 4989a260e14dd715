/*
 * Points QORTemp at the folder chosen for an import and finds what was written there by comparing
 * two listings of it. Prepare must succeed first, as it takes the listing that WrittenFiles
 * compares with.
 */
#include "ZephmatTempFolder.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "ZephmatChecks.h"

namespace fs = std::filesystem;

// The private folder goes with its member.
ZephmatTempFolder::~ZephmatTempFolder() {
  // Runs before the member removes the folder, so the variable never names a removed one; a kept
  // folder stays named.
  if (!_private.Path().empty()) unsetenv("QORTemp");
}

bool ZephmatTempFolder::Prepare(const std::string& extractDir, std::string& error) {
  std::error_code ec;
  if (!extractDir.empty()) {
    if (!CheckExtractionFolder("--extract-dir", extractDir, true, error)) return false;
    _path = extractDir;
  } else if (const char* set = std::getenv("QORTemp"); set && *set) {
    // The caller's folder is used as it is, never made.
    if (!CheckExtractionFolder("QORTemp", set, false, error)) return false;
    _path = set;
  } else {
    if (!_private.Make("zephmat", error)) return false;
    _path = _private.Path();
  }
  setenv("QORTemp", _path.c_str(), 1);
  _before = Snapshot();
  return true;
}

std::map<std::string, ZephmatTempFolder::Stamp> ZephmatTempFolder::Snapshot() const {
  std::map<std::string, Stamp> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(_path, ec)) {
    struct stat info;
    // lstat does not follow links, so links, subfolders and files already gone are left out.
    if (lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    // Time in nanoseconds: 2 s and 5 ns give 2000000005. The inode tells a replaced file of equal
    // size and time.
    files[entry.path().filename().string()] = {
        static_cast<long long>(info.st_size),
        static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec,
        static_cast<unsigned long long>(info.st_ino)};
  }
  return files;
}

std::vector<std::string> ZephmatTempFolder::WrittenFiles() const {
  std::vector<std::string> written;
  for (const auto& [name, stamp] : Snapshot()) {
    // Files deleted since Prepare are not reported.
    auto before = _before.find(name);
    if (before == _before.end() || !(before->second == stamp)) written.push_back((fs::path(_path) / name).string());
  }
  return written;
}
