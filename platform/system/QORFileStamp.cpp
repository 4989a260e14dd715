// File identities: device, inode, size and both times, and when they are
// too fresh to prove anything.
#include "detail/QORFileStamp.h"

#include <time.h>

#include <algorithm>

namespace {

// Wider than any file system clock's tick (FAT keeps two seconds).
constexpr long long kRecentNanoseconds = 3LL * 1000 * 1000 * 1000;

void FromStat(const struct stat& status, QORFileStamp& stamp) {
  stamp.device = status.st_dev;
  stamp.inode = status.st_ino;
  stamp.size = status.st_size;
  stamp.seconds = status.st_mtim.tv_sec;
  stamp.nanoseconds = status.st_mtim.tv_nsec;
  stamp.changeSeconds = status.st_ctim.tv_sec;
  stamp.changeNanoseconds = status.st_ctim.tv_nsec;
}

}  // namespace

bool QORFileStamp::Capture(const std::string& path) {
  struct stat status {};
  if (path.empty() || ::stat(path.c_str(), &status) != 0) return false;
  FromStat(status, *this);
  return true;
}

bool QORFileStamp::Capture(int descriptor) {
  struct stat status {};
  if (descriptor < 0 || ::fstat(descriptor, &status) != 0) return false;
  FromStat(status, *this);
  return true;
}

void QORFileStamp::From(const struct stat& status) { FromStat(status, *this); }

bool QORFileStamp::IsRecent() const {
  struct timespec now {};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) return true;
  const long long nowNs = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
  const long long modified = seconds * 1000000000LL + nanoseconds;
  const long long changed = changeSeconds * 1000000000LL + changeNanoseconds;
  // A time in the future counts as recent as well.
  return std::max(modified, changed) > nowNs - kRecentNanoseconds;
}
