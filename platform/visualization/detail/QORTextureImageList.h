// The process-wide list of loaded texture images, private to the platform
// library. It holds no reference; each entry records the identity of the
// file the image was read from, so that a file rewritten since is noticed.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "detail/QORWrittenFiles.h"

class QORTexturePixelImage;

// The digest of an image file's bytes; false when it cannot be read as one.
bool QORDigestFile(const std::string& path, uint64_t& digest);

class QORTextureImageList {
public:
  // The image listed under path when its file (resolved from path again)
  // still holds what it was read from: the same identity and time, or, when
  // it was written again, the same bytes (an archive extracted twice into
  // one folder rewrites identical files, and their images stay shared). An
  // entry whose file changed or went is unlisted. Null otherwise.
  static QORTexturePixelImage* FindCurrent(const std::string& path);
  // Lists image under path, first unlisting whatever was listed there.
  static void Add(const std::string& path, const std::string& file, const QORFileStamp& stamp, uint64_t digest,
                  QORTexturePixelImage* image);
  // Takes image out of the list (nothing when it is not listed).
  static void Remove(QORTexturePixelImage* image);
  static int Count();

  // Forgets the path an image was listed under (the list's own business).
  static void ClearListedPath(QORTexturePixelImage* image);
};
