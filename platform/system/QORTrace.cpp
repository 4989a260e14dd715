// Trace channels. Which channels print is decided by QOR_TRACE when a channel
// is made and by QORTrace::Enable at any time; every live channel is kept in
// a process-wide registry so that Enable reaches channels made earlier.
#include "QORTrace.h"
#include "QORTrimBlanks.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kDefaultLevel = 9;

struct Registry {
  std::vector<QORTrace*> channels;
  // Enable calls in the order made; later entries win. An "all" entry
  // supersedes everything before it, so the list stays short.
  std::vector<std::pair<std::string, int>> overrides;
  int redirect = -1;
};

// Never destroyed: channels may outlive static destruction (the plug-in's
// channel lives until the process ends), and their destructors still come
// here.
Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

// A level text: one to nine decimal digits (so it always fits an int);
// false when it is not such a number.
bool ParseLevel(const std::string& text, int& level) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  level = std::atoi(text.c_str());
  return true;
}

// The level QOR_TRACE gives to a channel of that name: 0 unless an entry
// names it or "all"; the last matching entry wins. Entries whose level is
// not a number are ignored.
int LevelFromEnvironment(const std::string& name) {
  const char* value = std::getenv("QOR_TRACE");
  if (!value || !*value) return 0;
  int level = 0;
  const std::string setting(value);
  size_t begin = 0;
  while (begin <= setting.size()) {
    size_t end = setting.find(',', begin);
    if (end == std::string::npos) end = setting.size();
    const std::string entry = QORTrimBlanks(setting.substr(begin, end - begin));
    begin = end + 1;
    if (entry.empty()) continue;
    const size_t colon = entry.find(':');
    const std::string entryName = QORTrimBlanks(entry.substr(0, colon));
    int entryLevel = kDefaultLevel;
    if (colon != std::string::npos) {
      const std::string levelText = QORTrimBlanks(entry.substr(colon + 1));
      if (!levelText.empty() && !ParseLevel(levelText, entryLevel)) continue;
    }
    if (entryName == "all" || entryName == name) level = entryLevel;
  }
  return level;
}

// Applies the Enable overrides to a level; the registry lock is held.
int ApplyOverrides(const Registry& registry, const std::string& name, int level) {
  for (const auto& [overrideName, overrideLevel] : registry.overrides)
    if (overrideName == "all" || overrideName == name) level = overrideLevel;
  return level;
}

void WriteAll(int fd, const char* text, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, text, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (n == 0) return;
    text += n;
    size -= static_cast<size_t>(n);
  }
}

}  // namespace

QORTrace::QORTrace(const char* name, const char* description, int mode, const char* destination,
                   int /*bufferSize*/)
    : _name(name ? name : ""),
      _description(description ? description : ""),
      _mode(mode),
      _destination(destination && std::strcmp(destination, "STDOUT") == 0 ? STDOUT_FILENO : STDERR_FILENO),
      _level(0) {
  const int level = LevelFromEnvironment(_name);
  Registry& registry = TheRegistry();
  _level = ApplyOverrides(registry, _name, level);
  registry.channels.push_back(this);
}

QORTrace::~QORTrace() {
  Registry& registry = TheRegistry();
  auto& channels = registry.channels;
  channels.erase(std::remove(channels.begin(), channels.end(), this), channels.end());
}

QORTrace* QORTrace::Create(const char* name, const char* description, int mode, const char* destination,
                           int bufferSize) noexcept {
  if (!name || !*name) return nullptr;
  try {
    return new QORTrace(name, description, mode, destination, bufferSize);
  } catch (...) {
    return nullptr;
  }
}

void QORTrace::TraPrint(int level, const char* text) {
  if (_level == 0 || level > _level || !text) return;
  const Registry& registry = TheRegistry();
  const int fd = registry.redirect >= 0 ? registry.redirect : _destination;
  WriteAll(fd, text, std::strlen(text));
}

void QORTrace::Enable(const char* name, int level) {
  if (!name || !*name) return;
  if (level < 0) level = 0;
  const std::string target(name);
  Registry& registry = TheRegistry();
  auto& overrides = registry.overrides;
  if (target == "all") {
    overrides.clear();
  } else {
    overrides.erase(std::remove_if(overrides.begin(), overrides.end(),
                                   [&](const auto& entry) { return entry.first == target; }),
                    overrides.end());
  }
  overrides.emplace_back(target, level);
  for (QORTrace* channel : registry.channels)
    if (target == "all" || channel->_name == target) channel->_level = level;
}

void QORTrace::RedirectAll(int fileDescriptor) {
  Registry& registry = TheRegistry();
  registry.redirect = fileDescriptor < 0 ? -1 : fileDescriptor;
}

int QORTrace::GetLiveCount() { return static_cast<int>(TheRegistry().channels.size()); }

void QORTrace::ResetEnable() {
  Registry& registry = TheRegistry();
  registry.overrides.clear();
  for (QORTrace* channel : registry.channels) channel->_level = LevelFromEnvironment(channel->_name);
}
