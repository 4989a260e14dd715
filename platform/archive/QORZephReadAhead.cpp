// The readers that run ahead of an import manager on threads of their own:
// they take the entries in archive order, each the next one nobody has
// taken, skip any that the manager came to first, and pause while enough
// wait untaken.
#include "detail/QORZephReadAhead.h"

#include <new>
#include <utility>

#include "detail/QORZephImportManagerImpl.h"

QORZephReadAhead::QORZephReadAhead(std::vector<std::unique_ptr<QORZephEntrySource>> readers,
                                   const std::vector<QORUnicodeString>& names, size_t limit, size_t budget)
    : _readers(std::move(readers)), _names(names), _slots(_names.size()), _limit(limit), _budget(budget) {
  try {
    for (auto& reader : _readers) _threads.emplace_back([this, source = reader.get()] { Run(*source); });
  } catch (...) {
    Stop();
    throw;
  }
}

QORZephReadAhead::~QORZephReadAhead() { Stop(); }

void QORZephReadAhead::Stop() {
  {
    std::lock_guard<std::mutex> lock(_mutex);
    _stop = true;
  }
  _changed.notify_all();
  for (std::thread& thread : _threads) thread.join();
  _threads.clear();
}

void QORZephReadAhead::SetLimit(size_t limit) {
  std::lock_guard<std::mutex> lock(_mutex);
  _limit = limit;
}

std::optional<QORZephEntryTree> QORZephReadAhead::Take(int index) {
  if (index < 0 || static_cast<size_t>(index) >= _slots.size()) return std::nullopt;
  std::unique_lock<std::mutex> lock(_mutex);
  Slot& slot = _slots[static_cast<size_t>(index)];
  if (slot.state == State::NotReached || slot.state == State::Gone) {
    slot.state = State::Gone;  // the manager reads it itself
    return std::nullopt;
  }
  _changed.wait(lock, [&] { return slot.state == State::Ready; });
  std::optional<QORZephEntryTree> tree = std::move(slot.tree);
  slot.tree.reset();
  slot.state = State::Gone;
  --_waiting;
  _waitingBytes -= slot.bytes;
  lock.unlock();
  _changed.notify_all();
  return tree;
}

void QORZephReadAhead::Run(QORZephEntrySource& reader) {
  for (;;) {
    size_t index;
    size_t limit;
    {
      std::unique_lock<std::mutex> lock(_mutex);
      _changed.wait(lock, [&] { return _stop || (_waiting < kMaxWaiting && _waitingBytes < kMaxWaitingBytes); });
      while (_next < _slots.size() && _slots[_next].state != State::NotReached) ++_next;
      if (_stop || _next == _slots.size()) return;
      index = _next++;
      _slots[index].state = State::Reading;
      ++_waiting;  // counted from now, so that the readers together keep the bound
      limit = _limit;
    }
    std::optional<QORZephEntryTree> tree;
    size_t bytes = 0;
    try {
      tree = QORReadEntryTree(reader, static_cast<int>(index), _names[index], limit, _budget, true);
      if (tree->document) bytes = tree->document->GetByteCount();
    } catch (const std::bad_alloc&) {
      tree.reset();  // the manager reads it again itself
    }
    {
      std::lock_guard<std::mutex> lock(_mutex);
      Slot& slot = _slots[index];
      slot.tree = std::move(tree);
      slot.bytes = bytes;
      slot.state = State::Ready;
      _waitingBytes += bytes;
    }
    _changed.notify_all();
  }
}
