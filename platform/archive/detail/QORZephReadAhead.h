// Reads and parses the entries of an archive in archive order on threads
// of its own, ahead of an import manager's requests, for a host that asks
// for every entry's tree in turn. Internal to the archive importer.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "QORZephEntryTree.h"

class QORZephReadAhead {
public:
  // One thread for each reader: independent readers of the same entries,
  // named as in names (which must outlive this object and not change).
  // Entries are read within limit and parsed within budget (the threads
  // never look at the environment, which only the main thread may change).
  QORZephReadAhead(std::vector<std::unique_ptr<QORZephEntrySource>> readers,
                   const std::vector<QORUnicodeString>& names, size_t limit, size_t budget);
  ~QORZephReadAhead();
  QORZephReadAhead(const QORZephReadAhead&) = delete;
  QORZephReadAhead& operator=(const QORZephReadAhead&) = delete;

  // The tree of entry index, waiting for it when the reader is at it; none
  // when the reader has not come to it yet (it then leaves it to the
  // caller) or when it was taken before. Main thread only.
  std::optional<QORZephEntryTree> Take(int index);
  // The size bound for entries read from now on.
  void SetLimit(size_t limit);

private:
  void Run(QORZephEntrySource& reader);
  // Tells the threads to stop and waits for the entries being read.
  void Stop();

  // Entries being read or read but not yet taken, and what they hold, are
  // bounded so
  // that a host that stops asking does not make the reader hold the whole
  // archive.
  static constexpr size_t kMaxWaiting = 64;
  static constexpr size_t kMaxWaitingBytes = 16u << 20;

  enum class State { NotReached, Reading, Ready, Gone };
  struct Slot {
    State state = State::NotReached;
    std::optional<QORZephEntryTree> tree;
    size_t bytes = 0;
  };

  std::vector<std::unique_ptr<QORZephEntrySource>> _readers;
  const std::vector<QORUnicodeString>& _names;
  std::mutex _mutex;
  std::condition_variable _changed;
  std::vector<Slot> _slots;
  size_t _limit;
  const size_t _budget;
  size_t _next = 0;     // where the readers look for the next entry
  size_t _waiting = 0;  // entries being read or read, not yet taken
  size_t _waitingBytes = 0;
  bool _stop = false;
  std::vector<std::thread> _threads;  // last: they start once everything above exists
};
