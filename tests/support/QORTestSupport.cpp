// Helpers shared by the tests: temporary folders, scoped environment, files,
// tiny images and zip archives.
#include "QORTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "QORDiagnostics.h"
#include "QORImageEncoder.h"
#include "QORZipWriter.h"

namespace qortest {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qortest-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so it needs a writable, null-terminated copy of the
  // pattern.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  _path = buffer.data();
}

TempDir::~TempDir() {
  // With an error_code, a failed removal is reported here instead of thrown; an exception leaving
  // a destructor would end the test program.
  std::error_code ignored;
  std::filesystem::remove_all(_path, ignored);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : _name(name) {
  const char* old = std::getenv(name);
  // _had tells a variable that was set but empty from one that was not set, so the destructor
  // knows whether to restore or unset it. The old text is copied before setenv, which may
  // invalidate the pointer from getenv.
  _had = old != nullptr;
  if (old) _old = old;
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (_had)
    setenv(_name.c_str(), _old.c_str(), 1);
  else
    unsetenv(_name.c_str());
}

Bytes ToBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // This also catches a path that could not be opened, because writing to an unopened stream sets
  // its failure state.
  if (!out) throw std::runtime_error("cannot write " + path);
}

void WriteFile(const std::string& path, const std::string& text) { WriteFile(path, ToBytes(text)); }

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened reads as no bytes, just like an empty file; callers that care
  // must check FileExists.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FlipBitAfter(const std::string& path, const std::string& mark, size_t offset) {
  Bytes bytes = ReadFile(path);
  const auto at = std::search(bytes.begin(), bytes.end(), mark.begin(), mark.end());
  // The offset counts from the start of mark and may reach past its end, but not past the file's.
  // With mark found at byte 10 of a 12-byte file, offset 1 is accepted and offset 2 returns false
  // with the file untouched.
  if (at == bytes.end() || offset >= static_cast<size_t>(bytes.end() - at)) return false;
  at[static_cast<std::ptrdiff_t>(offset)] ^= 0x01;
  WriteFile(path, bytes);
  return true;
}

ListeningDiagnostics::ListeningDiagnostics() {
  QORDiagnostics::SetEnabled(true);
  QORDiagnostics::Take();
}

ListeningDiagnostics::~ListeningDiagnostics() {
  QORDiagnostics::Take();
  QORDiagnostics::SetEnabled(false);
}

std::map<std::string, Bytes> FolderContents(const std::string& folder) {
  std::map<std::string, Bytes> contents;
  // is_regular_file follows symbolic links, so a link to a regular file is listed under the link's
  // own name. A folder that cannot be opened throws.
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file()) contents[entry.path().filename().string()] = ReadFile(entry.path().string());
  return contents;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as existing, as does a folder.
  // An error leaves a status that exists() treats as false.
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

bool Eventually(const std::function<bool()>& reached) {
  // The condition is tested before each sleep, so one already met costs no wait. Time spent inside
  // reached comes on top of the 20000 sleeps.
  for (int i = 0; i < 20000; ++i) {
    if (reached()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

Bytes EncodePNG(int width, int height, int channels, const Bytes& pixels) {
  return QOREncodePNG(width, height, channels, pixels);
}

Bytes EncodeJPEG(int width, int height, int channels, const Bytes& pixels, int quality) {
  return QOREncodeJPEG(width, height, channels, pixels, quality);
}

Bytes EncodeBMP(int width, int height, int channels, const Bytes& pixels) {
  return QOREncodeBMP(width, height, channels, pixels);
}

Bytes EncodeTGA(int width, int height, int channels, const Bytes& pixels) {
  return QOREncodeTGA(width, height, channels, pixels);
}

Bytes TestPixels(int width, int height, int channels) {
  Bytes pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c) {
        // The ramps wrap at 256: x = 6 gives 240, but x = 7 gives 280, stored as 24. A fourth
        // channel is opaque 255, and a one-channel image carries only the x ramp.
        unsigned char v = c == 0 ? static_cast<unsigned char>(x * 40) : c == 1 ? static_cast<unsigned char>(y * 40)
                                                                 : c == 2 ? 100 : 255;
        pixels.push_back(v);
      }
  return pixels;
}


std::string WriteZip(const std::string& path, const std::vector<QORZephArchive::Entry>& entries, bool store) {
  std::vector<QORZipEntry> zipEntries;
  for (const auto& entry : entries) zipEntries.push_back(QORZipEntry{entry.name, entry.bytes, store});
  std::string reason;
  if (!QORWriteZip(path, zipEntries, reason)) throw std::runtime_error(reason);
  return path;
}

QORZephArchive::Entry TextEntry(const std::string& name, const std::string& text) { return {name, ToBytes(text)}; }

QORZephArchive::Entry BinaryEntry(const std::string& name, const Bytes& bytes) { return {name, bytes}; }

std::string Printable(const std::string& bytes) {
  std::string out;
  // Room for one escape: backslash, x, two digits and the terminating null. Reading each byte as
  // unsigned char keeps it to two digits, so 0xC3 prints as \xC3 and not as a sign-extended value.
  char hex[5];
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace qortest
