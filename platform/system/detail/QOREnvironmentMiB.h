// The one reading of a memory budget that an environment variable gives in
// whole MiB, private to the platform library.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <limits>

#include "QORReadMiB.h"

// The bytes that the variable name gives in whole MiB (QORReadMiB), or
// defaultMiB when it is unset or not a whole number (a sign, a fraction,
// a word); a count too large for size_t gives the largest size_t.
inline size_t QORBytesFromEnvironmentMiB(const char* name, size_t defaultMiB) {
  unsigned long long mib = defaultMiB;
  if (QORReadMiB(std::getenv(name), mib) != QORMiBText::Number) mib = defaultMiB;
  if (mib > std::numeric_limits<size_t>::max() / (1024 * 1024)) return std::numeric_limits<size_t>::max();
  return static_cast<size_t>(mib) * 1024 * 1024;
}
