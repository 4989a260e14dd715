// Environment, path and file services over POSIX.
#include "QORDiagnosticRules.h"
#include "QORSystemServices.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>

#include "QORDiagnostics.h"
#include "detail/QORWrittenFiles.h"

namespace {

// A path as the system sees it, or false when it holds a NUL character and
// would silently name a different file.
bool SystemPath(const QORUnicodeString& path, std::string& out) {
  out = path.ToUTF8();
  return !out.empty() && out.find('\0') == std::string::npos;
}

// A file opened to be written from its start. Once a write to it fails it
// holds only part of what was meant, under the name of the whole: it is
// removed when it is closed, so that nobody takes it for the file.
struct FromTheStart {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  bool failed = false;
};

// By descriptor; never destroyed, as files may be closed from static
// destructors.
std::unordered_map<int, FromTheStart>& WrittenFromTheStart() {
  static auto* files = new std::unordered_map<int, FromTheStart>;
  return *files;
}

// Removes the file that was written through the descriptor, when its path
// still names that file (and not one put there since).
void RemoveUnfinished(const FromTheStart& file) {
  struct stat now {};
  if (::lstat(file.path.c_str(), &now) != 0 || now.st_dev != file.device || now.st_ino != file.inode) return;
  if (::unlink(file.path.c_str()) != 0) {
    const int error = errno;
    QORDiagnostics::Report([&] {
      return QORDiagnosticError(QORDiagnosticRules::FileWrite, "the unfinished file '" + file.path + "' cannot be removed",
                                file.path, QORErrnoText(error));
    });
  }
}

}  // namespace

const char* QORGetEnv(const char* name) {
  if (!name || !*name) return nullptr;
  return std::getenv(name);
}

HRESULT QORGetRealPath(const QORUnicodeString& path, QORUnicodeString*& out, int /*flags*/) {
  std::string text;
  if (!SystemPath(path, text)) return E_FAIL;
  char* resolved = ::realpath(text.c_str(), nullptr);
  if (!resolved) return E_FAIL;
  QORUnicodeString* result = new (std::nothrow) QORUnicodeString;
  if (result) {
    try {
      *result = QORUnicodeString(resolved);
    } catch (const std::bad_alloc&) {
      delete result;
      result = nullptr;
    }
  }
  std::free(resolved);
  if (!result) return E_OUTOFMEMORY;
  out = result;
  return S_OK;
}

const char* QORGetPathSeparator() { return "/"; }

HRESULT QORFOpen(const QORUnicodeString& path, const char* mode, int& descriptor) {
  descriptor = -1;
  if (!mode) return E_INVALIDARG;
  int flags;
  const bool writing = std::strcmp(mode, "r") != 0 && std::strcmp(mode, "rb") != 0;
  if (!writing)
    flags = O_RDONLY;
  else if (std::strcmp(mode, "w") == 0 || std::strcmp(mode, "wb") == 0)
    flags = O_WRONLY | O_CREAT;  // truncated once the file is known to be ours alone
  else if (std::strcmp(mode, "a") == 0 || std::strcmp(mode, "ab") == 0)
    flags = O_WRONLY | O_CREAT | O_APPEND;
  else
    return E_INVALIDARG;
  std::string text;
  if (!SystemPath(path, text)) return E_INVALIDARG;
  flags |= O_CLOEXEC;
  // Files are written into folders that others may share: a symbolic link
  // planted at the name must not redirect the write, a FIFO planted there
  // must not block us (non-blocking open, then only regular files are kept),
  // and a hard link planted there must not let the write reach the file it
  // shares its data with (only files with one name are written, and they are
  // truncated only after that check).
  if (writing) flags |= O_NOFOLLOW | O_NONBLOCK;
  int fd;
  do {
    fd = ::open(text.c_str(), flags, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    QORDiagnostics::Report([&] {
      // O_NOFOLLOW answers a symbolic link with ELOOP: say what it is.
      const std::string cause = writing && error == ELOOP ? "a symbolic link is at that name" : QORErrnoText(error);
      return QORDiagnosticError(QORDiagnosticRules::FileOpen,
                                std::string("cannot open '") + text + "' for " + (writing ? "writing" : "reading"),
                                text, cause);
    });
    return E_FAIL;
  }
  struct stat info {};
  if (writing) {
    const bool truncate = (flags & O_APPEND) == 0;
    const bool statted = ::fstat(fd, &info) == 0;
    const int statError = errno;
    // A file that has bytes is cut to what was written when it is closed
    // rather than emptied now: rewriting a file with bytes of the same
    // length then keeps its blocks, where emptying it first makes the file
    // system flush and reallocate them. Without the record of the write it
    // is emptied at once.
    const bool cutAtClose = truncate && statted && info.st_size > 0;
    if (!statted || !S_ISREG(info.st_mode) || info.st_nlink != 1 ||
        (cutAtClose && !QORWrittenFiles::Opened(fd, text, true, true, info.st_dev, info.st_ino) &&
         ::ftruncate(fd, 0) != 0)) {
      const int error = errno;
      QORDiagnostics::Report([&] {
        std::string cause;
        if (!statted) cause = QORErrnoText(statError);
        else if (!S_ISREG(info.st_mode)) cause = "not a regular file";
        else if (info.st_nlink != 1)
          cause = "a hard link: the file has " + std::to_string(info.st_nlink) + " names";
        else cause = QORErrnoText(error);
        return QORDiagnosticError(QORDiagnosticRules::FileOpen, "cannot open '" + text + "' for writing", text, cause);
      });
      ::close(fd);
      return E_FAIL;
    }
    // O_NONBLOCK stays: it only kept the open itself from waiting on a FIFO,
    // and reads and writes of a regular file never wait on it.
    if (truncate) {
      try {
        WrittenFromTheStart()[fd] = FromTheStart{text, info.st_dev, info.st_ino, false};
      } catch (const std::bad_alloc&) {
        // A file whose failed write could not be undone is not written.
        QORWrittenFiles::Closed(fd, false);
        ::close(fd);
        return E_OUTOFMEMORY;
      }
    }
  }
  // What this process writes whole it can later tell unchanged by its
  // stamp alone (the list of loaded images asks).
  if (writing && !QORWrittenFiles::IsOpen(fd))
    QORWrittenFiles::Opened(fd, text, (flags & O_APPEND) == 0, false, info.st_dev, info.st_ino);
  descriptor = fd;
  return S_OK;
}

namespace {

// Whether a write through the descriptor would start at or past the
// process's file size limit. The system answers such a write with SIGXFSZ,
// which ends a process that does not ignore it; refused here instead, it
// fails as it does in a process that ignores the signal (EFBIG). A write
// that starts below the limit is cut short at it without a signal.
bool AtFileSizeLimit(int descriptor) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
  off_t at = -1;
  const int flags = ::fcntl(descriptor, F_GETFL);
  struct stat info {};
  if (flags >= 0 && (flags & O_APPEND) != 0)
    at = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) ? info.st_size : -1;
  else
    at = ::lseek(descriptor, 0, SEEK_CUR);
  return at >= 0 && static_cast<rlim_t>(at) >= limit.rlim_cur;
}

