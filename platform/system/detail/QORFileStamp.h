// A file's identity as this process sees it, private to the platform
// library: what tells a reader that a file it read before may have changed
// since. Every reader that keeps what it read from a file (the image store,
// the settings repositories, the record of written files) judges the file
// by this one rule.
#pragma once

#include <sys/stat.h>

#include <string>

struct QORFileStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long seconds = 0;  // modification time
  long long nanoseconds = 0;
  // Status change time: no tool can set it back, so a rewrite whose
  // modification time was restored still shows.
  long long changeSeconds = 0;
  long long changeNanoseconds = 0;

  // False when the file cannot be examined.
  bool Capture(const std::string& path);
  bool Capture(int descriptor);
  // The identity in a status the caller already took.
  void From(const struct stat& status);
  // True while the file's times are too close to now for the stamp to
  // prove anything: file systems keep coarse clocks, so a rewrite within
  // the same tick leaves every field as it was. A reader that took the
  // stamp when it read the file judges it after the reading, and an equal
  // stamp tells an unchanged file only when it was not recent then.
  bool IsRecent() const;
  bool operator==(const QORFileStamp& other) const = default;
};
