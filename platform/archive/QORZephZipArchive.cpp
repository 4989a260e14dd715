// Archives read from zip files with libzip. The archive is opened with
// libzip's consistency checks and kept open, read-only, for the manager's
// lifetime; entries are read on demand and checked against their CRC.
#include <zip.h>

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "QORZephArchive.h"
#include "detail/QORFileStamp.h"
#include "detail/QORZephFileSource.h"
#include "detail/QORZephImportManagerImpl.h"

namespace {

std::string ZipErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// The file a path named while libzip opened it: its stamp (device, inode,
// size, modification and change times) seen before and after, when they
// agree; none for a file replaced in between or still being written.
using FileIdentity = std::optional<QORFileStamp>;

// zip_open (through the windowed source), with the identity of the file it
// opened.
zip_t* OpenTold(const char* path, int flags, FileIdentity& identity, int* code) {
  QORFileStamp before;
  const bool stamped = before.Capture(path);
  int ignored = 0;
  zip_t* archive = QORZephFileSource::Open(path, flags, code ? code : &ignored);
  QORFileStamp after;
  identity.reset();
  if (archive && stamped && after.Capture(path) && after == before) identity = after;
  return archive;
}

class QORZephZipSource final : public QORZephEntrySource {
public:
  QORZephZipSource(zip_t* archive, std::string path, const FileIdentity& identity)
      : _archive(archive), _path(std::move(path)), _identity(identity) {
    const zip_int64_t count = zip_get_num_entries(_archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
      const char* name = zip_get_name(_archive, static_cast<zip_uint64_t>(i), 0);
      if (!name) continue;
      std::string text(name);
      if (!text.empty() && text.back() == '/') continue;  // a directory
      _entries.push_back({std::move(text), static_cast<zip_uint64_t>(i)});
    }
  }
  ~QORZephZipSource() override { zip_discard(_archive); }

  // The same file opened again, without the consistency checks (the
  // archive passed them); none when the file could not be told to be the
  // one this source reads, or the path names another file by then (another
  // device or inode). A file rewritten in place is opened: no stamp sees
  // every such write (a shared mapping's, one within the clock's tick), so
  // what is read through the new opening is taken only for entries that
  // match this source's directory (GetRecord), never on the file's word.
  Reopener GetReopener() const override {
    if (!_identity) return {};
    return [path = _path, identity = _identity]() -> std::unique_ptr<QORZephEntrySource> {
      FileIdentity again;
      zip_t* archive = OpenTold(path.c_str(), ZIP_RDONLY, again, nullptr);
      if (!archive) return nullptr;
      if (!again || again->device != identity->device || again->inode != identity->inode) {
        zip_discard(archive);
        return nullptr;
      }
      try {
        return std::make_unique<QORZephZipSource>(archive, path, identity);
      } catch (const std::bad_alloc&) {
        zip_discard(archive);
        return nullptr;
      }
    };
  }

  bool GetRecord(int index, size_t& size, uint32_t& crc) const override {
    if (index < 0 || index >= GetCount()) return false;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(_archive, _entries[static_cast<size_t>(index)].index, 0, &stat) != 0) return false;
    if ((stat.valid & (ZIP_STAT_SIZE | ZIP_STAT_CRC)) != (ZIP_STAT_SIZE | ZIP_STAT_CRC)) return false;
    size = static_cast<size_t>(stat.size);
    crc = static_cast<uint32_t>(stat.crc);
    return true;
  }

  int GetCount() const override { return static_cast<int>(_entries.size()); }
  const std::string& GetName(int index) const override { return _entries[static_cast<size_t>(index)].name; }

  HRESULT Read(int index, size_t limit, unsigned char*& bytes, size_t& size) override {
    if (!BeginRead(index, bytes, size)) return E_FAIL;
    const zip_uint64_t zipIndex = _entries[static_cast<size_t>(index)].index;

    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(_archive, zipIndex, 0, &stat) != 0) {
      SetReadError(zip_strerror(_archive));
      return E_FAIL;
    }
    const bool sized = (stat.valid & ZIP_STAT_SIZE) != 0;
    if (sized && stat.size > limit) {
      SetReadError(std::to_string(stat.size) + " bytes, more than the limit of " + std::to_string(limit));
      return QOR_E_ENTRY_OVER_LIMIT;
    }
    // The declared size only caps the buffer; the bytes that really arrive
    // decide, and one more than declared is a damaged entry.
    const size_t cap = sized ? static_cast<size_t>(stat.size) : limit;

