// Whole-file reading for the platform's own readers.
#include "detail/QORRegularFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

namespace {

template <class Bytes>
bool ReadRegularFile(const std::string& path, unsigned long long maxBytes, Bytes& contents, struct stat* info) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) return false;
  struct stat status {};
  bool ok = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size >= 0 &&
            static_cast<unsigned long long>(status.st_size) <= maxBytes;
  Bytes buffer;
  size_t filled = 0;
  try {
    // One byte past what the file announces shows a file that grew.
    if (ok) buffer.resize(static_cast<size_t>(status.st_size) + 1);
    while (ok) {
      if (filled == buffer.size()) {
        if (buffer.size() > maxBytes) {
          ok = false;
          break;
        }
        buffer.resize(static_cast<size_t>(std::min<unsigned long long>(maxBytes + 1, buffer.size() * 2ULL)));
      }
      const ssize_t count = ::read(descriptor, &buffer[filled], buffer.size() - filled);
      if (count < 0) {
        if (errno == EINTR) continue;
        ok = false;
      } else if (count == 0) {
        break;
      } else {
        filled += static_cast<size_t>(count);
        // A read that stopped short of the byte past the announced size,
        // right at that size, met the end: asking once more would only
        // hear it again. (A file that grew fills the byte past it.)
        if (filled == static_cast<size_t>(status.st_size) && filled < buffer.size()) break;
      }
    }
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  ::close(descriptor);
  if (!ok || filled > maxBytes) return false;
  buffer.resize(filled);
  contents.swap(buffer);
  if (info) *info = status;
  return true;
}

}  // namespace

bool QORReadRegularFile(const std::string& path, unsigned long long maxBytes, std::string& contents,
                        struct stat* info) {
  return ReadRegularFile(path, maxBytes, contents, info);
}

bool QORReadRegularFile(const std::string& path, unsigned long long maxBytes, std::vector<unsigned char>& contents,
                        struct stat* info) {
  return ReadRegularFile(path, maxBytes, contents, info);
}
