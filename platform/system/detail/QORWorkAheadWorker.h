// The worker thread behind QORWorkAhead, and the tasks it runs in turn.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

// A piece of work ahead. Its steps run on the worker, one at a time; the
// rest of it on the main thread, so what both touch is the task's to lock.
class QORWorkAheadTask {
public:
  virtual ~QORWorkAheadTask();
  enum class Step { Did, Idle, Done };
  // One short step: Did when it did something, Idle when there is nothing
  // to do until the worker is woken, Done when it is finished. A step
  // never waits for the main thread.
  virtual Step RunStep() = 0;
};

namespace QORWorkAheadWorker {

// Starts running task on the worker (starting the worker when needed);
// false when the work ahead is not allowed or no thread can be had.
bool Add(std::shared_ptr<QORWorkAheadTask> task);
// Takes task out of the round; returns once no step of it is running.
void Remove(const QORWorkAheadTask* task);
// Tells an idle worker that a task may have work again.
void Wake();
// Called at the end of the outermost scope, once the worker has stopped;
// the image pool frees what nobody took.
void AtStop(void (*clear)());

// Counters behind QORWorkAhead's.
extern std::atomic<size_t> entriesRead;
extern std::atomic<size_t> entriesTaken;
extern std::atomic<size_t> imagesDecoded;
extern std::atomic<size_t> imagesTaken;

}  // namespace QORWorkAheadWorker
