// The image store's images decoded ahead by the work-ahead workers. What
// the workers and the importing thread share is behind one mutex; a worker
// decodes outside it. A job is keyed by the digest of its bytes and keeps
// the bytes, so that a load takes its pixels only for the very same bytes.
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "QORWorkAhead.h"
#include "detail/QORImageStore.h"
#include "detail/QORWorkAheadWorker.h"
#include "detail/QORWrittenFiles.h"

namespace {

struct Job {
  QORDecodeAhead::Bytes bytes;
  size_t size = 0;
  size_t charge = 0;
  bool running = true;
  QORDecodedPixels pixels;
};

struct Pool {
  std::mutex mutex;
  std::condition_variable decoded;
  std::unordered_multimap<uint64_t, std::unique_ptr<Job>> jobs;  // by digest
  // Digests of bytes a load decoded itself before the worker came to them.
  std::unordered_set<uint64_t> declined;
  size_t charged = 0;
  // A decode ahead was refused for want of room since a load last took
  // pixels: a worker holds its bytes until woken. Only then does a take
  // wake the workers; waking a sleeping worker costs the importing thread
  // a system call, and one with nothing to decode would only sleep again.
  bool refused = false;
};

// Never destroyed: the worker may outlive static destruction.
Pool& ThePool() {
  static Pool* pool = new Pool;
  return *pool;
}

// Lets Take return at once while nothing was ever decoded ahead.
std::atomic<bool> g_used{false};

uint32_t ReadBE32(const unsigned char* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

// What a job will hold: its bytes and, from the header, at most four bytes
// a pixel. 0 when the image lies outside the bounds (it is not decoded
// ahead: the load reports why it fails).
size_t ChargeOf(const unsigned char* bytes, size_t size) {
  if (size < 24 || std::memcmp(bytes + 12, "IHDR", 4) != 0) return size;
  const uint32_t width = ReadBE32(bytes + 16);
  const uint32_t height = ReadBE32(bytes + 20);
  if (!QORPixelBoundsAllow(width, height, 4)) return 0;
  return size + static_cast<size_t>(width) * height * 4;
}

bool SameBytes(const Job& job, const unsigned char* bytes, size_t size) {
  return job.size == size && std::memcmp(job.bytes.get(), bytes, size) == 0;
}

bool HeldOrDeclined(Pool& pool, uint64_t digest, const unsigned char* bytes, size_t size) {
  if (pool.declined.count(digest)) return true;
  auto range = pool.jobs.equal_range(digest);
  for (auto it = range.first; it != range.second; ++it)
    if (SameBytes(*it->second, bytes, size)) return true;
  return false;
}

// Frees everything once the worker has stopped.
void Clear() {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> lock(pool.mutex);
  pool.jobs.clear();
  pool.declined.clear();
  pool.charged = 0;
  pool.refused = false;
}

}  // namespace

QORDecodeAhead::Outcome QORImageStore::DecodeAhead(QORDecodeAhead::Bytes& bytes, size_t size) {
  if (!bytes || QORSniffImageKind(bytes.get(), size) != QORImageKind::PNG) return QORDecodeAhead::Outcome::Done;
  const size_t charge = ChargeOf(bytes.get(), size);
  if (charge == 0 || charge > QORDecodeAhead::kBudgetBytes) return QORDecodeAhead::Outcome::Done;
  const uint64_t digest = QORDigestBytes(bytes.get(), size);
  static const bool clearedAtStop = (QORWorkAheadWorker::AtStop(&Clear), true);
  (void)clearedAtStop;
  Pool& pool = ThePool();
  Job* job = nullptr;
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    if (pool.charged + charge > QORDecodeAhead::kBudgetBytes) {
      pool.refused = true;
      return QORDecodeAhead::Outcome::Full;
    }
    if (HeldOrDeclined(pool, digest, bytes.get(), size)) return QORDecodeAhead::Outcome::Done;
    auto owned = std::make_unique<Job>();
    owned->bytes = std::move(bytes);
    owned->size = size;
    owned->charge = charge;
    job = owned.get();
    pool.jobs.emplace(digest, std::move(owned));
    pool.charged += charge;
    g_used = true;
  }

  // The decoder a load uses on these bytes (QORDecodePixelImageBytes sniffs
  // them as PNG too).
  QORDecodedPixels decoded;
  const bool ok = QORDecodePNG(job->bytes.get(), size, decoded);
  {
    std::lock_guard<std::mutex> lock(pool.mutex);
    pool.charged -= job->charge;
    if (ok) {
      job->pixels = std::move(decoded);
      job->charge = size + job->pixels.pixels.capacity();
      job->running = false;
      pool.charged += job->charge;
      ++QORWorkAheadWorker::imagesDecoded;
    } else {
      // A failure is the load's to find and to tell.
      auto range = pool.jobs.equal_range(digest);
      for (auto it = range.first; it != range.second; ++it)
        if (it->second.get() == job) {
          pool.jobs.erase(it);
          break;
        }
    }
  }
  pool.decoded.notify_all();
  return QORDecodeAhead::Outcome::Done;
}

bool QORImageStore::TakeDecodedAhead(const unsigned char* bytes, size_t size, uint64_t digest, QORDecodedPixels& out) {
  if (!g_used || !bytes) return false;
  Pool& pool = ThePool();
  std::unique_lock<std::mutex> lock(pool.mutex);
  for (;;) {
    auto range = pool.jobs.equal_range(digest);
    auto it = range.first;
    while (it != range.second && !SameBytes(*it->second, bytes, size)) ++it;
    if (it == range.second) {
      try {
        // The worker need not decode them now.
        if (QORWorkAhead::IsAllowed()) pool.declined.insert(digest);
      } catch (...) {
      }
      return false;
    }
    if (it->second->running) {
      pool.decoded.wait(lock);  // then looked for again: a failed decode is gone
      continue;
    }
    out = std::move(it->second->pixels);
    pool.charged -= it->second->charge;
    pool.jobs.erase(it);
    const bool room = pool.refused;  // room now for the image refused
    pool.refused = false;
    lock.unlock();
    ++QORWorkAheadWorker::imagesTaken;
    if (room) QORWorkAheadWorker::Wake();
    return true;
  }
}
