// The list of loaded texture images, by the path they were asked for.
#include "detail/QORTextureImageList.h"

#include <map>
#include <new>
#include <utility>
#include <vector>

#include "QORTexturePixelImage.h"
#include "detail/QORImageResolution.h"
#include "detail/QORPixelImageDecoders.h"
#include "detail/QORRegularFile.h"

namespace {

struct Entry {
  QORTexturePixelImage* image = nullptr;
  std::string file;  // the path resolved when the image was loaded
  QORFileStamp stamp;
  uint64_t digest = 0;
  // The stamp was taken so soon after the file's last change that an equal
  // stamp does not tell an unchanged file: the bytes are compared instead.
  bool recent = false;
};

using List = std::map<std::string, Entry>;

// Never destroyed: images still alive when the process ends unlist
// themselves from their destructors, whatever the order of static teardown.
List& TheList() {
  static List* list = new List;
  return *list;
}

void Unlist(List::iterator position) {
  QORTextureImageList::ClearListedPath(position->second.image);
  TheList().erase(position);
}

}  // namespace

bool QORDigestFile(const std::string& path, uint64_t& digest) {
  std::vector<unsigned char> bytes;
  if (!QORReadRegularFile(path, static_cast<unsigned long long>(kQORMaxImageFileBytes), bytes)) return false;
  digest = QORDigestBytes(bytes.data(), bytes.size());
  return true;
}

QORTexturePixelImage* QORTextureImageList::FindCurrent(const std::string& path) {
  List& list = TheList();
  auto position = list.find(path);
  if (position == list.end()) return nullptr;
  // A bare name may now resolve elsewhere (another resource folder); its
  // resolution looked at the file, and that look is its stamp.
  Entry& entry = position->second;
  QORFileStamp now;
  bool stamped = false;
  const QORString file = QORResolveImageFile(QORString(path), now, stamped);
  if (file.str() != entry.file) {
    Unlist(position);
    return nullptr;
  }
  // A file this process wrote whole is opened once, for its stamp and, when
  // that is still the one of the write and the listed stamp does not
  // answer alone, to read back its first and last 4 KiB; any other file is
  // looked at for its stamp alone.
  bool written = false, unchanged = false;
  uint64_t digest = 0;
  if (!stamped)
    written = QORWrittenFiles::FindOpened(file.str(), now, unchanged, digest, entry.recent ? nullptr : &entry.stamp);
  if (!stamped && !written && !now.Capture(file.str())) {
    Unlist(position);
    return nullptr;
  }
  if (now == entry.stamp && !entry.recent) return entry.image;
  // Written again since, or too soon after its last change to tell: still
  // current when the bytes are the same. A file this process wrote whole
  // and nobody touched since (its stamp is still the one taken when it was
  // closed) has the digest of what was written; any other is read again.
  // The stamp is taken before the digest, so a rewrite in between is caught
  // by the next lookup.
  const bool known = written ? unchanged : QORWrittenFiles::Find(file.str(), now, digest);
  if (now.size != entry.stamp.size || (!known && !QORDigestFile(file.str(), digest)) || digest != entry.digest) {
    Unlist(position);
    return nullptr;
  }
  entry.stamp = now;
  // Judged after the bytes were read: a change later than that gets later
  // times once the stamp is no longer recent.
  entry.recent = now.IsRecent();
  return entry.image;
}

void QORTextureImageList::Add(const std::string& path, const std::string& file, const QORFileStamp& stamp,
                              uint64_t digest, QORTexturePixelImage* image) {
  if (!image) return;
  Remove(image);
  List& list = TheList();
  auto position = list.find(path);
  if (position != list.end()) Unlist(position);
  // The listed path is made before the entry, and moved in after it: out of
  // memory either leaves the image unlisted, never listed without its path.
  QORString listedPath(path);
  // Called once the file was read, so recency is judged after the reading.
  list.emplace(path, Entry{image, file, stamp, digest, stamp.IsRecent()});
  image->_listedPath = std::move(listedPath);
}

void QORTextureImageList::Remove(QORTexturePixelImage* image) {
  if (!image || image->_listedPath.IsEmpty()) return;
  List& list = TheList();
  auto position = list.find(image->_listedPath.str());
  if (position != list.end() && position->second.image == image) {
    Unlist(position);
  } else {
    ClearListedPath(image);
  }
}

void QORTextureImageList::ClearListedPath(QORTexturePixelImage* image) { image->_listedPath = QORString(); }

int QORTextureImageList::Count() { return static_cast<int>(TheList().size()); }
