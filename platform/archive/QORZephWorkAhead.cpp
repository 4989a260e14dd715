#include "detail/QORZephWorkAhead.h"

#include <zlib.h>

#include <algorithm>
#include <array>

#include "detail/QORLooksLikeXml.h"

namespace {

// How far the reading runs ahead of the walk: entries, and bytes held (an
// entry's bytes, and once parsed its tree's charge); an entry larger than
// kAheadEntryBytes is the walk's to read, and one whose parse takes more
// than kAheadParseBytes of its budget the walk's to parse, so that the
// reads and parses running at once add little to what is held.
constexpr size_t kAheadEntries = 512;
constexpr size_t kAheadBytes = 8u * 1024 * 1024;
constexpr size_t kAheadEntryBytes = 2u * 1024 * 1024;
constexpr size_t kAheadParseBytes = kAheadBytes;
// A walk that has to wait for the entry a worker is reading and parsing
// has caught up with the workers: they go on this many entries further and
// leave those between to the walk. Left where they were, they would be on
// the very entry that the walk asks for next, every time, and the two
// would go through the archive in step, one always waiting for the other.
// (Workers that only read are far quicker than the walk, and its waits
// short: they are not moved.)
constexpr size_t kWalkLead = 32;
// The workers are woken when the walk has taken this many entries since
// they were last woken, not for every entry.
constexpr size_t kWakeEvery = kAheadEntries / 8;
// Blocks given back that one piece of work frees (the rest wait for the
// next piece, which comes at once).
constexpr size_t kGivenBackAtOnce = 64;

}  // namespace

QORZephWorkAhead::QORZephWorkAhead(QORZephEntrySource::Reopener reopen, size_t count, size_t openings,
                                   std::vector<int> images, size_t limit, size_t treeBudget)
    : _reopen(std::move(reopen)),
      _images(std::move(images)),
      _limit(limit),
      _treeBudget(std::min(treeBudget, kAheadParseBytes)),
      _count(count),
      _openings(std::max<size_t>(openings, 1)),
      _slots(new Slot[count]) {
  // Handing an opening back never allocates.
  _made.reserve(_openings);
  _free.reserve(_openings);
}

std::unique_ptr<QORZephEntrySource> QORZephWorkAhead::Open() {
  std::unique_ptr<QORZephEntrySource> own;
  try {
    own = _reopen ? _reopen() : nullptr;
  } catch (...) {  // out of memory: no opening
  }
  // Another count of entries is another archive: its indexes are not the
  // walk's.
  if (own && static_cast<size_t>(own->GetCount()) != _count) own.reset();
  return own;
}

