// Settings repositories: one plain "key = value" file per repository, named
// "<repository>.conf", in the settings folder. The folder is
// $QOR_SETTINGS_DIR when set, else $XDG_CONFIG_HOME/QORRmaImport, else
// $HOME/.config/QORRmaImport. A file is read again whenever it changed.
// Lines that are blank or start with '#' or ';' are comments; a value runs
// to the end of its line (a path may hold '#'). Keys and values are
// trimmed of surrounding blanks. A line without a key is skipped, and a
// file that exists but cannot be used (unreadable, not a regular file,
// over 1 MiB) counts as absent; both are told to the diagnostics as
// warnings, when the file is read, naming the file and what was done
// instead.
#pragma once

#include <string>

#include "QORPlatformExport.h"
#include "QORResult.h"
#include "QORUnicodeString.h"

class QORSettingController;

class QOR_PLATFORM_API QORSettingRepository {
public:
  // The repository of that name, or null when its file does not exist or
  // cannot be read. The platform owns the repository; callers never free it.
  // scope and create are accepted for compatibility: repositories are read
  // from the settings folder only, and never created by this call.
  static QORSettingRepository* GetRepository(const char* name, int scope, int create,
                                             QORSettingController* controller);

  // Reads key into value. Returns S_OK when the key was found (and, for
  // integers, parsed completely as a decimal number within int range);
  // otherwise E_FAIL and value is left as it was.
  HRESULT ReadSetting(const char* key, QORUnicodeString& value);
  HRESULT ReadSetting(const char* key, int& value, int count = 1);

  const std::string& GetName() const { return _name; }
  // The file the repository was read from at the last GetRepository.
  const std::string& GetFilePath() const;

  // Overrides the settings folder for this process (null or "" restores the
  // default rule). For hosts (--settings) and tests.
  static void SetSettingsDirectory(const char* directory);
  static std::string GetSettingsDirectory();

  ~QORSettingRepository();

private:
  explicit QORSettingRepository(const std::string& name);
  struct State;
  std::string _name;
  State* _state;
};
