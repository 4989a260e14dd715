// The work-ahead worker: one thread that runs the steps of its tasks in
// turn, the first task first, and sleeps while none of them has anything
// to do. It lives from the first task of a scope to the scope's end.
#include "QORWorkAhead.h"

#include <sched.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "detail/QORWorkAheadWorker.h"

std::atomic<size_t> QORWorkAheadWorker::entriesRead{0};
std::atomic<size_t> QORWorkAheadWorker::entriesTaken{0};
std::atomic<size_t> QORWorkAheadWorker::imagesDecoded{0};
std::atomic<size_t> QORWorkAheadWorker::imagesTaken{0};

QORWorkAheadTask::~QORWorkAheadTask() = default;

namespace {

struct Worker {
  std::mutex mutex;
  std::condition_variable wake;      // the worker waits on it while idle
  std::condition_variable finished;  // Remove waits on it for a running step
  std::vector<std::shared_ptr<QORWorkAheadTask>> tasks;
  const QORWorkAheadTask* running = nullptr;
  bool woken = false;
  bool idle = false;
  bool stop = false;
  std::thread thread;
  std::vector<void (*)()> atStop;
};

// Never destroyed: a worker still running at the process's exit must not
// find its state gone.
Worker& TheWorker() {
  static Worker* worker = new Worker;
  return *worker;
}

int g_scopes = 0;  // main thread only

// The processors this process may run on, not those the machine has.
bool SeveralProcessors() {
  static const bool several = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set) > 1;
    return std::thread::hardware_concurrency() > 1;
  }();
  return several;
}

void Run(Worker& worker) {
  std::unique_lock<std::mutex> lock(worker.mutex);
  for (;;) {
    if (worker.stop) return;
    bool did = false;
    for (size_t i = 0; i < worker.tasks.size() && !worker.stop; ++i) {
      std::shared_ptr<QORWorkAheadTask> task = worker.tasks[i];
      worker.running = task.get();
      lock.unlock();
      QORWorkAheadTask::Step step = QORWorkAheadTask::Step::Done;
      try {
        step = task->RunStep();
      } catch (...) {  // out of memory on the worker only ends that task
      }
      lock.lock();
      worker.running = nullptr;
      worker.finished.notify_all();
      if (step == QORWorkAheadTask::Step::Done) {
        auto it = std::find(worker.tasks.begin(), worker.tasks.end(), task);
        if (it != worker.tasks.end()) worker.tasks.erase(it);
      }
      if (step == QORWorkAheadTask::Step::Did) {
        did = true;
        break;  // the first task first again
      }
    }
    if (did) continue;
    if (!worker.woken) {
      worker.idle = true;
      worker.wake.wait(lock, [&] { return worker.woken || worker.stop; });
      worker.idle = false;
    }
    worker.woken = false;
  }
}

void Stop() {
  Worker& worker = TheWorker();
  {
    std::lock_guard<std::mutex> lock(worker.mutex);
    worker.stop = true;
  }
  worker.wake.notify_all();
  if (worker.thread.joinable()) worker.thread.join();
  std::vector<std::shared_ptr<QORWorkAheadTask>> tasks;
  {
    std::lock_guard<std::mutex> lock(worker.mutex);
    tasks.swap(worker.tasks);
    worker.stop = false;
    worker.woken = false;
  }
  for (void (*clear)() : worker.atStop) clear();
  // tasks still held by their owners stay with them, with the worker gone
}

}  // namespace

QORWorkAhead::Scope::Scope() { ++g_scopes; }

QORWorkAhead::Scope::~Scope() {
  if (--g_scopes == 0) Stop();
}

bool QORWorkAhead::IsAllowed() { return g_scopes > 0 && SeveralProcessors(); }

size_t QORWorkAhead::GetEntriesRead() { return QORWorkAheadWorker::entriesRead; }

size_t QORWorkAhead::GetEntriesTaken() { return QORWorkAheadWorker::entriesTaken; }

size_t QORWorkAhead::GetImagesDecoded() { return QORWorkAheadWorker::imagesDecoded; }

size_t QORWorkAhead::GetImagesTaken() { return QORWorkAheadWorker::imagesTaken; }

bool QORWorkAheadWorker::Add(std::shared_ptr<QORWorkAheadTask> task) {
  if (!task || !QORWorkAhead::IsAllowed()) return false;
  Worker& worker = TheWorker();
  try {
    std::lock_guard<std::mutex> lock(worker.mutex);
    worker.tasks.push_back(std::move(task));
    worker.woken = true;
    if (!worker.thread.joinable()) worker.thread = std::thread([&worker] { Run(worker); });
  } catch (...) {  // no thread: everything is done where it is asked for
    std::lock_guard<std::mutex> lock(worker.mutex);
    worker.tasks.clear();
    return false;
  }
  worker.wake.notify_one();
  return true;
}

void QORWorkAheadWorker::Remove(const QORWorkAheadTask* task) {
  Worker& worker = TheWorker();
  std::unique_lock<std::mutex> lock(worker.mutex);
  worker.finished.wait(lock, [&] { return worker.running != task; });
  auto it = std::find_if(worker.tasks.begin(), worker.tasks.end(),
                         [&](const std::shared_ptr<QORWorkAheadTask>& held) { return held.get() == task; });
  if (it != worker.tasks.end()) worker.tasks.erase(it);
}

void QORWorkAheadWorker::Wake() {
  Worker& worker = TheWorker();
  std::lock_guard<std::mutex> lock(worker.mutex);
  if (worker.woken) return;
  worker.woken = true;
  if (worker.idle) worker.wake.notify_one();
}

void QORWorkAheadWorker::AtStop(void (*clear)()) {
  Worker& worker = TheWorker();
  std::lock_guard<std::mutex> lock(worker.mutex);
  if (std::find(worker.atStop.begin(), worker.atStop.end(), clear) == worker.atStop.end())
    worker.atStop.push_back(clear);
}
