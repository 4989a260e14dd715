// The windowed libzip source over an archive file's descriptor.
#include "detail/QORZephFileSource.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

namespace {

// stdio's own buffer: an entry read alone (the walk takes most entries from
// the work ahead, and reads the rest here and there) copies no more than
// it did; a larger window was slower for those, and gave the opening's
// checks nothing more.
constexpr zip_uint64_t kWindowBytes = 4 * 1024;

// One opening of the file: where libzip reads from, and the window of the
// file's bytes last read, which serves every read that falls within it.
struct Source {
  int descriptor = -1;
  zip_uint64_t size = 0;  // the file's, when it was opened
  time_t modified = 0;
  zip_uint64_t position = 0;
  zip_uint64_t windowStart = 0;
  zip_uint64_t windowLength = 0;
  zip_error_t error;
  unsigned char window[kWindowBytes];

  Source() { zip_error_init(&error); }
  ~Source() {
    zip_error_fini(&error);
    if (descriptor >= 0) ::close(descriptor);
  }

  // count bytes at offset into into, as pread gives them (fewer at the
  // file's end); -1 with the error set when the read fails.
  zip_int64_t ReadAt(unsigned char* into, zip_uint64_t count, zip_uint64_t offset) {
    for (;;) {
      const ssize_t got = ::pread(descriptor, into, count, static_cast<off_t>(offset));
      if (got >= 0) return got;
      if (errno == EINTR) continue;
      zip_error_set(&error, ZIP_ER_READ, errno);
      return -1;
    }
  }

  // Up to length bytes from the current position, fewer only at the end
  // of the file, as a file's read gives them.
  zip_int64_t Read(unsigned char* out, zip_uint64_t length) {
    zip_uint64_t done = 0;
    while (done < length) {
      if (position >= windowStart && position < windowStart + windowLength) {
        const zip_uint64_t at = position - windowStart;
        const zip_uint64_t step = std::min(windowLength - at, length - done);
        std::memcpy(out + done, window + at, step);
        done += step;
        position += step;
        continue;
      }
      if (length - done >= kWindowBytes) {
        const zip_int64_t got = ReadAt(out + done, length - done, position);
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<zip_uint64_t>(got);
        position += static_cast<zip_uint64_t>(got);
        continue;
      }
      const zip_int64_t got = ReadAt(window, kWindowBytes, position);
      if (got < 0) return -1;
      windowStart = position;
      windowLength = static_cast<zip_uint64_t>(got);
      if (got == 0) break;
    }
    return static_cast<zip_int64_t>(done);
  }
};

zip_int64_t Serve(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  Source& source = *static_cast<Source*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      source.position = 0;
      return 0;
    case ZIP_SOURCE_READ:
      return source.Read(static_cast<unsigned char*>(data), length);
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      if (length < sizeof(zip_stat_t)) {
        zip_error_set(&source.error, ZIP_ER_INVAL, 0);
        return -1;
      }
      auto* stat = static_cast<zip_stat_t*>(data);
      zip_stat_init(stat);
      stat->size = source.size;
      stat->mtime = source.modified;
      stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&source.error, data, length);
    case ZIP_SOURCE_FREE:
      delete &source;
      return 0;
    case ZIP_SOURCE_SEEK: {
      const zip_int64_t to = zip_source_seek_compute_offset(source.position, source.size, data, length, &source.error);
      if (to < 0) return -1;
      source.position = static_cast<zip_uint64_t>(to);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(source.position);
    case ZIP_SOURCE_ACCEPT_EMPTY:
      return 0;  // an empty file is no archive, as libzip's own file source says
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_SEEKABLE | ZIP_SOURCE_MAKE_COMMAND_BITMASK(ZIP_SOURCE_ACCEPT_EMPTY);
    default:
      zip_error_set(&source.error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

zip_t* QORZephFileSource::Open(const char* path, int flags, int* code) {
  std::unique_ptr<Source> source(new (std::nothrow) Source);
  if (source) {
    do {
      source->descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    } while (source->descriptor < 0 && errno == EINTR);
  }
  struct stat status {};
  if (!source || source->descriptor < 0 || ::fstat(source->descriptor, &status) != 0 || !S_ISREG(status.st_mode))
    return zip_open(path, flags, code);
  source->size = static_cast<zip_uint64_t>(status.st_size);
  source->modified = status.st_mtime;

  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* zipSource = zip_source_function_create(Serve, source.get(), &error);
  if (!zipSource) {
    if (code) *code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    return nullptr;
  }
  source.release();  // the zip source frees it (ZIP_SOURCE_FREE)
  zip_t* archive = zip_open_from_source(zipSource, flags, &error);
  if (!archive) {
    if (code) *code = zip_error_code_zip(&error);
    zip_source_free(zipSource);
  }
  zip_error_fini(&error);
  return archive;
}
