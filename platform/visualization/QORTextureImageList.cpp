// The list of loaded texture images, by the path they were asked for.
#include "detail/QORTextureImageList.h"

#include <map>
#include <new>

#include "QORTexturePixelImage.h"

namespace {

struct Entry {
  QORTexturePixelImage* image = nullptr;
  std::string file;  // the path resolved when the image was loaded
  QORFileStamp stamp;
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

bool QORFileStamp::Capture(const std::string& path) {
  struct stat status {};
  if (path.empty() || ::stat(path.c_str(), &status) != 0) return false;
  device = status.st_dev;
  inode = status.st_ino;
  size = status.st_size;
  seconds = status.st_mtim.tv_sec;
  nanoseconds = status.st_mtim.tv_nsec;
  return true;
}

QORTexturePixelImage* QORTextureImageList::FindCurrent(const std::string& path) {
  List& list = TheList();
  auto position = list.find(path);
  if (position == list.end()) return nullptr;
  // A bare name may now resolve elsewhere (another resource folder).
  const QORString file = QORPixelImage::ResolveImageName(QORString(path));
  QORFileStamp now;
  if (file.str() != position->second.file || !now.Capture(file.str()) || !(now == position->second.stamp)) {
    Unlist(position);
    return nullptr;
  }
  return position->second.image;
}

void QORTextureImageList::Add(const std::string& path, const std::string& file, const QORFileStamp& stamp,
                              QORTexturePixelImage* image) {
  if (!image) return;
  Remove(image);
  List& list = TheList();
  auto position = list.find(path);
  if (position != list.end()) Unlist(position);
  list.emplace(path, Entry{image, file, stamp});
  image->_listedPath = QORString(path);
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
