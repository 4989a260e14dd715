// A folder of the run's own in the system's temporary folder: made under a
// name nobody else has, and removed with everything in it when it goes out
// of use or a signal ends the run.
#pragma once

#include <string>

class ZephmatPrivateFolder {
public:
  ZephmatPrivateFolder() = default;
  ~ZephmatPrivateFolder();
  ZephmatPrivateFolder(const ZephmatPrivateFolder&) = delete;
  ZephmatPrivateFolder& operator=(const ZephmatPrivateFolder&) = delete;

  // Makes the folder "PREFIX-XXXXXX" (XXXXXX unique). false with error set.
  bool Make(const std::string& prefix, std::string& error);
  // The folder's absolute path; empty until made.
  const std::string& Path() const { return _path; }

private:
  std::string _path;
  int _registration = -1;
};
