// Helpers shared by the tests: temporary folders, environment variables set
// for one scope, files, tiny images encoded on the spot and zip archives
// written with libzip.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "QORZephArchive.h"

namespace qortest {

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return _path; }
  std::string file(const std::string& name) const { return _path + "/" + name; }

private:
  std::string _path;
};

// Sets (or, with null, unsets) an environment variable until the scope ends.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const char* value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  std::string _name;
  bool _had;
  std::string _old;
};

// Diagnostics collected while the object lives, as a host that listens
// collects them; whatever is left is dropped and collection stops at the end.
class ListeningDiagnostics {
public:
  ListeningDiagnostics();
  ~ListeningDiagnostics();
  ListeningDiagnostics(const ListeningDiagnostics&) = delete;
  ListeningDiagnostics& operator=(const ListeningDiagnostics&) = delete;
};

using Bytes = std::vector<unsigned char>;

Bytes ToBytes(const std::string& text);
// Bytes as printable text for test output: printable ASCII as it is,
// everything else (and the backslash) as \xNN.
std::string Printable(const std::string& bytes);
void WriteFile(const std::string& path, const Bytes& bytes);
void WriteFile(const std::string& path, const std::string& text);
Bytes ReadFile(const std::string& path);
// Damages a file in place: flips the lowest bit of the byte offset bytes
// into the first run of mark (a stored entry's text, found in the zip);
// false when the file holds no such byte.
bool FlipBitAfter(const std::string& path, const std::string& mark, size_t offset);
bool FileExists(const std::string& path);
// Polls until reached is true (a worker thread gets there at its own pace),
// for up to 20 seconds; false if it never is.
bool Eventually(const std::function<bool()>& reached);
// The regular files a folder holds (not below it), by name, with their bytes.
std::map<std::string, Bytes> FolderContents(const std::string& folder);

// Images encoded in memory from raw pixels (channels 1 to 4, row by row).
Bytes EncodePNG(int width, int height, int channels, const Bytes& pixels);
Bytes EncodeJPEG(int width, int height, int channels, const Bytes& pixels, int quality = 95);
Bytes EncodeBMP(int width, int height, int channels, const Bytes& pixels);
Bytes EncodeTGA(int width, int height, int channels, const Bytes& pixels);
// A width x height RGB image whose pixel (x, y) is (x*40, y*40, 100).
Bytes TestPixels(int width, int height, int channels);

// Writes a zip archive of the entries, in order, with the project's zip
// writer: a name ending in '/' is a folder entry; stored (not compressed)
// when store is true. Returns the path; throws std::runtime_error when the
// archive cannot be written.
std::string WriteZip(const std::string& path, const std::vector<QORZephArchive::Entry>& entries, bool store = false);

QORZephArchive::Entry TextEntry(const std::string& name, const std::string& text);
QORZephArchive::Entry BinaryEntry(const std::string& name, const Bytes& bytes);

}  // namespace qortest
