// Side files named by content, through nettle's SHA-256.
#include "ZephmatSideFiles.h"

#include <nettle/sha2.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// Stores bytes in files named after their SHA-256 digest, so equal content with the same extension
// is stored once. Copy reads a file and passes it to Put, which names the bytes and either writes
// them at once or, after WriteBehind, queues them for a writer thread. The mutex guards the queue,
// the closed flag and the failure text; the maps of names have no lock, so Put and Copy belong on
// one thread. Finish drains the queue and reports a failed background write.
constexpr size_t kLongestName = 255;
constexpr size_t kDigestDigits = 16;
constexpr size_t kStemDigestDigits = 8;

// At most size bytes of the text, cut before a UTF-8 continuation byte so
// that no character is split.
std::string Cut(const std::string& text, size_t size) {
  // Past this test text[size] is within the string. Cutting "aé" (3 bytes) to 2 finds the second
  // byte of é there and steps back to "a".
  if (text.size() <= size) return text;
  while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
  return text.substr(0, size);
}

// An extension of letters and digits that is short, else "bin": it comes
// from an archive's entry name.
std::string CleanExtension(const std::string& extension) {
  // Dots and slashes are refused as well, so "tar.gz" becomes "bin".
  if (extension.empty() || extension.size() > 10) return "bin";
  for (char c : extension)
    if (!std::isalnum(static_cast<unsigned char>(c))) return "bin";
  return extension;
}

}  // namespace

std::string ContentDigest(std::string_view bytes) {
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
  uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&context, SHA256_DIGEST_SIZE, digest);
  static const char hex[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : digest) {
    text += hex[byte >> 4];
    text += hex[byte & 15];
  }
  return text;
}

std::string SideFileName(const std::string& stem, const std::string& source, const std::string& digest,
                         const std::string& extension) {
  const std::string tail = digest.substr(0, kDigestDigits) + "." + CleanExtension(extension);
  // STEM-TAIL fits: the source's name goes between as far as it fits.
  if (stem.size() + 1 + tail.size() <= kLongestName) {
    // Stem "scene" and extension "png": the tail takes 20 bytes, room is 255 - 5 - 1 - 20 = 229,
    // and the source's name gets 228 with one left for its hyphen.
    const size_t room = kLongestName - stem.size() - 1 - tail.size();
    const std::string kept = room > 1 ? Cut(source, room - 1) : std::string();
    return stem + "-" + (kept.empty() ? "" : kept + "-") + tail;
  }
  // The digest covers the whole stem, so long stems that agree up to the cut still get different
  // names. The source's name is dropped here.
  const std::string stemDigest = "~" + ContentDigest(stem).substr(0, kStemDigestDigits);
  const size_t room = kLongestName - 1 - tail.size() - stemDigest.size();
  return Cut(stem, room) + stemDigest + "-" + tail;
}

// Works byte by byte, so é becomes %C3%A9. A slash is escaped too: pass a single name, not a path.
std::string UriOfName(const std::string& name) {
  static const char hex[] = "0123456789ABCDEF";
  std::string uri;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += c;
    } else {
      uri += '%';
      uri += hex[byte >> 4];
      uri += hex[byte & 15];
    }
  }
  return uri;
}

// Destroying a thread that is still joinable ends the program, so the writer is joined here. The
// error is lost; a caller who needs it calls Finish first.
ZephmatSideFiles::~ZephmatSideFiles() {
  std::string error;
  Finish(error);
}

bool ZephmatSideFiles::Place(const std::string& name, std::string_view bytes, std::string& error) {
  // The name says the content: a file there with these bytes is this file.
  return _folder.Holds(name, bytes) || _folder.Write(name, bytes, error);
}

bool ZephmatSideFiles::Put(std::string bytes, const std::string& source, const std::string& extension,
                           std::string& name, std::string& error) {
  const std::string digest = ContentDigest(bytes);
  // The source is not part of the key, so a repeat gets the name made from the first source.
  const std::string key = digest + "." + extension;
  if (auto found = _nameOf.find(key); found != _nameOf.end()) {
    name = found->second;
    return true;
  }
  name = SideFileName(_stem, std::filesystem::path(source).stem().string(), digest, extension);
  // With the writer running, true means queued, not written; a failure shows up in Finish.
  if (_writer.joinable()) {
    {
      const std::lock_guard<std::mutex> lock(_mutex);
      _queue.push_back({name, std::move(bytes)});
    }
    _changed.notify_one();
  } else if (!Place(name, bytes, error)) {
    return false;
  }
  // Reached only when the bytes were queued or placed, so a failed direct write can be tried
  // again.
  _nameOf.emplace(key, name);
  _written.push_back(_folder.PathOf(name));
  return true;
}

void ZephmatSideFiles::WriteBehind() {
  if (!_writer.joinable()) _writer = std::thread([this] { WriteQueued(); });
}

void ZephmatSideFiles::WriteQueued() {
  bool failed = false;
  std::unique_lock<std::mutex> lock(_mutex);
  for (;;) {
    _changed.wait(lock, [this] { return !_queue.empty() || _closed; });
    // Tested after the wait instead of the closed flag, so files queued before closing are still
    // written.
    if (_queue.empty()) return;
    const Queued file = std::move(_queue.front());
    _queue.pop_front();
    // After a failure the rest is taken off the queue unwritten, which keeps the first error.
    if (failed) continue;
    // Put can queue more while the slow write runs.
    lock.unlock();
    std::string error;
    failed = !Place(file.name, file.bytes, error);
    lock.lock();
    if (failed) _failure = error;
  }
}

bool ZephmatSideFiles::Finish(std::string& error) {
  if (_writer.joinable()) {
    {
      // Set under the lock, or the writer could miss the change between its test and its sleep.
      const std::lock_guard<std::mutex> lock(_mutex);
      _closed = true;
    }
    _changed.notify_one();
    _writer.join();
  }
  // Needs no lock, as the writer has been joined or was never running.
  if (_failure.empty()) return true;
  error = _failure;
  return false;
}

bool ZephmatSideFiles::Copy(const std::string& path, std::string& name, std::string& error) {
  // The import's files do not change while they are exported: one that
  // many materials name is read once.
  if (auto found = _nameOfPath.find(path); found != _nameOfPath.end()) {
    name = found->second;
    return true;
  }
  std::string bytes, reason;
  if (!ReadRegularFile(path, bytes, reason)) {
    error = "cannot read " + path + ": " + reason;
    return false;
  }
  std::string extension = std::filesystem::path(path).extension().string();
  // Drops the dot, since SideFileName adds its own.
  if (!extension.empty()) extension.erase(0, 1);
  if (!Put(std::move(bytes), path, extension, name, error)) return false;
  _nameOfPath.emplace(path, name);
  return true;
}
