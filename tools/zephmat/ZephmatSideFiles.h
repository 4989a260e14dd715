// The files written beside a glTF file (its buffer, textures, shader files
// and their images): each named after the output's stem, the source's own
// name and a digest of its content, and written once per distinct content.
// Two outputs of different stems never share a file, two contents never
// share a name, and a name is never longer than a file name may be.
#pragma once

#include <map>
#include <string>
#include <string_view>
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

  // Puts the bytes beside the output and sets name to the file's name: the
  // file already made for the same content, a file already holding exactly
  // these bytes (an earlier export's), or a new one. source is the path or
  // name the bytes came from. False with error when it cannot be written.
  bool Put(std::string_view bytes, const std::string& source, const std::string& extension, std::string& name,
           std::string& error);
  // Reads the file and puts it; false with error when it cannot be read.
  bool Copy(const std::string& path, std::string& name, std::string& error);

  // The paths of the files put, each once, in the order they were first put.
  const std::vector<std::string>& Written() const { return _written; }

private:
  ZephmatOutputFolder& _folder;
  std::string _stem;
  std::map<std::string, std::string> _nameOf;      // digest + extension -> name
  std::map<std::string, std::string> _nameOfPath;  // a file copied -> name
  std::vector<std::string> _written;
};
