// The digest, and the record of the files this process wrote whole, kept
// by path.
#include "detail/QORWrittenFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <unordered_map>

namespace {

// The part of a file read back to confirm that a file which still has the
// stamp of this process's own write still holds that write: another writer
// within the clock's grain leaves the stamp alone, but hardly the same
// first and last bytes.
constexpr size_t kEdgeBytes = 4096;

uint64_t EdgeDigest(const unsigned char* head, size_t headSize, const unsigned char* tail, size_t tailSize) {
  return QORDigestBytes(head, headSize) * 31 + QORDigestBytes(tail, tailSize);
}

// Reads the first and last min(size, 4 KiB) bytes of the open file into
// head and tail.
bool ReadEdges(int fd, size_t size, unsigned char* head, unsigned char* tail) {
  const size_t edge = std::min(size, kEdgeBytes);
  auto readAt = [&](unsigned char* into, size_t count, off_t offset) {
    size_t done = 0;
    while (done < count) {
      const ssize_t n = ::pread(fd, into + done, count - done, offset + static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  };
  // A file of at most 8 KiB is read in one step: its edges are all of it.
  if (size <= 2 * kEdgeBytes) {
    if (!readAt(head, size, 0)) return false;
    std::memcpy(tail, head + (size - edge), edge);
    return true;
  }
  return readAt(head, edge, 0) && readAt(tail, edge, static_cast<off_t>(size - edge));
}

// The edge digest of size bytes in memory: their first and last
// min(size, 4 KiB) bytes.
uint64_t EdgeDigestOf(const unsigned char* bytes, size_t size) {
  const size_t edge = std::min(size, kEdgeBytes);
  return EdgeDigest(bytes, edge, bytes + (size - edge), edge);
}

// The edge digest of the open file of that size, read from it; false when
// the reads fail.
bool EdgeDigestOfOpen(int fd, size_t size, uint64_t& digest) {
  unsigned char head[2 * kEdgeBytes], tail[kEdgeBytes];
  if (!ReadEdges(fd, size, head, tail)) return false;
  const size_t edge = std::min(size, kEdgeBytes);
  digest = EdgeDigest(head, edge, tail, edge);
  return true;
}

int OpenForReading(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The edge digest of the file at path, when it is a regular file whose
// stamp is now; false otherwise.
bool FileEdgeDigest(const std::string& path, const QORFileStamp& now, uint64_t& digest) {
  const int fd = OpenForReading(path);
  if (fd < 0) return false;
  QORFileStamp opened;
  struct stat status {};
  bool ok = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  if (ok) opened.From(status);
  ok = ok && opened == now && EdgeDigestOfOpen(fd, static_cast<size_t>(now.size), digest);
  ::close(fd);
  return ok;
}

// A write in progress, by descriptor.
struct Writing {
  std::string path;
  bool whole = true;  // truncated at the open, and nothing but one full write since
  bool cutAtClose = false;  // opened for writing without emptying the file
  int writes = 0;
  // Bytes written from the start through QORFWrite: where the file ends
  // once it is closed, as the platform's descriptors are written only
  // through it.
  unsigned long long end = 0;
  uint64_t digest = 0;
  uint64_t edges = 0;
  QORFileStamp stamp;
  bool stamped = false;
};

struct Written {
  QORFileStamp stamp;
  uint64_t digest = 0;
  uint64_t edges = 0;
};

// Never destroyed: files may be closed from static destructors.
std::unordered_map<int, Writing>& Open() {
  static auto* open = new std::unordered_map<int, Writing>;
  return *open;
}
std::unordered_map<std::string, Written>& Record() {
  static auto* record = new std::unordered_map<std::string, Written>;
  return *record;
}

}  // namespace

namespace {

constexpr uint64_t kDigestPrime = 0x100000001B3ULL;

// One word into one lane: a multiply by an odd number and a shift-xor,
// each a bijection, so a lane that takes another word ends in another
// state.
inline uint64_t MixWord(uint64_t lane, uint64_t word) {
  lane = (lane ^ word) * kDigestPrime;
  return lane ^ (lane >> 29);
}

uint64_t LoadWord(const unsigned char* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

}  // namespace

// Four lanes of eight bytes a step, so that the processor works on four
// multiplies at once instead of waiting for each; the lanes are folded
// together at the end, the rest of the bytes go into the folded lane. Any
// change of a byte changes the digest of its word, its lane and so the
// whole: fast enough to digest every image file read.
uint64_t QORDigestBytes(const unsigned char* bytes, size_t size) {
  const uint64_t seed = 1469598103934665603ULL ^ (size * 0x9E3779B97F4A7C15ULL);
  uint64_t lanes[4] = {seed, seed ^ 0x243F6A8885A308D3ULL, seed ^ 0x13198A2E03707344ULL, seed ^ 0xA4093822299F31D0ULL};
  size_t i = 0;
  for (; i + 32 <= size; i += 32) {
    lanes[0] = MixWord(lanes[0], LoadWord(bytes + i));
    lanes[1] = MixWord(lanes[1], LoadWord(bytes + i + 8));
    lanes[2] = MixWord(lanes[2], LoadWord(bytes + i + 16));
    lanes[3] = MixWord(lanes[3], LoadWord(bytes + i + 24));
  }
  uint64_t hash = MixWord(MixWord(MixWord(lanes[0], lanes[1]), lanes[2]), lanes[3]);
  for (; i + 8 <= size; i += 8) hash = MixWord(hash, LoadWord(bytes + i));
  for (; i < size; ++i) hash = (hash ^ bytes[i]) * kDigestPrime;
  return hash;
}

namespace {
unsigned long long g_openedForWriting = 0;

// Openings for writing by file identity, and those that could not be
// counted by file (they count for every file).
struct Identity {
  dev_t device;
  ino_t inode;
  bool operator==(const Identity& other) const = default;
};
struct IdentityHash {
  size_t operator()(const Identity& identity) const {
    return std::hash<unsigned long long>()(static_cast<unsigned long long>(identity.inode) * 0x9E3779B97F4A7C15ull ^
                                           static_cast<unsigned long long>(identity.device));
  }
};
std::unordered_map<Identity, unsigned long long, IdentityHash>& OpenedByFile() {
  static auto* opened = new std::unordered_map<Identity, unsigned long long, IdentityHash>;
  return *opened;
}
unsigned long long g_openedUncounted = 0;
}  // namespace

unsigned long long QORWrittenFiles::OpenedCount() { return g_openedForWriting; }

unsigned long long QORWrittenFiles::OpenedCount(dev_t device, ino_t inode) {
  const auto& opened = OpenedByFile();
  const auto found = opened.find({device, inode});
  return g_openedUncounted + (found == opened.end() ? 0 : found->second);
}

bool QORWrittenFiles::Opened(int descriptor, const std::string& path, bool truncated, bool cutAtClose, dev_t device,
                             ino_t inode) {
  ++g_openedForWriting;
  try {
    ++OpenedByFile()[{device, inode}];
  } catch (const std::bad_alloc&) {
    ++g_openedUncounted;
  }
  try {
    Record().erase(path);
    Writing writing;
    writing.path = path;
    writing.whole = truncated;
    writing.cutAtClose = cutAtClose;
    writing.digest = QORDigestBytes(nullptr, 0);
    Open()[descriptor] = std::move(writing);
    return true;
  } catch (const std::bad_alloc&) {
    // Unrecorded, the file is only read again to be told unchanged.
    Open().erase(descriptor);
    return false;
  }
}

bool QORWrittenFiles::IsOpen(int descriptor) { return Open().count(descriptor) != 0; }

void QORWrittenFiles::Wrote(int descriptor, const void* bytes, size_t size, bool complete) {
  auto found = Open().find(descriptor);
  if (found == Open().end()) return;
  Writing& writing = found->second;
  writing.end += size;
  // One digest over the whole file needs the whole file in one write.
  if (++writing.writes > 1 || !complete) writing.whole = false;
  if (!writing.whole) return;
  const auto* data = static_cast<const unsigned char*>(bytes);
  writing.digest = QORDigestBytes(data, size);
  writing.edges = EdgeDigestOf(data, size);
}

bool QORWrittenFiles::Closing(int descriptor) {
  auto found = Open().find(descriptor);
  if (found == Open().end()) return true;
  Writing& writing = found->second;
  // One status serves both the cut and the stamp; only a cut, which
  // changes the file's times, needs a second.
  struct stat status {};
  const bool needStatus = writing.cutAtClose || writing.whole;
  if (needStatus && ::fstat(descriptor, &status) != 0) {
    if (writing.cutAtClose) return false;
    writing.stamped = false;
    return true;
  }
  if (writing.cutAtClose && static_cast<unsigned long long>(status.st_size) > writing.end) {
    if (::ftruncate(descriptor, static_cast<off_t>(writing.end)) != 0) return false;
    if (writing.whole && ::fstat(descriptor, &status) != 0) {
      writing.stamped = false;
      return true;
    }
  }
  writing.stamped = writing.whole;
  if (writing.stamped) writing.stamp.From(status);
  return true;
}

void QORWrittenFiles::Closed(int descriptor, bool succeeded) {
  auto found = Open().find(descriptor);
  if (found == Open().end()) return;
  const Writing writing = std::move(found->second);
  Open().erase(found);
  if (!succeeded || !writing.stamped) return;
  try {
    Record()[writing.path] = Written{writing.stamp, writing.digest, writing.edges};
  } catch (const std::bad_alloc&) {
  }
}

bool QORWrittenFiles::Find(const std::string& path, const QORFileStamp& now, uint64_t& digest) {
  const auto found = Record().find(path);
  if (found == Record().end() || !(found->second.stamp == now)) return false;
  uint64_t edges = 0;
  if (!FileEdgeDigest(path, now, edges) || edges != found->second.edges) {
    Record().erase(found);  // written over by someone else
    return false;
  }
  digest = found->second.digest;
  return true;
}

bool QORWrittenFiles::FindRead(const std::string& path, const QORFileStamp& now, const unsigned char* bytes,
                               size_t size, uint64_t& digest) {
  const auto found = Record().find(path);
  if (found == Record().end() || !(found->second.stamp == now)) return false;
  if (static_cast<size_t>(now.size) != size || EdgeDigestOf(bytes, size) != found->second.edges) {
    Record().erase(found);  // written over by someone else
    return false;
  }
  digest = found->second.digest;
  return true;
}

bool QORWrittenFiles::FindOpened(const std::string& path, QORFileStamp& now, bool& unchanged, uint64_t& digest,
                                 const QORFileStamp* settled) {
  const auto found = Record().find(path);
  if (found == Record().end()) return false;
  const int fd = OpenForReading(path);
  if (fd < 0) return false;
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    ::close(fd);
    return false;
  }
  now.From(status);
  unchanged = false;
  if (S_ISREG(status.st_mode) && found->second.stamp == now && !(settled && *settled == now)) {
    uint64_t edges = 0;
    if (EdgeDigestOfOpen(fd, static_cast<size_t>(now.size), edges) && edges == found->second.edges) {
      digest = found->second.digest;
      unchanged = true;
    } else {
      Record().erase(found);  // written over by someone else
    }
  }
  ::close(fd);
  return true;
}
