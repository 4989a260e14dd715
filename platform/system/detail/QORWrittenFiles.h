// What this process knows of the files it wrote itself, private to the
// platform library: a digest of bytes, and the record of files written whole
// through QORFOpen / QORFWrite / QORFClose with their identity
// (QORFileStamp), so that a reader can tell such a file unchanged without
// reading it again.
#pragma once

#include <cstddef>
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "detail/QORFileStamp.h"

// A 64-bit digest of bytes, to tell a changed file.
uint64_t QORDigestBytes(const unsigned char* bytes, size_t size);

// The record of written files. A file counts as written whole when it was
// opened for writing (truncated, not appended to), written in one call and
// closed without error; its stamp is taken at the close. Opening a file
// for writing again forgets its record until that write is closed.
class QORWrittenFiles {
public:
  // A descriptor opened for writing at path, from its start (truncated) or
  // appending. With cutAtClose the file was not emptied: Closing cuts it to
  // the end of what was written. False when the write cannot be followed
  // (out of memory); the caller then empties the file itself.
  // device and inode: the identity of the file the descriptor opened (the
  // platform writes only through descriptors it examined after opening).
  static bool Opened(int descriptor, const std::string& path, bool truncated, bool cutAtClose, dev_t device,
                     ino_t inode);
  // How many files this process opened for writing so far: a reader that
  // trusts what it saw of a file while this stays the same knows that the
  // process wrote nothing meanwhile.
  static unsigned long long OpenedCount();
  // The same for the one file of that identity: while it stays the same,
  // this process wrote nothing to that file (files written elsewhere do not
  // count). It never goes down; an opening that could not be counted by
  // file (out of memory) raises it for every file.
  static unsigned long long OpenedCount(dev_t device, ino_t inode);
  static bool IsOpen(int descriptor);
  static void Wrote(int descriptor, const void* bytes, size_t size, bool complete);
  // Before the descriptor is closed: makes the cut put off at the open and
  // takes the stamp. False when the cut failed (errno tells why).
  static bool Closing(int descriptor);
  // After the close, and whether it succeeded.
  static void Closed(int descriptor, bool succeeded);

  // True when path names a file this process wrote whole that still has
  // the stamp taken when it was closed and still begins and ends with the
  // bytes written (its first and last 4 KiB are read back); digest is then
  // the digest of what was written. A file written over by another writer
  // within the clock's grain, keeping its size and its first and last
  // 4 KiB, is not told apart.
  static bool Find(const std::string& path, const QORFileStamp& now, uint64_t& digest);
  // Find for a file whose bytes the caller has read whole (with now taken
  // from the descriptor they were read through): the first and last 4 KiB
  // are those bytes' own, so nothing is read back.
  static bool FindRead(const std::string& path, const QORFileStamp& now, const unsigned char* bytes, size_t size,
                       uint64_t& digest);
  // Find that takes the stamp itself, from the file it opens to read back
  // the first and last 4 KiB: false, with now untouched, when path has no
  // record or cannot be opened (the caller then looks at it as for any
  // file). Otherwise now is the file's stamp, and unchanged tells whether
  // the file still holds the write recorded (digest is then its digest).
  // When now is settled (a stamp the caller trusts as it is, such as a
  // listed image's that is no longer recent), nothing is read back and
  // unchanged is false: the stamp alone answers.
  static bool FindOpened(const std::string& path, QORFileStamp& now, bool& unchanged, uint64_t& digest,
                         const QORFileStamp* settled = nullptr);
};
