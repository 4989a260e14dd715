// The work ahead of one import manager (QORWorkAhead.h): the workers read
// and inflate the entries ahead of the walk, each through an opening of
// the archive of its own, and read and decode the archive's PNG images for
// the texture loads to come.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "detail/QORImageStore.h"
#include "detail/QORWorkAheadWorker.h"
#include "detail/QORZephImportManagerImpl.h"

class QORZephWorkAhead final : public QORWorkAheadTask {
public:
  // For a manager of count entries: reopen makes another reading of the
  // same file, at most openings of them; images are the indexes of the
  // entries that may be images, in the order they are to be decoded; limit
  // bounds what is read.
  QORZephWorkAhead(QORZephEntrySource::Reopener reopen, size_t count, size_t openings, std::vector<int> images,
                   size_t limit);

  bool RunOne() override;

  // On the main thread: the bytes of entry index as a worker read them,
  // handed over once (and given back with GiveBack); false when the caller
  // is to read them itself. They are handed over only when
  // they are those of the entry that source, the manager's own reading,
  // names at index: the same name, size and CRC-32, the CRC computed on the
  // bytes; and no more than limit, the manager's bound now. Waits for a read
  // of that entry that is running.
  bool TakeEntry(const QORZephEntrySource& source, int index, size_t limit, QORDecodeAhead::Bytes& bytes,
                 size_t& size);
  // Bytes that TakeEntry handed out, done with: a worker frees them (freed
  // on the walk's thread, every block would go back to a worker's memory
  // pool under the lock that worker allocates under, and the walk would
  // wait for it).
  void GiveBack(QORDecodeAhead::Bytes bytes);

private:
  // Unread, then Reading (a worker's) and Ready, or Gone: the walk read it
  // itself, the worker could not, or the walk took it.
  enum class State : unsigned char { Unread, Reading, Ready, Gone };
  struct Slot {
    State state = State::Unread;
    QORDecodeAhead::Bytes bytes;
    size_t size = 0;
    uint32_t crc = 0;
    const std::string* name = nullptr;  // in the directory of the opening that read it
  };
  // A reading of the archive of a worker's own, or null when none can be
  // had (the file is gone or another one now).
  std::unique_ptr<QORZephEntrySource> Open();
  // Reads entry index through own, handing own back once read.
  void ReadEntry(QORZephEntrySource& own, size_t index);
  // The bytes of image entry index, or none when it does not read.
  void ReadImage(QORZephEntrySource& own, int index, QORDecodeAhead::Bytes& bytes, size_t& size);

  const QORZephEntrySource::Reopener _reopen;
  const std::vector<int> _images;
  const size_t _limit;
  const size_t _count;
  const size_t _openings;

  // Everything below is under the mutex.
  std::mutex _mutex;
  std::condition_variable _read;  // the walk waits on it for a running read
  std::unique_ptr<Slot[]> _slots;
  size_t _walk = 0;    // the entry after the last one the walk took
  size_t _cursor = 0;  // the next entry to read ahead
  size_t _held = 0;    // bytes read ahead and not taken
  size_t _nextImage = 0;
  QORDecodeAhead::Bytes _waiting;  // an image read, waiting for room in the pool
  size_t _waitingSize = 0;
  bool _decoding = false;  // a worker has the image that waits
  // The openings made (all kept to the end: the slots point into their
  // directories), and those no worker is using.
  std::vector<std::unique_ptr<QORZephEntrySource>> _made;
  std::vector<QORZephEntrySource*> _free;
  std::vector<QORDecodeAhead::Bytes> _givenBack;
  size_t _opening = 0;  // openings being made
  bool _noOpening = false;
};
