// The image store: one record per path asked for, its file's identity and
// digest, and the texture image and decoded pixels kept of its bytes.
#include "detail/QORImageStore.h"

#include <algorithm>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "QORTexturePixelImage.h"
#include "detail/QORImageResolution.h"
#include "detail/QORRegularFile.h"
#include "detail/QORWrittenFiles.h"

namespace {

struct Record {
  std::string file;  // the path resolved when the bytes were read
  QORFileStamp stamp;
  // The stamp was taken so soon after the file's last change that an equal
  // stamp does not tell an unchanged file: the bytes are compared instead.
  bool recent = false;
  size_t size = 0;
  uint64_t digest = 0;
  QORTexturePixelImage* texture = nullptr;  // listed, without a reference
  QORPixelBufferPtr kept;                   // frozen; holds the size and format
  QORImageKind kind = QORImageKind::Unknown;
};

using Records = std::unordered_map<std::string, Record>;

// A handful is enough for the few images a process reads by name (default
// maps, resources).
constexpr size_t kKeptFiles = 4;

struct Store {
  Records records;
  std::vector<std::string> keptOrder;  // paths with kept pixels, the most recently used first
};

// Never destroyed: images still alive when the process ends unlist
// themselves from their destructors, whatever the order of static teardown.
Store& TheStore() {
  static Store* store = new Store;
  return *store;
}

void LetKeptGo(const std::string& path, Record& record) {
  record.kept.reset();
  auto& order = TheStore().keptOrder;
  order.erase(std::remove(order.begin(), order.end(), path), order.end());
}

// Drops the record with what it keeps.
void Drop(Records::iterator position) {
  Record& record = position->second;
  if (record.texture) {
    QORImageStore::SetListedPath(*record.texture, QORString());
    record.texture = nullptr;
  }
  if (record.kept) LetKeptGo(position->first, record);
  TheStore().records.erase(position);
}

// The record of path when it is still of file; a record of another file is
// dropped.
Record* RecordOf(const std::string& path, const std::string& file) {
  Records& records = TheStore().records;
  auto position = records.find(path);
  if (position == records.end()) return nullptr;
  if (position->second.file != file) {
    Drop(position);
    return nullptr;
  }
  return &position->second;
}

void Settle(Record& record, const QORFileStamp& now) {
  record.stamp = now;
  // Judged after the bytes were read: a change later than that gets later
  // times once the stamp is no longer recent.
  record.recent = now.IsRecent();
}

void Touch(const std::string& path) {
  auto& order = TheStore().keptOrder;
  auto at = std::find(order.begin(), order.end(), path);
  if (at != order.end()) std::rotate(order.begin(), at, at + 1);
}

// The record for path, made when missing, set to the file, stamp and bytes
// given. What it kept of other bytes goes first; out of memory then
// throws.
Record& Rewrite(const std::string& path, const std::string& file, const QORFileStamp& stamp, size_t size,
                uint64_t digest) {
  Records& records = TheStore().records;
  auto position = records.find(path);
  if (position != records.end() && (position->second.file != file || position->second.digest != digest ||
                                    position->second.size != size)) {
    Drop(position);
    position = records.end();
  }
  if (position == records.end()) position = records.emplace(path, Record{file, {}, false, 0, 0, nullptr, nullptr, QORImageKind::Unknown}).first;
  Record& record = position->second;
  record.size = size;
  record.digest = digest;
  Settle(record, stamp);
  return record;
}

bool DigestFile(const std::string& path, uint64_t& digest) {
  std::vector<unsigned char> bytes;
  if (!QORReadRegularFile(path, static_cast<unsigned long long>(kQORMaxImageFileBytes), bytes)) return false;
  digest = QORDigestBytes(bytes.data(), bytes.size());
  return true;
}

}  // namespace

