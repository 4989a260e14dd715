// The work ahead of one import manager (QORWorkAhead.h): the worker reads
// the entries ahead of the walk through a reading of the archive of its
// own, and reads and decodes the archive's PNG images for the texture loads
// to come.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "detail/QORImageDecodeAheadPool.h"
#include "detail/QORWorkAheadWorker.h"
#include "detail/QORZephImportManagerImpl.h"

class QORZephWorkAhead final : public QORWorkAheadTask {
public:
  // For a manager of count entries, reopen making a reading of the very
  // same file (so the same entries at the same indexes); images are the
  // indexes of the entries that may be images, in the order they are to be
  // decoded.
  QORZephWorkAhead(QORZephEntrySource::Reopener reopen, size_t count, std::vector<int> images, size_t limit);

  Step RunStep() override;

  // On the main thread: the bytes of entry index as the worker read them,
  // handed over once; false when the caller is to read them itself (also
  // when they are more than limit, the manager's bound now). Waits for a
  // read of that entry that is running. The bytes go back with GiveBack.
  bool TakeEntry(int index, size_t limit, unsigned char*& bytes, size_t& size);
  // Bytes that TakeEntry handed out, done with: the worker frees them, in
  // the memory pool of the thread that allocated them (freeing them here
  // would contend with the worker for it).
  void GiveBack(int index, unsigned char* bytes);

private:
  // A slot's life: Unread, then Reading and Ready (the worker's) or Gone
  // (the walk read it itself, or the worker could not), then Gone once the
  // walk took it, or Returned until the worker frees what the walk gave
  // back. Who changes a state is told by a compare-and-swap.
  enum State : unsigned char { Unread, Reading, Ready, Gone, Returned };
  struct Slot {
    std::atomic<unsigned char> state{Unread};
    QORDecodeAhead::Bytes bytes;  // the worker's while Reading, the walk's once taken
    size_t size = 0;
  };
  bool ReadAheadStep();
  bool DecodeStep();
  void FreeReturned();

  // The worker's alone.
  QORZephEntrySource::Reopener _reopen;
  std::unique_ptr<QORZephEntrySource> _own;
  bool _opened = false;
  const std::vector<int> _images;
  const size_t _limit;
  size_t _nextImage = 0;
  QORDecodeAhead::Bytes _pendingImage;  // read, waiting for room in the pool
  size_t _pendingSize = 0;
  size_t _cursor = 0;  // the next entry to read ahead
  size_t _swept = 0;   // slots before it hold nothing to free

  // Shared with the main thread.
  std::unique_ptr<Slot[]> _slots;
  const size_t _count;
  std::atomic<size_t> _walk{0};  // the entry after the last one the walk took
  std::atomic<size_t> _held{0};  // bytes read ahead and not taken
  std::mutex _waitMutex;  // only for the walk's waiting on a running read
  std::condition_variable _read;
};
