// The folder that QORTemp names during an import: DIR of --extract-dir
// (made when missing, kept), else QORTemp as the caller set it (kept), else a
// private folder made for the import and removed afterwards.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ZephmatPrivateFolder.h"

class ZephmatTempFolder {
public:
  ZephmatTempFolder() = default;
  ~ZephmatTempFolder();
  ZephmatTempFolder(const ZephmatTempFolder&) = delete;
  ZephmatTempFolder& operator=(const ZephmatTempFolder&) = delete;

  bool Prepare(const std::string& extractDir, std::string& error);
  const std::string& Path() const { return _path; }
  // The files written into the folder since Prepare (new or changed), sorted.
  std::vector<std::string> WrittenFiles() const;

private:
  struct Stamp {
    long long size;
    long long mtime;
    unsigned long long inode;
    bool operator==(const Stamp&) const = default;
  };
  std::map<std::string, Stamp> Snapshot() const;

  std::string _path;
  ZephmatPrivateFolder _private;
  std::map<std::string, Stamp> _before;
};
