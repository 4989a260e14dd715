#include "ZephmatPrivateFolder.h"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>

#include "QORDiagnostics.h"
#include "ZephmatSignals.h"

namespace fs = std::filesystem;

ZephmatPrivateFolder::~ZephmatPrivateFolder() {
  if (_path.empty()) return;
  // Still registered while it goes: a signal meanwhile finishes the job.
  std::error_code ignored;
  fs::remove_all(_path, ignored);
  ZephmatSignals::Forget(_registration);
}

bool ZephmatPrivateFolder::Make(const std::string& prefix, std::string& error) {
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  // Absolute, so that the signal handler finds it wherever the run is.
  if (!ec) temp = fs::absolute(temp, ec);
  if (ec) {
    error = "cannot make a temporary folder: " + ec.message();
    return false;
  }
  std::string pattern = (temp / (prefix + "-XXXXXX")).string();
  // A signal between making the folder and registering it would leave it.
  const ZephmatSignals::Held held;
  if (!mkdtemp(pattern.data())) {
    error = "cannot make a temporary folder in " + temp.string() + ": " + QORErrnoText(errno);
    return false;
  }
  const int registration = ZephmatSignals::RemoveOnSignal(pattern);
  if (registration < 0) {
    fs::remove(pattern, ec);
    error = "cannot make a temporary folder in " + temp.string() + ": its name is too long";
    return false;
  }
  _path = pattern;
  _registration = registration;
  return true;
}