QORTexturePixelImage* QORImageStore::FindTexture(const std::string& path) {
  Records& records = TheStore().records;
  auto position = records.find(path);
  if (position == records.end() || !position->second.texture) return nullptr;
  // A bare name may now resolve elsewhere (another resource folder); its
  // resolution looked at the file, and that look is its stamp.
  Record& record = position->second;
  QORFileStamp now;
  bool stamped = false;
  const QORString file = QORResolveImageFile(QORString(path), now, stamped);
  if (file.str() != record.file) {
    Drop(position);
    return nullptr;
  }
  // A file this process wrote whole is opened once, for its stamp and, when
  // that is still the one of the write and the recorded stamp does not
  // answer alone, to read back its first and last 4 KiB; any other file is
  // looked at for its stamp alone.
  bool written = false, unchanged = false;
  uint64_t digest = 0;
  if (!stamped)
    written = QORWrittenFiles::FindOpened(file.str(), now, unchanged, digest, record.recent ? nullptr : &record.stamp);
  if (!stamped && !written && !now.Capture(file.str())) {
    Drop(position);
    return nullptr;
  }
  if (now == record.stamp && !record.recent) return record.texture;
  // Written again since, or too soon after its last change to tell: still
  // current when the bytes are the same. The stamp is taken before the
  // digest, so a rewrite in between is caught by the next lookup.
  const bool known = written ? unchanged : QORWrittenFiles::Find(file.str(), now, digest);
  if (now.size != record.stamp.size || (!known && !DigestFile(file.str(), digest)) || digest != record.digest) {
    Drop(position);
    return nullptr;
  }
  Settle(record, now);
  return record.texture;
}

void QORImageStore::ListTexture(const std::string& path, const std::string& file, const QORFileStamp& stamp,
                                uint64_t digest, QORTexturePixelImage* image) {
  if (!image) return;
  UnlistTexture(image);
  // The listed path is made before the record, and moved in after it: out
  // of memory either leaves the image unlisted, never listed without its
  // path.
  QORString listedPath(path);
  Record& record = Rewrite(path, file, stamp, static_cast<size_t>(stamp.size), digest);
  if (record.texture) SetListedPath(*record.texture, QORString());  // another image of the same bytes
  record.texture = image;
  SetListedPath(*image, std::move(listedPath));
}

void QORImageStore::UnlistTexture(QORTexturePixelImage* image) {
  if (!image || image->_listedPath.IsEmpty()) return;
  Records& records = TheStore().records;
  auto position = records.find(image->_listedPath.str());
  image->_listedPath = QORString();
  if (position == records.end() || position->second.texture != image) return;
  position->second.texture = nullptr;
  if (!position->second.kept) records.erase(position);
}

void QORImageStore::SetListedPath(QORTexturePixelImage& image, QORString path) { image._listedPath = std::move(path); }

int QORImageStore::TextureCount() {
  int count = 0;
  for (const auto& item : TheStore().records) count += item.second.texture ? 1 : 0;
  return count;
}

QORPixelBufferPtr QORImageStore::KeptByStamp(const std::string& path, const std::string& file,
                                             const QORFileStamp& stamp, QORImageKind& kind) {
  Record* record = RecordOf(path, file);
  if (!record || !record->kept || !(record->stamp == stamp) || record->recent) return nullptr;
  Touch(path);
  kind = record->kind;
  return record->kept;
}

QORPixelBufferPtr QORImageStore::KeptByBytes(const std::string& path, const std::string& file,
                                             const QORFileStamp& stamp, size_t size, uint64_t digest,
                                             QORImageKind kind) {
  Record* record = RecordOf(path, file);
  if (!record || !record->kept || record->size != size || record->digest != digest || record->kind != kind)
    return nullptr;
  Settle(*record, stamp);
  Touch(path);
  return record->kept;
}

void QORImageStore::Keep(const std::string& path, const std::string& file, const QORFileStamp& stamp, size_t size,
                         uint64_t digest, QORImageKind kind, const QORPixelBufferPtr& pixels) {
  if (!pixels) return;
  try {
    Store& store = TheStore();
    Record& record = Rewrite(path, file, stamp, size, digest);
    if (!record.kept) store.keptOrder.insert(store.keptOrder.begin(), path);
    Touch(path);
    pixels->frozen = true;
    record.kept = pixels;
    record.kind = kind;
    if (store.keptOrder.size() > kKeptFiles) {
      const std::string oldest = store.keptOrder.back();
      auto position = store.records.find(oldest);
      LetKeptGo(oldest, position->second);
      if (!position->second.texture) store.records.erase(position);
    }
  } catch (const std::bad_alloc&) {
    // Not kept: the next read decodes again.
  }
}

void QORImageStore::ForgetKept(const std::string& path) {
  Records& records = TheStore().records;
  auto position = records.find(path);
  if (position == records.end() || !position->second.kept) return;
  LetKeptGo(path, position->second);
  if (!position->second.texture) records.erase(position);
}