    zip_file_t* file = zip_fopen_index(_archive, zipIndex, 0);
    if (!file) {
      SetReadError(zip_strerror(_archive));
      return E_FAIL;
    }
    // Up to 1 MiB is taken at once (most entries then arrive without a copy
    // as the buffer grows); a larger declared size is not trusted with a
    // buffer before its bytes arrive.
    size_t capacity = std::max<size_t>(1, std::min<size_t>(cap, 1024 * 1024));
    unsigned char* buffer = static_cast<unsigned char*>(::operator new(capacity, std::nothrow));
    size_t length = 0;
    bool ok = buffer != nullptr;
    if (!ok) SetReadError("out of memory");
    while (ok) {
      if (length == capacity) {
        if (capacity >= cap) {
          // Full: only the end of the data (where libzip checks the CRC)
          // may follow.
          unsigned char extra;
          const zip_int64_t more = zip_fread(file, &extra, 1);
          ok = more == 0;
          if (more > 0) SetReadError("more data than the " + std::to_string(cap) + " bytes declared");
          if (more < 0) SetReadError(zip_file_strerror(file));
          break;
        }
        const size_t grown = std::min(cap, capacity * 2);
        unsigned char* larger = static_cast<unsigned char*>(::operator new(grown, std::nothrow));
        if (!larger) {
          SetReadError("out of memory");
          ok = false;
          break;
        }
        std::copy(buffer, buffer + length, larger);
        ::operator delete(buffer);
        buffer = larger;
        capacity = grown;
      }
      const zip_int64_t read = zip_fread(file, buffer + length, capacity - length);
      if (read < 0) {  // a read error or a CRC mismatch
        SetReadError(zip_file_strerror(file));
        ok = false;
      } else if (read == 0) {
        break;
      } else {
        length += static_cast<size_t>(read);
      }
    }
    zip_fclose(file);
    CountInflated(length);
    if (ok && sized && length != stat.size) {
      SetReadError(std::to_string(length) + " bytes where " + std::to_string(stat.size) + " were declared");
      ok = false;
    }
    if (!ok) {
      ::operator delete(buffer);
      return E_FAIL;
    }
    bytes = buffer;
    size = length;
    return S_OK;
  }

private:
  struct Item {
    std::string name;
    zip_uint64_t index;
  };
  zip_t* _archive;
  const std::string _path;
  const FileIdentity _identity;
  std::vector<Item> _entries;
};

}  // namespace

HRESULT QORZephArchive::Open(const char* path, QORIZephImportManager*& manager, std::string* reason) {
  manager = nullptr;
  if (reason) reason->clear();
  if (!path || !*path) {
    if (reason) *reason = "no zip archive path given";
    return E_INVALIDARG;
  }
  int code = 0;
  FileIdentity identity;
  zip_t* archive = OpenTold(path, ZIP_CHECKCONS | ZIP_RDONLY, identity, &code);
  if (!archive) {
    if (reason) *reason = std::string("cannot open zip archive '") + path + "': " + ZipErrorText(code);
    return E_FAIL;
  }
  std::unique_ptr<QORZephEntrySource> source;
  try {
    source = std::make_unique<QORZephZipSource>(archive, path, identity);
  } catch (const std::bad_alloc&) {
    zip_discard(archive);  // the source takes the archive only once it is built
    if (reason) *reason = std::string("out of memory opening zip archive '") + path + "'";
    return E_OUTOFMEMORY;
  }
  try {
    manager = new QORZephImportManagerImpl(std::move(source));
  } catch (const std::bad_alloc&) {
    if (reason) *reason = std::string("out of memory opening zip archive '") + path + "'";
    return E_OUTOFMEMORY;
  }
  return S_OK;
}
