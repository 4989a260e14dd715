// The archive file as libzip reads it, private to the platform library: a
// libzip source over the file's descriptor that reads with pread through a
// window of 4 KiB. libzip's own file source goes through stdio, which
// seeks the descriptor for every seek libzip makes (three for each entry
// when the archive is opened with its consistency checks, which read every
// local header) and reads 4 KiB at a time; here a seek is a number, the
// local headers of neighbouring small entries come in one read, and a
// read larger than the window goes straight into the caller's buffer.
#pragma once

#include <zip.h>

class QORZephFileSource {
public:
  // zip_open(path, flags, code) over this source: the same archive, the
  // same checks (they are libzip's) and the same result codes. A path that
  // cannot be opened for reading, or names no regular file, is handed to
  // zip_open itself, which tells why as it always did.
  static zip_t* Open(const char* path, int flags, int* code);
};
