// The work ahead of one import manager (QORWorkAhead.h): the workers read
// and inflate the entries ahead of the walk, each through an opening of
// the archive of its own, parse those that look like XML, and read and
// decode the archive's PNG images for the texture loads to come.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "detail/QORImageStore.h"
#include "detail/QORLightXmlDocument.h"
#include "detail/QORWorkAheadWorker.h"
#include "detail/QORZephImportManagerImpl.h"

class QORZephWorkAhead final : public QORWorkAheadTask {
public:
  // For a manager of count entries: reopen makes another reading of the
  // same file, at most openings of them; images are the indexes of the
  // entries that may be images, in the order they are to be decoded; limit
  // bounds what is read, and treeBudget each parse (the manager's entry
  // budget when the work ahead starts; 0: the workers parse nothing).
  QORZephWorkAhead(QORZephEntrySource::Reopener reopen, size_t count, size_t openings, std::vector<int> images,
                   size_t limit, size_t treeBudget);

  bool RunOne() override;

  // What a worker made of an entry: its bytes, and the tree parsed from
  // them if any.
  struct Taken {
    QORDecodeAhead::Bytes bytes;
    std::unique_ptr<QORLightXmlDocument> tree;  // not numbered yet
    size_t size = 0;
  };
  // On the main thread: entry index as a worker read it, handed over once
  // (the bytes given back with GiveBack); false when the caller is to read
  // it itself. It is handed over only when it is the entry that source, the
  // manager's own reading, names at index: the same name, size and CRC-32,
  // the CRC computed on the bytes; and no larger than limit, the manager's
  // bound now. Its tree comes with it only when the parse took at most
  // treeBudget, the budget the caller would parse under now: then the
  // caller's own parse would have built that very tree. Waits for the read
  // (and parse) of that entry while it runs.
  bool TakeEntry(const QORZephEntrySource& source, int index, size_t limit, size_t treeBudget, Taken& taken);
  // Bytes that TakeEntry handed out, done with: a worker frees them (freed
  // on the walk's thread, every block would go back to a worker's memory
  // pool under the lock that worker allocates under, and the walk would
  // wait for it).
  void GiveBack(QORDecodeAhead::Bytes bytes);
  // The same for a tree made on a worker.
  void GiveBack(std::unique_ptr<QORLightXmlDocument> tree);

private:
  // Unread, then Reading (a worker's) and Ready, or Gone: the walk read it
  // itself, the worker could not, or the walk took it.
  enum class State : unsigned char { Unread, Reading, Ready, Gone };
  struct Slot {
    State state = State::Unread;
    QORDecodeAhead::Bytes bytes;
    std::unique_ptr<QORLightXmlDocument> tree;  // when parsed
    size_t peak = 0;                            // the most the parse took of its budget
    size_t size = 0;
    uint32_t crc = 0;
    const std::string* name = nullptr;  // in the directory of the opening that read it
  };
  // What a slot counts against the window: its bytes and its tree's
  // charge.
  static size_t HeldBy(const Slot& slot);
  // A reading of the archive of a worker's own, or null when none can be
  // had (the file is gone or another one now).
  std::unique_ptr<QORZephEntrySource> Open();
  // Reads entry index through own, handing own back once read, and parses
  // it when it looks like XML.
  void ReadEntry(QORZephEntrySource& own, size_t index);
  // The bytes of image entry index, or none when it does not read.
  void ReadImage(QORZephEntrySource& own, int index, QORDecodeAhead::Bytes& bytes, size_t& size);

  const QORZephEntrySource::Reopener _reopen;
  const std::vector<int> _images;
  const size_t _limit;
  const size_t _treeBudget;
  const size_t _count;
  const size_t _openings;

  // Everything below is under the mutex.
  std::mutex _mutex;
  std::condition_variable _read;  // the walk waits on it for a running read
  std::unique_ptr<Slot[]> _slots;
  size_t _walk = 0;    // the entry after the last one the walk took
  size_t _cursor = 0;  // the next entry to read ahead
  size_t _held = 0;    // bytes read ahead and not taken, and their trees' charge
  size_t _nextImage = 0;
  QORDecodeAhead::Bytes _waiting;  // an image read, waiting for room in the pool
  size_t _waitingSize = 0;
  bool _decoding = false;  // a worker has the image that waits
  // The openings made (all kept to the end: the slots point into their
  // directories), and those no worker is using.
  std::vector<std::unique_ptr<QORZephEntrySource>> _made;
  std::vector<QORZephEntrySource*> _free;
  std::vector<QORDecodeAhead::Bytes> _givenBack;
  std::vector<std::unique_ptr<QORLightXmlDocument>> _treesGivenBack;
  size_t _opening = 0;  // openings being made
  bool _noOpening = false;
};