bool QORZephWorkAhead::RunOne() {
  const auto entryWork = [this] {
    _cursor = std::max(_cursor, _walk);
    while (_cursor < _count && _slots[_cursor].state != State::Unread) ++_cursor;
    return _cursor < _count && _cursor < _walk + kAheadEntries && _held < kAheadBytes;
  };
  const auto imageWork = [this] { return !_decoding && (_waiting || _nextImage < _images.size()); };

  // Freed on the way out, outside the lock. The blocks are moved out, not
  // the list: its storage is the walk's, and freed here it would go back
  // to the walk's memory pool under the lock that the walk allocates under.
  std::array<QORDecodeAhead::Bytes, kGivenBackAtOnce> givenBack;
  std::array<std::unique_ptr<QORLightXmlDocument>, kGivenBackAtOnce> treesGivenBack;
  size_t freeing = 0;
  QORZephEntrySource* own = nullptr;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    for (size_t i = 0; i < givenBack.size() && !_givenBack.empty(); ++i, ++freeing) {
      givenBack[i] = std::move(_givenBack.back());
      _givenBack.pop_back();
    }
    for (size_t i = 0; i < treesGivenBack.size() && !_treesGivenBack.empty(); ++i, ++freeing) {
      treesGivenBack[i] = std::move(_treesGivenBack.back());
      _treesGivenBack.pop_back();
    }
    if (!entryWork() && !imageWork()) return freeing > 0;
    if (!_free.empty()) {
      own = _free.back();
      _free.pop_back();
    } else if (_noOpening || _made.size() + _opening >= _openings) {
      return false;  // every opening is busy: the workers that have them go on
    } else {
      ++_opening;
    }
  }
  if (!own) {
    std::unique_ptr<QORZephEntrySource> made = Open();
    std::lock_guard<std::mutex> lock(_mutex);
    --_opening;
    if (!made) {
      // The ones made go on; no more are made.
      _noOpening = true;
      return false;
    }
    _made.push_back(std::move(made));  // within the reserved room
    own = _made.back().get();
  }

  // The walk waits for the entries; the images only save work later.
  size_t entry = _count;
  int image = -1;
  QORDecodeAhead::Bytes bytes;
  size_t size = 0;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    if (entryWork()) {
      entry = _cursor++;
      _slots[entry].state = State::Reading;
    } else if (imageWork()) {
      _decoding = true;
      if (_waiting) {
        bytes = std::move(_waiting);
        size = _waitingSize;
      } else {
        image = _images[_nextImage++];
      }
    } else {
      _free.push_back(own);
      return false;
    }
  }

  if (entry < _count) {
    ReadEntry(*own, entry);
    return true;
  }
  if (!bytes) ReadImage(*own, image, bytes, size);
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _free.push_back(own);  // the decode needs no opening
  }
  // Any bytes will do: a load takes the pixels only for its file's very
  // bytes.
  const bool did = !bytes || QORImageStore::DecodeAhead(bytes, size) != QORDecodeAhead::Outcome::Full;
  std::lock_guard<std::mutex> lock(_mutex);
  _decoding = false;
  if (!did) {  // the pool is full: offered again once a load took some
    _waiting = std::move(bytes);
    _waitingSize = size;
  }
  return did;
}

void QORZephWorkAhead::ReadEntry(QORZephEntrySource& own, size_t index) {
  unsigned char* read = nullptr;
  size_t size = 0;
  bool ok = false;
  try {
    // One that does not read here (or is larger than what is read ahead)
    // is the walk's to read, and the walk then finds out why.
    ok = SUCCEEDED(own.Read(static_cast<int>(index), std::min(_limit, kAheadEntryBytes), read, size));
  } catch (...) {
    // Out of memory: the walk reads it itself. The slot must not stay
    // Reading, or the walk would wait on it.
  }
  const std::string* name = ok ? &own.GetName(static_cast<int>(index)) : nullptr;
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _free.push_back(&own);  // the parse needs no opening
  }
  QORDecodeAhead::Bytes bytes(read);
  // The CRC of what arrived, whatever this opening's directory says: the
  // walk compares it with its own.
  const uint32_t crc = ok ? static_cast<uint32_t>(crc32_z(0, bytes.get(), size)) : 0;
  // Parsed as the walk would parse it, but under a budget of its own: the
  // walk takes the tree only where its own budget would have let the same
  // parse through. A parse that fails leaves the bytes alone, for the walk
  // to parse and to tell why; the bytes go with a tree too, for the walk to
  // parse again should it refuse the tree or evict it.
  std::unique_ptr<QORLightXmlDocument> tree;
  size_t peak = 0;
  if (ok && _treeBudget > 0 && QORLooksLikeXml(*name, bytes.get(), size))
    QORLightXmlDocument::ParseAhead(bytes.get(), size, tree, _treeBudget, peak);
  {
    std::lock_guard<std::mutex> lock(_mutex);
    Slot& slot = _slots[index];
    slot.state = ok ? State::Ready : State::Gone;
    if (ok) {
      slot.bytes = std::move(bytes);
      slot.tree = std::move(tree);
      slot.peak = peak;
      slot.size = size;
      slot.crc = crc;
      slot.name = name;
      _held += HeldBy(slot);
    }
  }
  _read.notify_all();
  if (ok) ++QORWorkAheadWorker::entriesRead;
}

