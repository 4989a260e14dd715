// Writes zip archives from entries held in memory, with libzip: the sample
// archive's assembler and the tests make their archives with it.
#pragma once

#include <string>
#include <vector>

struct QORZipEntry {
  std::string name;
  std::vector<unsigned char> bytes;
  // Stored as it is rather than deflated (for data compressed already, or
  // a test that must find the bytes in the file).
  bool store = false;
};

// Writes entries, in order, to a new archive at path (replacing any file
// there). A name ending in '/' becomes a folder entry (its bytes are not
// used). False when anything fails; reason then says what, and no archive
// is left half written.
bool QORWriteZip(const std::string& path, const std::vector<QORZipEntry>& entries, std::string& reason);
