// Whole-file reading for the platform's own readers (settings, images,
// shader sources), private to the platform library.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "QORPlatformExport.h"

// Reads the regular file at path whole when it holds at most maxBytes. The
// file is opened without blocking and examined through its descriptor, so a
// pipe or device put at the name cannot stall the read. False when the path
// is empty or holds a NUL (it would name another file), or the file is
// missing, not a regular file, unreadable, or larger than maxBytes (also
// when it grows past them while being read). info, when given, receives the
// opened file's status. error, when given, receives why a read failed:
// the system's errno value (ENOENT for a missing file), EINVAL for a file
// that is not a regular one, EFBIG for one larger than maxBytes.
// Exported for the tests.
QOR_PLATFORM_API bool QORReadRegularFile(const std::string& path, unsigned long long maxBytes, std::string& contents,
                                         struct stat* info = nullptr, int* error = nullptr);
QOR_PLATFORM_API bool QORReadRegularFile(const std::string& path, unsigned long long maxBytes,
                                         std::vector<unsigned char>& contents, struct stat* info = nullptr,
                                         int* error = nullptr);
