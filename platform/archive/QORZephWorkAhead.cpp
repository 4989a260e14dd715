#include "detail/QORZephWorkAhead.h"

#include <algorithm>
#include <thread>

namespace {

// How far the reading runs ahead of the walk: entries, and bytes held.
constexpr size_t kAheadEntries = 512;
constexpr size_t kAheadBytes = 8u * 1024 * 1024;
// Some 5 to 50 microseconds of looking again (a pause is 10 to 140
// cycles, depending on the processor).
constexpr int kSpins = 1024;

inline void Pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

}  // namespace

QORZephWorkAhead::QORZephWorkAhead(QORZephEntrySource::Reopener reopen, size_t count, std::vector<int> images,
                                   size_t limit)
    : _reopen(std::move(reopen)), _images(std::move(images)), _limit(limit), _slots(new Slot[count]), _count(count) {}

QORWorkAheadTask::Step QORZephWorkAhead::RunStep() {
  if (!_opened) {
    _opened = true;
    _own = _reopen ? _reopen() : nullptr;
    if (_own && static_cast<size_t>(_own->GetCount()) != _count) _own.reset();
    // Without a reading of its own (the file is gone or another one now)
    // the walk and the loads do everything themselves.
    return _own ? Step::Did : Step::Done;
  }
  FreeReturned();
  // The walk waits for the entries; the images only save work later.
  if (ReadAheadStep() || DecodeStep()) return Step::Did;
  return _cursor >= _count && _nextImage >= _images.size() && _swept >= _count ? Step::Done : Step::Idle;
}

void QORZephWorkAhead::FreeReturned() {
  // Every slot before the walk's last one is done with: bytes given back
  // are freed, and bytes the walk passed by (it asked for other entries)
  // are freed too; should the walk come back to one, it reads it itself.
  const size_t walk = std::min(_walk.load(std::memory_order_acquire), _count);
  for (; _swept + 1 < walk; ++_swept) {
    Slot& slot = _slots[_swept];
    unsigned char state = slot.state.load(std::memory_order_acquire);
    if (state == Returned) {
      slot.bytes.reset();
      slot.state.store(Gone, std::memory_order_relaxed);
    } else if (state == Ready && slot.state.compare_exchange_strong(state, Gone, std::memory_order_acq_rel)) {
      _held.fetch_sub(slot.size, std::memory_order_relaxed);
      slot.bytes.reset();
    }
  }
}

bool QORZephWorkAhead::ReadAheadStep() {
  const size_t walk = _walk.load(std::memory_order_acquire);
  _cursor = std::max(_cursor, walk);
  while (_cursor < _count && _slots[_cursor].state.load(std::memory_order_acquire) != Unread) ++_cursor;
  if (_cursor >= _count || _cursor >= walk + kAheadEntries || _held.load(std::memory_order_relaxed) >= kAheadBytes)
    return false;
  const size_t index = _cursor++;
  Slot& slot = _slots[index];
  unsigned char expected = Unread;
  if (!slot.state.compare_exchange_strong(expected, Reading, std::memory_order_acq_rel)) return true;

  unsigned char* bytes = nullptr;
  size_t size = 0;
  // An entry larger than what may be held is the walk's to read; so is one
  // that does not read here (the walk then finds out why).
  bool ok = false;
  try {
    ok = SUCCEEDED(_own->Read(static_cast<int>(index), std::min(_limit, kAheadBytes), bytes, size));
  } catch (...) {
    // Out of memory for the reason of a failed read: the walk reads it
    // itself. The slot must not stay Reading, or the walk would wait on it.
  }
  if (ok) {
    slot.bytes.reset(bytes);
    slot.size = size;
    _held.fetch_add(size, std::memory_order_relaxed);
  }
  slot.state.store(ok ? Ready : Gone, std::memory_order_release);
  if (ok) ++QORWorkAheadWorker::entriesRead;
  // Taking the lock orders the store before a waiting walk's look at the
  // state: it either saw the new state or is waiting and hears this.
  { std::lock_guard<std::mutex> lock(_waitMutex); }
  _read.notify_all();
  return true;
}

bool QORZephWorkAhead::DecodeStep() {
  if (!_pendingImage) {
    if (_nextImage >= _images.size()) return false;
    const int index = _images[_nextImage];
    unsigned char* bytes = nullptr;
    // An image larger than the pool could never be held.
    if (FAILED(_own->Read(index, std::min(_limit, QORDecodeAhead::kBudgetBytes), bytes, _pendingSize))) {
      ++_nextImage;
      return true;
    }
    _pendingImage.reset(bytes);
  }
  if (QORDecodeAhead::Decode(_pendingImage, _pendingSize) == QORDecodeAhead::Outcome::Full) return false;
  _pendingImage.reset();
  ++_nextImage;
  return true;
}

bool QORZephWorkAhead::TakeEntry(int index, size_t limit, unsigned char*& bytes, size_t& size) {
  if (index < 0 || static_cast<size_t>(index) >= _count) return false;
  const size_t at = static_cast<size_t>(index);
  // The walk goes through the archive in order; an entry far ahead of it
  // (one that another entry names) does not move it.
  const size_t walk = _walk.load(std::memory_order_relaxed);
  if (at >= walk && at < walk + kAheadEntries) _walk.store(at + 1, std::memory_order_release);

  Slot& slot = _slots[at];
  unsigned char state = slot.state.load(std::memory_order_acquire);
  for (;;) {
    if (state == Reading) {
      // The read of one entry is short: the walk looks again for a while
      // before it sleeps (and has to be woken).
      for (int spin = 0; spin < kSpins && state == Reading; ++spin) {
        Pause();
        state = slot.state.load(std::memory_order_acquire);
      }
      if (state != Reading) continue;
      std::unique_lock<std::mutex> lock(_waitMutex);
      _read.wait(lock, [&] { return (state = slot.state.load(std::memory_order_acquire)) != Reading; });
      continue;
    }
    // Unread: the walk reads it itself and the worker passes it by. Ready:
    // the walk's, unless the worker freed it first.
    if ((state == Unread || state == Ready) &&
        !slot.state.compare_exchange_weak(state, Gone, std::memory_order_acq_rel))
      continue;
    break;
  }

  bool taken = false;
  bool wake = (at + 1) % (kAheadEntries / 4) == 0;
  if (state == Ready) {
    const size_t before = _held.fetch_sub(slot.size, std::memory_order_relaxed);
    wake = wake || (before >= kAheadBytes / 2 && before - slot.size < kAheadBytes / 2);
    if (slot.size <= limit) {
      bytes = slot.bytes.release();
      size = slot.size;
      taken = true;
      ++QORWorkAheadWorker::entriesTaken;
    } else {
      slot.state.store(Returned, std::memory_order_release);  // the worker frees them
    }
  }
  // The worker is woken now and then, not for every entry the walk takes.
  if (wake) QORWorkAheadWorker::Wake();
  return taken;
}

void QORZephWorkAhead::GiveBack(int index, unsigned char* bytes) {
  Slot& slot = _slots[static_cast<size_t>(index)];
  slot.bytes.reset(bytes);
  slot.state.store(Returned, std::memory_order_release);
}
