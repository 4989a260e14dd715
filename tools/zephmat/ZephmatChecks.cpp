// zephmat's checks before the import: output files, the archive path, the
// extraction folder and the library's settings.
#include "ZephmatChecks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "QORDiagnostics.h"
#include "QORPixelImage.h"
#include "QORReadMiB.h"
#include "QORRefPtr.h"
#include "QORRmaImportVocabulary.h"
#include "QORSystemServices.h"
#include "QORTrimBlanks.h"
#include "QORUnicodeString.h"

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
    if (folder.empty()) folder = ".";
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

namespace {

// The settings file's warnings; namesImage tells whether it names an
// environment image that the library will use instead of the default one.
std::vector<std::string> CheckSettingsFile(const std::string& folder, bool explicitFolder, bool& namesImage) {
  std::vector<std::string> warnings;
  namesImage = false;
  if (folder.empty()) return warnings;
  struct stat info {};
  const bool found = stat(folder.c_str(), &info) == 0;
  if (!found || !S_ISDIR(info.st_mode)) {
    const std::string reason = found ? QORErrnoText(ENOTDIR) : QORErrnoText(errno);
    if (explicitFolder)
      warnings.push_back("settings folder " + folder + " cannot be used: " + reason + "; the defaults apply");
    return warnings;
  }
  const std::string file = folder + "/" + QORRmaVocabulary::SettingsRepository + ".conf";
  if (stat(file.c_str(), &info) != 0) return warnings;  // no file: the defaults, nothing wrong
  std::ifstream in;
  if (S_ISREG(info.st_mode)) in.open(file);
  if (!in.is_open()) {
    const std::string reason =
        S_ISREG(info.st_mode) ? QORErrnoText(errno ? errno : EACCES) : std::string("not a regular file");
    warnings.push_back("settings file " + file + " cannot be read: " + reason + "; the defaults apply");
    return warnings;
  }

  std::string line, path, type;
  bool hasPath = false, hasType = false;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::string text = QORTrimBlanks(line);
    if (text.empty() || text[0] == '#' || text[0] == ';') continue;
    const size_t equals = text.find('=');
    if (equals == std::string::npos) {
      warnings.push_back(file + ":" + std::to_string(number) + ": not \"key = value\"; the line is ignored");
      continue;
    }
    const std::string key = QORTrimBlanks(text.substr(0, equals));
    const std::string value = QORTrimBlanks(text.substr(equals + 1));
    if (key == QORRmaVocabulary::EnvImagePathKey) {
      path = value;
      hasPath = true;
    } else if (key == QORRmaVocabulary::EnvImageTypeKey) {
      type = value;
      hasType = true;
    }
  }

  int typeValue = 0;
  if (hasType) {
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(type.c_str(), &end, 10);
    const bool integer = !type.empty() && end && *end == '\0' && errno == 0;
    typeValue = integer ? static_cast<int>(parsed) : 0;
    if (!integer)
      warnings.push_back(file + ": EnvImageType \"" + type + "\" is not a number; taken as 0");
    else if (typeValue != 0 && typeValue != 1 && hasPath && !path.empty())
      warnings.push_back(file + ": EnvImageType " + type + " is neither 0 nor 1; EnvImagePath is ignored");
  }
  if (hasPath && !path.empty() && (typeValue == 0 || typeValue == 1)) {
    namesImage = true;
    std::string image = path;
    if (typeValue == 1) {
      QORUnicodeString* resolved = nullptr;
      QORGetRealPath(QORUnicodeString(path), resolved, 0);
      // The platform hands the resolved path over to the caller.
      const std::unique_ptr<QORUnicodeString> real(resolved);
      if (real) image = real->ToUTF8();
    }
    const bool wasEnabled = QORDiagnostics::IsEnabled();
    QORDiagnostics::SetEnabled(true);
    const QORRefPtr<QORPixelImage> pixels(QORPixelImage::CreateFromFile(QORString(image.c_str()), QORReadOnly, 0));
    std::string cause;
    for (const QORDiagnostic& reason : QORDiagnostics::Take())
      if (!reason.cause.empty()) cause = reason.cause;
    QORDiagnostics::SetEnabled(wasEnabled);
    if (!pixels) {
      struct stat imageInfo {};
      if (cause.empty()) cause = stat(image.c_str(), &imageInfo) != 0 ? QORErrnoText(errno) : "not a decodable image";
      warnings.push_back(file + ": EnvImagePath " + image + " cannot be read as an image (" + cause +
                         "); materials reflect no environment");
    }
  }
  return warnings;
}

}  // namespace

std::vector<std::string> CheckSettings(const std::string& folder, bool explicitFolder) {
  bool namesImage = false;
  std::vector<std::string> warnings = CheckSettingsFile(folder, explicitFolder, namesImage);
  if (!namesImage) {
    // The built-in environment map, found by bare name in the resource
    // folder.
    const char* name = QORRmaVocabulary::DefaultEnvironmentImage;
    if (QORPixelImage::ResolveImageName(QORString(name)).IsEmpty())
      warnings.push_back(std::string("the default environment map ") + name + " is not in the resource folder " +
                         QORPixelImage::GetResourceDirectory().str() + "; materials reflect no environment");
  }
  return warnings;
}

std::vector<std::string> CheckBudgets() {
  constexpr std::string_view kPrefix = "QOR_", kSuffix = "_BUDGET_MB";
  std::vector<std::string> warnings;
  for (char** variable = environ; variable && *variable; ++variable) {
    const std::string_view setting(*variable);
    const size_t equals = setting.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view name = setting.substr(0, equals);
    if (name.size() <= kPrefix.size() + kSuffix.size() || !name.starts_with(kPrefix) || !name.ends_with(kSuffix))
      continue;
    const std::string value(setting.substr(equals + 1));
    unsigned long long mib = 0;
    if (QORReadMiB(value.c_str(), mib) == QORMiBText::NotANumber)
      warnings.push_back(std::string(name) + " \"" + value + "\" is not a whole number of MiB; the default budget applies");
  }
  std::sort(warnings.begin(), warnings.end());
  return warnings;
}
