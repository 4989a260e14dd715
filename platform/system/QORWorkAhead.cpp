// The work-ahead workers: threads that take the pieces of their tasks in
// turn, the first task first, under one mutex, and sleep on a condition
// variable while no task has anything to do. They live from the first task
// of a scope to the scope's end.
#include "QORWorkAhead.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "detail/QORWorkAheadWorker.h"

std::atomic<size_t> QORWorkAheadWorker::entriesRead{0};
std::atomic<size_t> QORWorkAheadWorker::entriesTaken{0};
std::atomic<size_t> QORWorkAheadWorker::treesTaken{0};
std::atomic<size_t> QORWorkAheadWorker::entriesRefused{0};
std::atomic<size_t> QORWorkAheadWorker::imagesDecoded{0};
std::atomic<size_t> QORWorkAheadWorker::imagesTaken{0};

QORWorkAheadTask::~QORWorkAheadTask() = default;

namespace {

struct Workers {
  std::mutex mutex;
  std::condition_variable wake;      // idle workers wait on it
  std::condition_variable finished;  // Remove waits on it for running pieces
  std::vector<std::shared_ptr<QORWorkAheadTask>> tasks;
  std::vector<const QORWorkAheadTask*> running;  // one for each piece running
  uint64_t wakes = 0;                            // Wake calls so far
  unsigned sleeping = 0;                         // workers waiting on wake
  unsigned removing = 0;                         // Remove calls waiting on finished
  bool stop = false;
  std::vector<std::thread> threads;
  std::vector<void (*)()> atStop;
};

// Never destroyed: a worker still running at the process's exit must not
// find its state gone.
Workers& TheWorkers() {
  static Workers* workers = new Workers;
  return *workers;
}

int g_scopes = 0;  // main thread only

void Run(Workers& workers) {
  std::unique_lock<std::mutex> lock(workers.mutex);
  bool woken = true;
  while (!workers.stop) {
    const uint64_t seen = workers.wakes;
    bool did = false;
    for (size_t i = 0; i < workers.tasks.size() && !workers.stop && !did; ++i) {
      std::shared_ptr<QORWorkAheadTask> task = workers.tasks[i];
      workers.running.push_back(task.get());
      lock.unlock();
      did = task->RunOne();
      const QORWorkAheadTask* ran = task.get();
      task.reset();  // its owner may be waiting to let it go
      lock.lock();
      workers.running.erase(std::find(workers.running.begin(), workers.running.end(), ran));
      if (workers.removing > 0) workers.finished.notify_all();
    }
    // After a piece of work the first task first again; else asleep until
    // some task may have work. A Wake wakes one worker, and a worker woken
    // that finds work wakes one more: as many run as there is work for,
    // and a Wake with little to do costs one thread's waking, not all.
    if (did) {
      if (woken && workers.sleeping > 0) {
        ++workers.wakes;
        workers.wake.notify_one();
      }
      woken = false;
    } else {
      ++workers.sleeping;
      workers.wake.wait(lock, [&] { return workers.stop || workers.wakes != seen; });
      --workers.sleeping;
      woken = true;
    }
  }
}

void Stop() {
  Workers& workers = TheWorkers();
  {
    std::lock_guard<std::mutex> lock(workers.mutex);
    workers.stop = true;
  }
  workers.wake.notify_all();
  for (std::thread& thread : workers.threads) thread.join();
  std::vector<std::shared_ptr<QORWorkAheadTask>> tasks;
  {
    std::lock_guard<std::mutex> lock(workers.mutex);
    workers.threads.clear();
    tasks.swap(workers.tasks);
    workers.stop = false;
  }
  for (void (*clear)() : workers.atStop) clear();
  // tasks still held by their owners stay with them, with the workers gone
}

}  // namespace

QORWorkAhead::Scope::Scope() { ++g_scopes; }

QORWorkAhead::Scope::~Scope() {
  if (--g_scopes == 0) Stop();
}

bool QORWorkAhead::IsAllowed() { return g_scopes > 0 && QORWorkAheadWorker::Count() > 0; }

unsigned QORWorkAhead::GetProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

unsigned QORWorkAhead::GetWorkerCount() { return QORWorkAheadWorker::Count(); }

size_t QORWorkAhead::GetEntriesRead() { return QORWorkAheadWorker::entriesRead; }

size_t QORWorkAhead::GetEntriesTaken() { return QORWorkAheadWorker::entriesTaken; }

size_t QORWorkAhead::GetTreesTaken() { return QORWorkAheadWorker::treesTaken; }

size_t QORWorkAhead::GetEntriesRefused() { return QORWorkAheadWorker::entriesRefused; }

size_t QORWorkAhead::GetImagesDecoded() { return QORWorkAheadWorker::imagesDecoded; }

size_t QORWorkAhead::GetImagesTaken() { return QORWorkAheadWorker::imagesTaken; }

unsigned QORWorkAheadWorker::Count() {
  // Taken once: the host's thread is the first processor's.
  static const unsigned count = [] {
    const unsigned processors = QORWorkAhead::GetProcessorCount();
    return std::min(processors > 1 ? processors - 1 : 0u, kMostWorkers);
  }();
  return count;
}

bool QORWorkAheadWorker::Add(std::shared_ptr<QORWorkAheadTask> task) {
  if (!task || !QORWorkAhead::IsAllowed()) return false;
  Workers& workers = TheWorkers();
  std::lock_guard<std::mutex> lock(workers.mutex);
  try {
    workers.tasks.push_back(std::move(task));
    while (workers.threads.size() < Count()) workers.threads.emplace_back([&workers] { Run(workers); });
  } catch (...) {
    // Fewer threads than asked for do the work; none, and everything is
    // done where it is asked for.
    if (workers.threads.empty()) {
      workers.tasks.clear();
      return false;
    }
  }
  ++workers.wakes;
  workers.wake.notify_one();
  return true;
}

void QORWorkAheadWorker::Remove(const QORWorkAheadTask* task) {
  Workers& workers = TheWorkers();
  std::unique_lock<std::mutex> lock(workers.mutex);
  auto it = std::find_if(workers.tasks.begin(), workers.tasks.end(),
                         [&](const std::shared_ptr<QORWorkAheadTask>& held) { return held.get() == task; });
  if (it != workers.tasks.end()) workers.tasks.erase(it);
  ++workers.removing;
  workers.finished.wait(lock, [&] {
    return std::find(workers.running.begin(), workers.running.end(), task) == workers.running.end();
  });
  --workers.removing;
}

void QORWorkAheadWorker::Wake() {
  Workers& workers = TheWorkers();
  {
    std::lock_guard<std::mutex> lock(workers.mutex);
    ++workers.wakes;
    if (workers.sleeping == 0) return;
  }
  workers.wake.notify_one();
}

void QORWorkAheadWorker::AtStop(void (*clear)()) {
  Workers& workers = TheWorkers();
  std::lock_guard<std::mutex> lock(workers.mutex);
  if (std::find(workers.atStop.begin(), workers.atStop.end(), clear) == workers.atStop.end())
    workers.atStop.push_back(clear);
}
