// Whole-file reading for the platform's own readers.
#include "detail/QORRegularFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

namespace {

template <class Bytes>
bool ReadRegularFile(const std::string& path, unsigned long long maxBytes, Bytes& contents, struct stat* info,
                     int& error) {
  error = ENOENT;
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0) {
    error = errno;
    return false;
  }
  struct stat status {};
  bool ok = ::fstat(descriptor, &status) == 0;
  error = !ok ? errno : !S_ISREG(status.st_mode) ? EINVAL : EFBIG;
  ok = ok && S_ISREG(status.st_mode) && status.st_size >= 0 &&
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
        error = errno;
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
    error = ENOMEM;
    ok = false;
  }
  ::close(descriptor);
  if (!ok || filled > maxBytes) return false;
  buffer.resize(filled);
  contents.swap(buffer);
  if (info) *info = status;
  error = 0;
  return true;
}

}  // namespace

bool QORReadRegularFile(const std::string& path, unsigned long long maxBytes, std::string& contents,
                        struct stat* info, int* error) {
  int why = 0;
  const bool read = ReadRegularFile(path, maxBytes, contents, info, why);
  if (error) *error = why;
  return read;
}

bool QORReadRegularFile(const std::string& path, unsigned long long maxBytes, std::vector<unsigned char>& contents,
                        struct stat* info, int* error) {
  int why = 0;
  const bool read = ReadRegularFile(path, maxBytes, contents, info, why);
  if (error) *error = why;
  return read;
}
