// The folder that export and preview write into, and the files they write
// there. A file goes out under a temporary name made in the folder with
// O_EXCL | O_NOFOLLOW and is renamed over its name only when it is whole, so
// a link planted at the name is replaced, never written through, and a
// reader never sees half a file. A folder, FIFO, device or socket at the
// name is refused with a reason. Names never hold a '/': nothing is written
// outside the folder.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class ZephmatOutputFile;

// Reads a regular file whole (a FIFO or a folder there is refused, never
// waited on). False with the system's reason.
bool ReadRegularFile(const std::string& path, std::string& bytes, std::string& reason);

class ZephmatOutputFolder {
public:
  ZephmatOutputFolder() = default;
  ~ZephmatOutputFolder();
  ZephmatOutputFolder(const ZephmatOutputFolder&) = delete;
  ZephmatOutputFolder& operator=(const ZephmatOutputFolder&) = delete;

  // Opens the folder, made first when create is set and nothing is at the
  // path. False with error ("cannot write into F: reason").
  bool Open(const std::string& path, bool create, std::string& error);
  const std::string& Path() const { return _path; }
  // The folder's path joined with a name in it, for messages and listings.
  std::string PathOf(std::string_view name) const;

  // A new file that becomes NAME when committed; null with error when no
  // temporary file can be made or NAME is not a plain file name.
  std::unique_ptr<ZephmatOutputFile> Create(const std::string& name, std::string& error);
  // The bytes as NAME, whole or not at all. False with error.
  bool Write(const std::string& name, std::string_view bytes, std::string& error);
  // Reads NAME, a regular file, never through a link. False with error.
  bool Read(const std::string& name, std::string& bytes, std::string& error) const;
  // Whether NAME holds a regular file of exactly these bytes (then it need
  // not be written again).
  bool Holds(const std::string& name, std::string_view bytes) const;

private:
  friend class ZephmatOutputFile;

  std::string _path;
  int _descriptor = -1;
};

// A file being written: bytes go to its temporary name, buffered; Commit
// puts it at its name. Destroyed uncommitted, the temporary file is removed.
// A failed write (a full disk, a file-size limit) is kept and reported by
// Commit, which then removes the partial file.
class ZephmatOutputFile {
public:
  ~ZephmatOutputFile();
  ZephmatOutputFile(const ZephmatOutputFile&) = delete;
  ZephmatOutputFile& operator=(const ZephmatOutputFile&) = delete;

  void Append(std::string_view bytes);
  void Append(const void* data, size_t size) { Append(std::string_view(static_cast<const char*>(data), size)); }
  // Bytes written so far.
  unsigned long long Size() const { return _size; }
  // Overwrites bytes already appended (a header whose lengths are known
  // only at the end).
  void Overwrite(unsigned long long offset, std::string_view bytes);
  // Flushes, closes and renames the file over its name. False with error.
  bool Commit(std::string& error);

private:
  friend class ZephmatOutputFolder;
  ZephmatOutputFile(ZephmatOutputFolder& folder, std::string name, std::string temporary, int descriptor);
  void Flush();
  void Discard();

  ZephmatOutputFolder& _folder;
  std::string _name;
  std::string _temporary;
  int _descriptor;
  std::string _buffer;
  unsigned long long _size = 0;
  int _error = 0;
};
