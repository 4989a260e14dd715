// The environment in which a test runs zephmat: nothing of the machine's
// own.
#pragma once

#include "QORTestSupport.h"

namespace qortest {

// While it lives: settings are read from dir (empty unless the test writes
// there); no extraction folder, no other plug-in folders, no trace
// channels, no shader mode override, and the build's own resources.
class HostEnvironment {
protected:
  TempDir dir;

private:
  ScopedEnv _settings{"QOR_SETTINGS_DIR", dir.path().c_str()};
  ScopedEnv _temp{"QORTemp", nullptr};
  ScopedEnv _pluginPath{"QOR_PLUGIN_PATH", nullptr};
  ScopedEnv _resources{"QOR_RESOURCE_DIR", nullptr};
  ScopedEnv _trace{"QOR_TRACE", nullptr};
  ScopedEnv _shaderMode{"QOR_SHADER_MODE", nullptr};
};

}  // namespace qortest