// The reason of a failed write; path is null when the descriptor's file
// is not known.
void ReportWriteFailure(const std::string* path, const std::string& cause) {
  QORDiagnostics::Report([&] {
    if (!path) return QORDiagnosticError(QORDiagnosticRules::FileWrite, "writing a file failed", "", cause);
    return QORDiagnosticError(QORDiagnosticRules::FileWrite, "writing '" + *path + "' failed", *path, cause);
  });
}

// Writes until everything is written or the system refuses.
HRESULT WriteAll(int descriptor, const void* buffer, int size, int& written, const std::string* path) {
  const char* bytes = static_cast<const char*>(buffer);
  while (written < size) {
    if (AtFileSizeLimit(descriptor)) {
      ReportWriteFailure(path, QORErrnoText(EFBIG));
      return E_FAIL;
    }
    const ssize_t n = ::write(descriptor, bytes + written, static_cast<size_t>(size - written));
    if (n < 0) {
      if (errno == EINTR) continue;
      ReportWriteFailure(path, QORErrnoText(errno));
      return E_FAIL;
    }
    if (n == 0) {
      ReportWriteFailure(path, "nothing written");
      return E_FAIL;
    }
    written += static_cast<int>(n);
  }
  return S_OK;
}

}  // namespace

HRESULT QORFWrite(int descriptor, const void* buffer, int size, int& written) {
  written = 0;
  if (size < 0 || (!buffer && size > 0)) {
    QORWrittenFiles::Wrote(descriptor, buffer, 0, false);
    return E_INVALIDARG;  // nothing was written: the file is as it was
  }
  const auto file = WrittenFromTheStart().find(descriptor);
  const bool fromTheStart = file != WrittenFromTheStart().end();
  const HRESULT result = WriteAll(descriptor, buffer, size, written, fromTheStart ? &file->second.path : nullptr);
  QORWrittenFiles::Wrote(descriptor, buffer, static_cast<size_t>(written), SUCCEEDED(result) && written == size);
  if (FAILED(result) && fromTheStart) file->second.failed = true;
  return result;
}

HRESULT QORFRead(int descriptor, void* buffer, int size, int& read) {
  read = 0;
  if (size < 0 || (!buffer && size > 0)) return E_INVALIDARG;
  char* bytes = static_cast<char*>(buffer);
  while (read < size) {
    const ssize_t n = ::read(descriptor, bytes + read, static_cast<size_t>(size - read));
    if (n < 0) {
      if (errno == EINTR) continue;
      return E_FAIL;
    }
    if (n == 0) break;
    read += static_cast<int>(n);
  }
  return S_OK;
}

HRESULT QORFClose(int descriptor) {
  if (descriptor < 0) return E_FAIL;
  FromTheStart file;
  bool fromTheStart = false;
  if (const auto found = WrittenFromTheStart().find(descriptor); found != WrittenFromTheStart().end()) {
    file = std::move(found->second);
    WrittenFromTheStart().erase(found);
    fromTheStart = true;
  }
  // The cut that opening for writing put off: the file ends where the
  // writing ended.
  if (!QORWrittenFiles::Closing(descriptor)) {
    const int error = errno;
    ::close(descriptor);
    QORWrittenFiles::Closed(descriptor, false);
    QORDiagnostics::Report([&] {
      return QORDiagnosticError(QORDiagnosticRules::FileClose, "closing a written file failed", "",
                                QORErrnoText(error));
    });
    if (fromTheStart) RemoveUnfinished(file);
    return E_FAIL;
  }
  // On Linux the descriptor is released even when close is interrupted, so
  // EINTR is not a failure and must not be retried.
  const int status = ::close(descriptor);
  const int error = errno;
  const bool closed = status == 0 || error == EINTR;
  QORWrittenFiles::Closed(descriptor, closed && !file.failed);
  if (!closed) {
    QORDiagnostics::Report([&] {
      return QORDiagnosticError(QORDiagnosticRules::FileClose, "closing a written file failed", "",
                                QORErrnoText(error));
    });
    if (fromTheStart) RemoveUnfinished(file);
    return E_FAIL;
  }
  // A write that failed was told when it failed; the file goes now.
  if (file.failed) {
    RemoveUnfinished(file);
    return E_FAIL;
  }
  return S_OK;
}