size_t QORZephWorkAhead::HeldBy(const Slot& slot) { return slot.size + (slot.tree ? slot.tree->GetByteCount() : 0); }

void QORZephWorkAhead::ReadImage(QORZephEntrySource& own, int index, QORDecodeAhead::Bytes& bytes, size_t& size) {
  unsigned char* read = nullptr;
  try {
    // An image larger than the pool could never be held; one that does not
    // read is the load's to read and to tell why.
    if (SUCCEEDED(own.Read(index, std::min(_limit, QORDecodeAhead::kBudgetBytes), read, size))) bytes.reset(read);
  } catch (...) {
  }
}

bool QORZephWorkAhead::TakeEntry(const QORZephEntrySource& source, int index, size_t limit, size_t treeBudget,
                                 Taken& taken) {
  if (index < 0 || static_cast<size_t>(index) >= _count) return false;
  const size_t at = static_cast<size_t>(index);
  Slot slot;
  bool wake = false;
  {
    std::unique_lock<std::mutex> lock(_mutex);
    // The walk goes through the archive in order; an entry far ahead of it
    // (one that another entry names) does not move it.
    if (at >= _walk && at < _walk + kAheadEntries) {
      wake = (at + 1) / kWakeEvery != _walk / kWakeEvery;
      _walk = at + 1;
    }
    Slot& held = _slots[at];
    // Not at the walk's first entry, which it asks for as the workers
    // start: they have not fallen behind it there.
    if (held.state == State::Reading && _treeBudget > 0 && _walk == at + 1 && at > 0)
      _cursor = std::max(_cursor, _walk + kWalkLead);
    _read.wait(lock, [&] { return held.state != State::Reading; });
    if (held.state == State::Ready) {
      const size_t size = HeldBy(held);
      wake = wake || (_held >= kAheadBytes / 2 && _held - size < kAheadBytes / 2);
      _held -= size;
      slot = std::move(held);
    }
    // Unread: the walk reads it itself and the workers pass it by.
    held.state = State::Gone;
  }
  if (wake) QORWorkAheadWorker::Wake();
  if (slot.state != State::Ready) return false;

  // What was read is the walk's entry only if it matches what its own
  // opening says of it; anything else (the archive changed under the
  // import) is read by the walk itself, which then gets the entry or a
  // failure.
  size_t expected = 0;
  uint32_t crc = 0;
  bool usable = true;
  if (!source.GetRecord(index, expected, crc) || slot.size != expected || slot.crc != crc ||
      *slot.name != source.GetName(index)) {
    ++QORWorkAheadWorker::entriesRefused;
    usable = false;
  }
  // Past the bound now, the entry is the walk's to refuse; a tree whose
  // parse took more than the walk's budget now is one the walk's own parse
  // would not build: the walk parses the bytes, to fail as it fails.
  if (slot.tree && (!usable || slot.size > limit || slot.peak > treeBudget)) GiveBack(std::move(slot.tree));
  if (!usable || slot.size > limit) return false;
  taken.bytes = std::move(slot.bytes);
  taken.tree = std::move(slot.tree);
  taken.size = slot.size;
  ++QORWorkAheadWorker::entriesTaken;
  if (taken.tree) ++QORWorkAheadWorker::treesTaken;
  return true;
}

void QORZephWorkAhead::GiveBack(QORDecodeAhead::Bytes bytes) {
  std::lock_guard<std::mutex> lock(_mutex);
  try {
    _givenBack.push_back(std::move(bytes));
  } catch (...) {  // no room to hold them: freed here after all
  }
}

void QORZephWorkAhead::GiveBack(std::unique_ptr<QORLightXmlDocument> tree) {
  std::lock_guard<std::mutex> lock(_mutex);
  try {
    _treesGivenBack.push_back(std::move(tree));
  } catch (...) {
  }
}
