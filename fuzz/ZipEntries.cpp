// Unpacking and packing zip archives in memory through libzip's sources.
#include "ZipEntries.h"

#include <zip.h>

#include <cstdlib>
#include <cstring>

namespace qorfuzz {

// Converts between zip bytes in memory and a list of entries, in both directions, with libzip
// doing the format work. UnpackZip reads straight from the caller's buffer, which must stay valid
// until the archive is discarded, and skips entries without a name. PackZip builds a new archive
// in a memory source and copies the finished bytes out. Names pass as raw bytes both ways, up to
// the first zero byte.
bool UnpackZip(const uint8_t* data, size_t size, size_t entryLimit, std::vector<ZipEntry>& entries) {
  entries.clear();
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
  if (!source) return false;
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!archive) {
    zip_source_free(source);
    zip_error_fini(&error);
    return false;
  }
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    ZipEntry entry;
    const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (!name) continue;
    entry.name = name;
    zip_stat_t stat;
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) == 0 && (stat.valid & ZIP_STAT_COMP_METHOD))
      entry.stored = stat.comp_method == ZIP_CM_STORE;
    // A damaged entry keeps what could be read of it.
    if (zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0)) {
      uint8_t buffer[4096];
      zip_int64_t n;
      // The limit is tested before each read, so the last block can overshoot it: with a limit of
      // 5000, two full reads give 8192 bytes, and the resize below cuts them to 5000.
      while (entry.bytes.size() < entryLimit && (n = zip_fread(file, buffer, sizeof buffer)) > 0)
        entry.bytes.insert(entry.bytes.end(), buffer, buffer + n);
      zip_fclose(file);
    }
    if (entry.bytes.size() > entryLimit) entry.bytes.resize(entryLimit);
    entries.push_back(std::move(entry));
  }
  zip_discard(archive);  // frees the source as well
  zip_error_fini(&error);
  return true;
}

std::vector<uint8_t> PackZip(const std::vector<ZipEntry>& entries) {
  std::vector<uint8_t> packed;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (!target) return packed;
  // Closing the archive drops its own reference to the target; this extra one keeps the written
  // bytes alive until the final free.
  zip_source_keep(target);  // read back after the archive is closed
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &error);
  if (!archive) {
    zip_source_free(target);
    zip_error_fini(&error);
    return packed;
  }
  bool ok = true;
  for (const ZipEntry& entry : entries) {
    // libzip frees the copy with the archive; an empty entry needs none.
    void* copy = nullptr;
    if (!entry.bytes.empty()) {
      copy = std::malloc(entry.bytes.size());
      if (!copy) {
        ok = false;
        break;
      }
      std::memcpy(copy, entry.bytes.data(), entry.bytes.size());
    }
    zip_source_t* content = zip_source_buffer(archive, copy, entry.bytes.size(), 1);
    if (!content) {
      // No source took over the copy, so it is freed by hand. Once content exists it owns the
      // copy, and freeing content frees both.
      std::free(copy);
      ok = false;
      break;
    }
    // Overwriting makes a repeated name replace the earlier entry: two entries called a.xml leave
    // one, with the later bytes. On success the archive owns content.
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), content, ZIP_FL_OVERWRITE | ZIP_FL_ENC_RAW);
    if (index < 0) {
      zip_source_free(content);
      continue;  // a name libzip refuses (empty, say) is left out
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                             entry.stored ? 0 : 1);
  }
  // zip_close does the actual writing and frees the archive only when it succeeds, so after a
  // failure or an early break it must still be discarded.
  if (!ok || zip_close(archive) != 0) {
    zip_discard(archive);
    zip_source_free(target);
    zip_error_fini(&error);
    return packed;
  }
  zip_stat_t stat;
  if (zip_source_stat(target, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) && zip_source_open(target) == 0) {
    packed.resize(static_cast<size_t>(stat.size));
    const zip_int64_t n = zip_source_read(target, packed.data(), packed.size());
    // Trimmed to what was really read; a read error gives a negative count and so an empty result,
    // which callers take as failure.
    packed.resize(n > 0 ? static_cast<size_t>(n) : 0);
    zip_source_close(target);
  }
  zip_source_free(target);
  zip_error_fini(&error);
  return packed;
}

}  // namespace qorfuzz
