// The platform's shader mode switch: whether external shaders can be built.
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "QORIShader.h"

namespace {

// A negative value means no override.
int g_shaderModeOverride = -1;

// The whole text must be one integer (blanks around it allowed) in the range
// of int; anything else does not count as a setting.
bool ParseMode(const char* text, int& mode) {
  if (!text) return false;
  char* end = nullptr;
  errno = 0;
  long value = std::strtol(text, &end, 10);
  if (end == text || errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
  while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') ++end;
  if (*end != '\0') return false;
  mode = static_cast<int>(value);
  return true;
}

}  // namespace

int QORGetShaderMode() {
  if (g_shaderModeOverride >= 0) return g_shaderModeOverride;
  int mode = 0;
  if (ParseMode(std::getenv("QOR_SHADER_MODE"), mode)) return mode;
  return 1;
}

void QORSetShaderMode(int mode) { g_shaderModeOverride = mode < 0 ? -1 : mode; }
