// Settings repositories over plain "key = value" files. A repository object
// is made once per name and lives as long as the process; each read checks
// the file again, so edits show without a restart and a file that vanished
// or became unreadable simply has no keys.
#include "QORSettingRepository.h"

#include "QORDiagnosticRules.h"
#include "QORDiagnostics.h"
#include "QORTrimBlanks.h"
#include "detail/QORFileStamp.h"
#include "detail/QORRegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace {

// Files larger than this are not settings files; they count as unreadable.
constexpr off_t kMaxFileSize = 1 << 20;

bool g_directoryOverridden = false;
std::string g_directoryOverride;

// Repositories are handed out as raw pointers that callers may keep until
// the process ends, also from static destructors of other libraries: the
// registry is created on first use and never destroyed.
// Found by the name as given (std::less<>), without a string made of it.
using RepositoryMap = std::map<std::string, std::unique_ptr<QORSettingRepository>, std::less<>>;
RepositoryMap& Repositories() {
  static auto* repositories = new RepositoryMap;
  return *repositories;
}

const char* NonEmptyEnv(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

bool ValidName(const char* name) {
  if (!name || !*name) return false;
  return std::strchr(name, '/') == nullptr && std::strstr(name, "..") == nullptr;
}

// Opens a regular, readable file of reasonable size and reads it whole;
// error receives why it could not (see QORReadRegularFile).
bool ReadWholeFile(const std::string& path, std::string& contents, struct stat& info, int& error) {
  return QORReadRegularFile(path, static_cast<unsigned long long>(kMaxFileSize), contents, &info, &error);
}

// The settings folder into directory, empty when there is none; assigned
// into what directory holds, so that a buffer used again allocates
// nothing.
void SettingsDirectoryInto(std::string& directory) {
  if (g_directoryOverridden) {
    directory = g_directoryOverride;
  } else if (const char* dir = NonEmptyEnv("QOR_SETTINGS_DIR")) {
    directory = dir;
  } else if (const char* xdg = NonEmptyEnv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
    directory = xdg;
    directory += "/QORRmaImport";
  } else if (const char* home = NonEmptyEnv("HOME")) {
    directory = home;
    directory += "/.config/QORRmaImport";
  } else {
    directory.clear();
  }
}

std::string SettingsDirectory() {
  std::string directory;
  SettingsDirectoryInto(directory);
  return directory;
}

// Whether the settings folder was named (by a host or $QOR_SETTINGS_DIR)
// rather than found by the default rule: only a named folder is missed
// when it is not there.
bool NamedDirectory() { return g_directoryOverridden || NonEmptyEnv("QOR_SETTINGS_DIR"); }

// Tells the diagnostics why the settings file at path, which could not be
// read (error as QORReadRegularFile gives it), is not used. A file that is
// not there is no fault, unless the folder it should be in was named and
// is not a folder.
void ReportUnusable(const std::string& path, int error) {
  if (!QORDiagnostics::IsEnabled()) return;
  if (error == ENOENT || error == ENOTDIR) {
    if (!NamedDirectory()) return;
    const std::string directory = SettingsDirectory();
    struct stat info {};
    const bool found = ::stat(directory.c_str(), &info) == 0;
    if (found && S_ISDIR(info.st_mode)) return;
    const std::string reason = QORErrnoText(found ? ENOTDIR : errno);
    QORDiagnostics::Report(QORDiagnosticWarning(
        QORDiagnosticRules::SettingsFolderUnusable,
        "settings folder " + directory + " cannot be used: " + reason + "; the defaults apply", directory, reason));
    return;
  }
  const std::string reason = error == EFBIG    ? "it is larger than " + std::to_string(kMaxFileSize >> 20) + " MiB"
                             : error == EINVAL ? std::string("not a regular file")
                                               : QORErrnoText(error);
  QORDiagnostics::Report(QORDiagnosticWarning(QORDiagnosticRules::SettingsFileUnusable,
                                              "settings file " + path + " cannot be used (" + reason +
                                                  "); it is ignored and the defaults apply",
                                              path, reason));
}

// The settings file of name, made in a buffer of this thread's that every
// call uses again (the folder is looked up on every call, as the
// environment may change): valid until the next call on the thread.
const std::string& FilePath(const char* name) {
  thread_local std::string path;
  SettingsDirectoryInto(path);
  if (!path.empty()) {
    path += '/';
    path += name;
    path += ".conf";
  }
  return path;
}

// True when nothing is at path, told by a look at it alone (error then
// ENOENT or ENOTDIR): what opening it would find at that moment, without
// the open. Any other answer, and a file that is there, is left to the
// read, which gives its own reason.
bool NothingAt(const std::string& path, int& error) {
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return false;
  if (errno != ENOENT && errno != ENOTDIR) return false;
  error = errno;
  return true;
}

// Whole trimmed text as a decimal int: optional sign, digits, in range.
bool ParseInt(const std::string& text, int& value) {
  if (text.empty()) return false;
  size_t i = 0;
  if (text[0] == '+' || text[0] == '-') i = 1;
  if (i == text.size()) return false;
  for (size_t k = i; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9') return false;
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  if (errno == ERANGE || *end != '\0' || parsed < INT_MIN || parsed > INT_MAX) return false;
  value = static_cast<int>(parsed);
  return true;
}

}  // namespace

struct QORSettingRepository::State {
  std::string path;          // the file as of the last GetRepository
  bool loaded = false;       // values and stamp describe a file that was read
  QORFileStamp stamp;
  // The stamp was so fresh when the file was read that an equal stamp does
  // not tell an unchanged file: the file is read again.
  bool recent = false;
  std::map<std::string, std::string> values;

  void Parse(const std::string& contents) {
    values.clear();
    size_t begin = 0;
    int number = 0;
    while (begin < contents.size()) {
      size_t end = contents.find('\n', begin);
      if (end == std::string::npos) end = contents.size();
      const std::string line = QORTrimBlanks(contents.substr(begin, end - begin));
      begin = end + 1;
      ++number;
      if (line.empty() || line[0] == '#' || line[0] == ';') continue;
      const size_t equal = line.find('=');
      const std::string key = equal == std::string::npos ? std::string() : QORTrimBlanks(line.substr(0, equal));
      if (key.empty()) {
        QORDiagnostics::Report([&] {
          return QORDiagnosticWarning(QORDiagnosticRules::SettingsLineIgnored,
                                      path + ":" + std::to_string(number) +
                                          (equal == std::string::npos ? ": not \"key = value\"" : ": no key before '='") +
                                          "; the line is ignored",
                                      path);
        });
        continue;
      }
      values[key] = QORTrimBlanks(line.substr(equal + 1));
    }
  }

  // Brings the values up to date with the file; false when the file cannot
  // be read now (then there are no values).
  bool Refresh() {
    QORFileStamp now;
    if (path.empty() || !now.Capture(path)) {
      if (!path.empty()) ReportUnusable(path, errno);
      loaded = false;
      values.clear();
      return false;
    }
    if (loaded && now == stamp && !recent) return true;
    std::string contents;
    struct stat opened {};
    int error = 0;
    if (!ReadWholeFile(path, contents, opened, error)) {
      ReportUnusable(path, error);
      loaded = false;
      values.clear();
      return false;
    }
    Parse(contents);
    stamp.From(opened);
    // Judged after the reading: a change later than that gets later times
    // once the stamp is no longer recent.
    recent = stamp.IsRecent();
    loaded = true;
    return true;
  }

  const std::string* Find(const char* key) {
    if (!key || !Refresh()) return nullptr;
    const auto it = values.find(key);
    return it == values.end() ? nullptr : &it->second;
  }
};

QORSettingRepository::QORSettingRepository(const std::string& name) : _name(name), _state(new State) {}

QORSettingRepository::~QORSettingRepository() { delete _state; }

QORSettingRepository* QORSettingRepository::GetRepository(const char* name, int /*scope*/, int /*create*/,
                                                          QORSettingController* /*controller*/) {
  if (!ValidName(name)) return nullptr;
  try {
    const std::string& path = FilePath(name);
    if (path.empty()) return nullptr;
    auto& repositories = Repositories();
    auto it = repositories.find(std::string_view(name));
    QORSettingRepository* repository = it == repositories.end() ? nullptr : it->second.get();
    if (!repository) {
      // Made only for a file that can be read, so that an absent repository
      // costs nothing: a file that is not there is told by a stat, which
      // meets the same missing name or folder that an open would, without
      // making a descriptor and an open file only to fail.
      std::string contents;
      struct stat info {};
      int error = 0;
      if (NothingAt(path, error) || !ReadWholeFile(path, contents, info, error)) {
        ReportUnusable(path, error);
        return nullptr;
      }
      std::unique_ptr<QORSettingRepository> fresh(new QORSettingRepository(name));
      repository = fresh.get();
      repositories.emplace(name, std::move(fresh));
    }
    State& state = *repository->_state;
    if (state.path != path) {
      state.path = path;
      state.loaded = false;
      state.values.clear();
    }
    return state.Refresh() ? repository : nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

HRESULT QORSettingRepository::ReadSetting(const char* key, QORUnicodeString& value) {
  const std::string* text = _state->Find(key);
  if (!text) return E_FAIL;
  value = QORUnicodeString(*text);
  return S_OK;
}

HRESULT QORSettingRepository::ReadSetting(const char* key, int& value, int count) {
  if (count != 1) return E_INVALIDARG;
  const std::string* text = _state->Find(key);
  if (!text) return E_FAIL;
  return ParseInt(*text, value) ? S_OK : E_FAIL;
}

const std::string& QORSettingRepository::GetFilePath() const { return _state->path; }

void QORSettingRepository::SetSettingsDirectory(const char* directory) {
  g_directoryOverridden = directory && *directory;
  g_directoryOverride = g_directoryOverridden ? directory : "";
}

std::string QORSettingRepository::GetSettingsDirectory() {
  return SettingsDirectory();
}
