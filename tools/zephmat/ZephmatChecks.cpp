// zephmat's checks before the import: output files, the archive path, the
// extraction folder and the library's settings.
#include "ZephmatChecks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "QORDiagnostics.h"
#include "QORReadMiB.h"

// Tests paths and environment settings up front and turns each problem into a message, without
// opening or changing a file; the one thing it may create is the extraction folder. The path
// checks return false with the error set at the first problem found, while the budget check only
// collects warnings. They describe the moment of the call, so later opens and writes can still
// fail.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// A writable folder: it exists, is a folder, and we may create files in it.
bool WritableFolder(const std::string& folder, std::string& reason) {
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) {
    reason = QORErrnoText(errno);
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    reason = QORErrnoText(ENOTDIR);
    return false;
  }
  // Creating a file takes search permission on the folder as well as write permission.
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    reason = QORErrnoText(errno);
    return false;
  }
  return true;
}

}  // namespace

bool CheckOutputFile(const std::string& path, std::string& error) {
  std::string reason;
  struct stat info {};
  if (stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) reason = QORErrnoText(EISDIR);
    else if (!S_ISREG(info.st_mode)) reason = "not a regular file";
    else if (access(path.c_str(), W_OK) != 0) reason = QORErrnoText(errno);
  } else if (errno != ENOENT) {
    reason = QORErrnoText(errno);
  } else {
    fs::path folder = fs::path(path).parent_path();
    // A bare name like report.json has no parent path and belongs to the working folder.
    if (folder.empty()) folder = ".";
    // The result can be ignored because an empty reason is what counts as success below.
    WritableFolder(folder.string(), reason);
  }
  if (reason.empty()) return true;
  error = "cannot write " + path + ": " + reason;
  return false;
}

bool CheckArchivePath(const std::string& path, std::string& error) {
  struct stat info {};
  std::string reason;
  if (stat(path.c_str(), &info) != 0) reason = QORErrnoText(errno);
  else if (S_ISDIR(info.st_mode)) reason = QORErrnoText(EISDIR);
  else if (!S_ISREG(info.st_mode)) reason = "not a regular file";
  else if (access(path.c_str(), R_OK) != 0) reason = QORErrnoText(errno);
  if (reason.empty()) return true;
  error = "cannot read " + path + ": " + reason;
  return false;
}

bool CheckExtractionFolder(const std::string& what, const std::string& path, bool create, std::string& error) {
  std::error_code ec;
  // The link itself is examined, so a dangling one counts as existing: nothing is created, and the
  // folder check below reports it.
  if (create && !fs::exists(fs::symlink_status(path, ec))) {
    fs::create_directories(path, ec);
    if (ec) {
      error = what + " " + path + ": cannot make the folder: " + ec.message();
      return false;
    }
  }
  std::string reason;
  if (!WritableFolder(path, reason)) {
    error = what + " " + path + ": cannot extract files there: " + reason;
    return false;
  }
  return true;
}

std::vector<std::string> CheckBudgets() {
  constexpr std::string_view kPrefix = "QOR_", kSuffix = "_BUDGET_MB";
  std::vector<std::string> warnings;
  for (char** variable = environ; variable && *variable; ++variable) {
    const std::string_view setting(*variable);
    const size_t equals = setting.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = setting.substr(0, equals);
    // The length test stops prefix and suffix from sharing an underscore: QOR_BUDGET_MB has 13
    // characters and passes both other tests, but names nothing between them.
    if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) || !name.ends_with(kSuffix))
      continue;
    const std::string value(setting.substr(equals + 1));
    unsigned long long mib = 0;
    if (QORReadMiB(value.c_str(), mib) == QORMiBText::NotANumber)
      warnings.push_back(std::string(name) + " \"" + value + "\" is not a whole number of MiB; the default budget applies");
  }
  // The environment has no fixed order; sorting keeps the warnings in the same order between runs.
  std::sort(warnings.begin(), warnings.end());
  return warnings;
}
