// The zip writer over libzip.
#include "QORZipWriter.h"

#include <zip.h>

#include <cstdlib>
#include <cstring>

namespace {

// Adds one entry; its index, or -1.
zip_int64_t Add(zip_t* archive, const QORZipEntry& entry) {
  if (!entry.name.empty() && entry.name.back() == '/') return zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
  // libzip takes charge of a copy it may free; an empty entry has no copy
  // (libzip does not free a zero-length buffer, so none is made).
  void* copy = nullptr;
  if (!entry.bytes.empty()) {
    copy = std::malloc(entry.bytes.size());
    if (!copy) return -1;
    std::memcpy(copy, entry.bytes.data(), entry.bytes.size());
  }
  zip_source_t* source = zip_source_buffer(archive, copy, entry.bytes.size(), copy != nullptr);
  if (!source) {
    std::free(copy);
    return -1;
  }
  const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
  if (index < 0) zip_source_free(source);
  return index;
}

}  // namespace

bool QORWriteZip(const std::string& path, const std::vector<QORZipEntry>& entries, std::string& reason) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) {
    zip_error_t details;
    zip_error_init_with_code(&details, error);
    reason = "cannot create " + path + ": " + zip_error_strerror(&details);
    zip_error_fini(&details);
    return false;
  }
  for (const QORZipEntry& entry : entries) {
    const zip_int64_t index = Add(archive, entry);
    if (index < 0 ||
        (entry.store && zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0)) {
      reason = "cannot add " + entry.name + " to " + path + ": " + zip_strerror(archive);
      zip_discard(archive);
      return false;
    }
  }
  if (zip_close(archive) != 0) {
    reason = "cannot write " + path + ": " + zip_strerror(archive);
    zip_discard(archive);
    return false;
  }
  return true;
}
