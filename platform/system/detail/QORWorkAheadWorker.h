// The worker threads behind QORWorkAhead, and the tasks they run.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

// A piece of work ahead. Its pieces run on the workers, several at once;
// the rest of it on the main thread, so what they share is the task's to
// lock.
class QORWorkAheadTask {
public:
  virtual ~QORWorkAheadTask();
  // Does one short piece of work and returns true, or returns false when
  // there is nothing to do until the workers are woken. Never waits for the
  // main thread, and throws nothing.
  virtual bool RunOne() = 0;
};

namespace QORWorkAheadWorker {

// The workers a scope has: one for each processor of the process's
// affinity mask beyond the first, at most kMostWorkers; 0 on one processor.
constexpr unsigned kMostWorkers = 8;
unsigned Count();

// Gives task to the workers (starting them when needed); false when the
// work ahead is not allowed or no thread can be had.
bool Add(std::shared_ptr<QORWorkAheadTask> task);
// Takes task out of the round; returns once no piece of it is running.
void Remove(const QORWorkAheadTask* task);
// Tells idle workers that a task may have work again.
void Wake();
// Called at the end of the outermost scope, once the workers have
// stopped; the image store frees the images decoded ahead that nobody took.
void AtStop(void (*clear)());

// Counters behind QORWorkAhead's.
extern std::atomic<size_t> entriesRead;
extern std::atomic<size_t> entriesTaken;
extern std::atomic<size_t> treesTaken;
extern std::atomic<size_t> entriesRefused;
extern std::atomic<size_t> imagesDecoded;
extern std::atomic<size_t> imagesTaken;

}  // namespace QORWorkAheadWorker
