// The files written beside a glTF file (its buffer, textures, shader files
// and their images): each named after the output's stem, the source's own
// name and a digest of its content, and written once per distinct content.
// Two outputs of different stems never share a file, two contents never
// share a name, and a name is never longer than a file name may be.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ZephmatOutputFolder.h"

// SHA-256 of the bytes, as 64 lowercase hexadecimal digits.
std::string ContentDigest(std::string_view bytes);

// STEM-SOURCE-DIGEST.EXTENSION with the digest's first 16 digits. Past 255
// bytes the source's name is shortened (never inside a UTF-8 sequence), and
// when the stem alone is too long it is shortened too and followed by a
// digest of its whole text, so that stems that differ only in what is cut
// still name different files.
std::string SideFileName(const std::string& stem, const std::string& source, const std::string& digest,
                         const std::string& extension);

// A file name as a relative URI: every byte but letters, digits and
// "-._~" percent-encoded.
std::string UriOfName(const std::string& name);

class ZephmatSideFiles {
public:
  ZephmatSideFiles(ZephmatOutputFolder& folder, std::string stem) : _folder(folder), _stem(std::move(stem)) {}
  // Waits for the files still queued (see WriteBehind).
  ~ZephmatSideFiles();
  ZephmatSideFiles(const ZephmatSideFiles&) = delete;
  ZephmatSideFiles& operator=(const ZephmatSideFiles&) = delete;

  // Puts the bytes beside the output and sets name to the file's name: the
  // file already made for the same content, a file already holding exactly
  // these bytes (an earlier export's), or a new one. source is the path or
  // name the bytes came from. False with error when it cannot be written.
  bool Put(std::string bytes, const std::string& source, const std::string& extension, std::string& name,
           std::string& error);
  // Reads the file and puts it; false with error when it cannot be read.
  bool Copy(const std::string& path, std::string& name, std::string& error);

  // From now on the files are written on a thread of their own, in the
  // order they are put, while the caller goes on: Put names a file and
  // returns, and a failure to write it is Finish's. A file is a system
  // call or five, which at thousands of textures is most of a .gltf's
  // export. After the first failure nothing more is written, as when Put
  // itself stops at it.
  void WriteBehind();
  // Waits for the files queued; false with the first failure to write one.
  // Every failure of Put is before any failure of what follows it.
  bool Finish(std::string& error);

  // The paths of the files put, each once, in the order they were first put.
  const std::vector<std::string>& Written() const { return _written; }

private:
  struct Queued {
    std::string name;
    std::string bytes;
  };
  // Puts the bytes at the name unless a file there already holds them.
  bool Place(const std::string& name, std::string_view bytes, std::string& error);
  void WriteQueued();

  ZephmatOutputFolder& _folder;
  std::string _stem;
  std::map<std::string, std::string> _nameOf;      // digest + extension -> name
  std::map<std::string, std::string> _nameOfPath;  // a file copied -> name
  std::vector<std::string> _written;

  std::mutex _mutex;
  std::condition_variable _changed;
  std::deque<Queued> _queue;  // under _mutex, as are the two below
  bool _closed = false;
  std::string _failure;  // the first file that could not be written
  std::thread _writer;
};
