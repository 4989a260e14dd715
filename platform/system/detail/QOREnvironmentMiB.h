// The one reading of a memory budget that an environment variable gives in
// whole MiB, private to the platform library.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <limits>

// The bytes that the variable name gives in whole MiB, or defaultMiB when it
// is unset, empty, negative or not a plain decimal number; a count too large
// for size_t gives the largest size_t.
inline size_t QORBytesFromEnvironmentMiB(const char* name, size_t defaultMiB) {
  size_t mib = defaultMiB;
  if (const char* text = std::getenv(name); text && *text && text[0] != '-') {
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno == 0 && end && *end == '\0') mib = static_cast<size_t>(value);
  }
  if (mib > std::numeric_limits<size_t>::max() / (1024 * 1024)) return std::numeric_limits<size_t>::max();
  return mib * 1024 * 1024;
}
