// Output files written under a temporary name and renamed into place,
// relative to the folder's descriptor so that a folder renamed or replaced
// meanwhile cannot redirect them.
#include "ZephmatOutputFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <random>

#include "QORDiagnostics.h"

namespace {

constexpr size_t kBufferSize = 1 << 20;
// No single write is larger: the kernel takes the page cache for a write in
// folios as large as the write allows, and on this machine class those of
// several MiB often come from memory the host must first give back (a
// 16 MiB write took 50 to 650 ms, sixteen of 1 MiB about 5 ms).
constexpr size_t kLargestWrite = kBufferSize;
constexpr size_t kLongestName = 255;

// Why nothing is to be written at a name that already holds this, or ""
// when the name may be replaced (nothing there, a file, a link).
std::string RefusedKind(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return "a folder is at that name";
  if (S_ISFIFO(info.st_mode)) return "a FIFO is at that name";
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device is at that name";
  if (S_ISSOCK(info.st_mode)) return "a socket is at that name";
  return "";
}

// A name of one step: no separator, not "." or "..", not too long.
bool PlainName(const std::string& name) {
  return !name.empty() && name.size() <= kLongestName && name != "." && name != ".." &&
         name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

bool WriteAll(int descriptor, const char* data, size_t size, off_t* offset, int& error) {
  while (size > 0) {
    const size_t step = std::min(size, kLargestWrite);
    const ssize_t n = offset ? ::pwrite(descriptor, data, step, *offset) : ::write(descriptor, data, step);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
    if (offset) *offset += n;
  }
  return true;
}

}  // namespace

ZephmatOutputFolder::~ZephmatOutputFolder() {
  if (_descriptor >= 0) ::close(_descriptor);
}

bool ZephmatOutputFolder::Open(const std::string& path, bool create, std::string& error) {
  _path = path.empty() ? "." : path;
  struct stat info {};
  if (create && ::lstat(_path.c_str(), &info) != 0 && errno == ENOENT) {
    std::error_code ec;
    std::filesystem::create_directories(_path, ec);
    if (ec) {
      error = "cannot make the folder " + _path + ": " + QORErrnoText(ec.value());
      return false;
    }
  }
  _descriptor = ::open(_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (_descriptor < 0) {
    const int cause = errno;
    error = (cause == ENOENT ? "no such folder: " + _path : "cannot write into " + _path + ": " + QORErrnoText(cause));
    return false;
  }
  if (::faccessat(_descriptor, ".", W_OK | X_OK, 0) != 0) {
    error = "cannot write into " + _path + ": " + QORErrnoText(errno);
    return false;
  }
  return true;
}

std::string ZephmatOutputFolder::PathOf(std::string_view name) const {
  return (std::filesystem::path(_path) / std::string(name)).string();
}

std::unique_ptr<ZephmatOutputFile> ZephmatOutputFolder::Create(const std::string& name, std::string& error) {
  if (!PlainName(name)) {
    error = "cannot write " + PathOf(name) + ": not a file name of at most 255 bytes";
    return nullptr;
  }
  struct stat info {};
  if (::fstatat(_descriptor, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    if (const std::string kind = RefusedKind(info); !kind.empty()) {
      error = "cannot write " + PathOf(name) + ": " + kind;
      return nullptr;
    }
  }
  // Per thread: side files may be written on one of their own.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary = ".zephmat-";
    for (int i = 0; i < 12; ++i) temporary += digits[random() % 36];
    temporary += ".part";
    const int descriptor = ::openat(_descriptor, temporary.c_str(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor >= 0)
      return std::unique_ptr<ZephmatOutputFile>(new ZephmatOutputFile(*this, name, std::move(temporary), descriptor));
    if (errno != EEXIST) {
      error = "cannot write " + PathOf(name) + ": " + QORErrnoText(errno);
      return nullptr;
    }
  }
  error = "cannot write " + PathOf(name) + ": no free temporary name in the folder";
  return nullptr;
}

bool ZephmatOutputFolder::Write(const std::string& name, std::string_view bytes, std::string& error) {
  std::unique_ptr<ZephmatOutputFile> file = Create(name, error);
  if (!file) return false;
  file->Append(bytes);
  return file->Commit(error);
}

namespace {

// Reads a regular file of at most limit bytes through the descriptor,
// which it closes; false with errno's reason otherwise.
bool ReadRegular(int descriptor, unsigned long long limit, std::string& bytes, std::string& reason) {
  struct stat info {};
  bool read = ::fstat(descriptor, &info) == 0;
  if (!read) reason = QORErrnoText(errno);
  else if (!S_ISREG(info.st_mode)) reason = "not a regular file";
  else if (static_cast<unsigned long long>(info.st_size) > limit) reason = "larger than expected";
  read = reason.empty();
  bytes.assign(read ? static_cast<size_t>(info.st_size) : 0, '\0');
  size_t done = 0;
  while (read && done < bytes.size()) {
    const ssize_t n = ::read(descriptor, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      reason = n < 0 ? QORErrnoText(errno) : "the file became shorter while read";
      read = false;
    } else {
      done += static_cast<size_t>(n);
    }
  }
  ::close(descriptor);
  return read;
}

}  // namespace

bool ReadRegularFile(const std::string& path, std::string& bytes, std::string& reason) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    reason = QORErrnoText(errno);
    return false;
  }
  return ReadRegular(descriptor, ~0ULL, bytes, reason);
}

bool ZephmatOutputFolder::Read(const std::string& name, std::string& bytes, std::string& error) const {
  const int descriptor =
      PlainName(name) ? ::openat(_descriptor, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1;
  const int cause = errno;
  std::string reason;
  if (descriptor < 0) reason = PlainName(name) ? QORErrnoText(cause) : "not a file name";
  if (descriptor >= 0 && ReadRegular(descriptor, ~0ULL, bytes, reason)) return true;
  error = "cannot read back " + PathOf(name) + ": " + reason;
  return false;
}

bool ZephmatOutputFolder::Holds(const std::string& name, std::string_view bytes) const {
  if (!PlainName(name)) return false;
  const int descriptor = ::openat(_descriptor, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return false;
  std::string held, reason;
  return ReadRegular(descriptor, bytes.size(), held, reason) && held == bytes;
}

ZephmatOutputFile::ZephmatOutputFile(ZephmatOutputFolder& folder, std::string name, std::string temporary,
                                     int descriptor)
    : _folder(folder), _name(std::move(name)), _temporary(std::move(temporary)), _descriptor(descriptor) {}

ZephmatOutputFile::~ZephmatOutputFile() { Discard(); }

void ZephmatOutputFile::Append(std::string_view bytes) {
  _size += bytes.size();
  if (_error) return;
  if (_buffer.size() + bytes.size() > kBufferSize) {
    Flush();
    if (bytes.size() >= kBufferSize) {
      if (!_error) WriteAll(_descriptor, bytes.data(), bytes.size(), nullptr, _error);
      return;
    }
  }
  _buffer.append(bytes);
}

void ZephmatOutputFile::Overwrite(unsigned long long offset, std::string_view bytes) {
  Flush();
  off_t at = static_cast<off_t>(offset);
  if (!_error) WriteAll(_descriptor, bytes.data(), bytes.size(), &at, _error);
}

void ZephmatOutputFile::Flush() {
  if (!_error && !_buffer.empty()) WriteAll(_descriptor, _buffer.data(), _buffer.size(), nullptr, _error);
  _buffer.clear();
}

bool ZephmatOutputFile::Commit(std::string& error) {
  Flush();
  const std::string path = _folder.PathOf(_name);
  if (!_error && ::close(_descriptor) != 0 && errno != EINTR) _error = errno;
  else if (_error) ::close(_descriptor);
  _descriptor = -1;
  if (!_error) {
    // What stands at the name now, not what stood there when the file was
    // begun: a folder or FIFO placed there meanwhile is still refused.
    struct stat info {};
    if (::fstatat(_folder._descriptor, _name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
      if (const std::string kind = RefusedKind(info); !kind.empty()) {
        error = "cannot write " + path + ": " + kind;
        Discard();
        return false;
      }
    }
    if (::renameat(_folder._descriptor, _temporary.c_str(), _folder._descriptor, _name.c_str()) == 0) {
      _temporary.clear();
      return true;
    }
    _error = errno;
  }
  error = "cannot write " + path + ": " + QORErrnoText(_error);
  Discard();
  return false;
}

void ZephmatOutputFile::Discard() {
  if (_descriptor >= 0) ::close(_descriptor);
  _descriptor = -1;
  if (!_temporary.empty()) ::unlinkat(_folder._descriptor, _temporary.c_str(), 0);
  _temporary.clear();
}
