// The budget on the bytes one import manager inflates from its archive,
// every read counted (trees, buffers, images, a tree read again after it was
// evicted), whether or not the read succeeded. An entry that would pass it
// is refused unread. The default below; the environment variable
// QOR_ARCHIVE_INFLATE_BUDGET_MB (whole MiB, read at every read) changes it.
#pragma once

#include <cstddef>

#include "detail/QOREnvironmentMiB.h"

namespace QORInflateBudget {

constexpr size_t kDefaultArchiveMiB = 1024;

inline size_t ArchiveBytes() {
  return QORBytesFromEnvironmentMiB("QOR_ARCHIVE_INFLATE_BUDGET_MB", kDefaultArchiveMiB);
}

}  // namespace QORInflateBudget
