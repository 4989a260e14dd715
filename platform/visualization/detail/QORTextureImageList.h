// The process-wide list of loaded texture images, private to the platform
// library. It holds no reference; each entry records the identity of the
// file the image was read from, so that a file rewritten since is noticed.
#pragma once

#include <sys/stat.h>

#include <string>

class QORTexturePixelImage;

struct QORFileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long seconds = 0;
  long long nanoseconds = 0;

  // False when the file cannot be examined.
  bool Capture(const std::string& path);
  bool operator==(const QORFileStamp& other) const = default;
};

class QORTextureImageList {
public:
  // The image listed under path when its file (resolved from path again)
  // is the one it was read from; an entry whose file changed or went is
  // unlisted. Null otherwise.
  static QORTexturePixelImage* FindCurrent(const std::string& path);
  // Lists image under path, first unlisting whatever was listed there.
  static void Add(const std::string& path, const std::string& file, const QORFileStamp& stamp,
                  QORTexturePixelImage* image);
  // Takes image out of the list (nothing when it is not listed).
  static void Remove(QORTexturePixelImage* image);
  static int Count();

  // Forgets the path an image was listed under (the list's own business).
  static void ClearListedPath(QORTexturePixelImage* image);
};
