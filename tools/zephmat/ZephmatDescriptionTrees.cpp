// Descriptions' trees made from their recordings by a few threads, batch
// by batch in the report's order, so that the first are ready first.
#include "ZephmatDescriptionTrees.h"

#include <algorithm>
#include <system_error>

#include "QORWorkAhead.h"
#include "ZephmatDescriptionTape.h"
#include "ZephmatJsonTree.h"
#include "ZephmatReport.h"

namespace {

// A few: the trees take about 5 µs each, and the machine is shared.
constexpr unsigned kThreads = 4;

}  // namespace

ZephmatDescriptionTrees::ZephmatDescriptionTrees(const ZephmatReport& report)
    : _trees(static_cast<size_t>(report.MaterialCount())) {
  const size_t batches = (_trees.size() + kBatch - 1) / kBatch;
  _made = std::make_unique<std::atomic<bool>[]>(batches);
  _failure = std::make_unique<std::exception_ptr[]>(batches);
  const size_t threads = std::min<size_t>(std::max(1u, std::min(kThreads, QORWorkAhead::GetProcessorCount())), batches);
  _threads.reserve(threads);  // so that only a thread's start can fail below
  try {
    for (size_t i = 0; i < threads; ++i) _threads.emplace_back([this, &report] { Make(report); });
  } catch (const std::system_error&) {
    // No thread more to be had: those made take every batch, or without
    // any this one makes them all now.
    if (_threads.empty()) Make(report);
  }
}

void ZephmatDescriptionTrees::Make(const ZephmatReport& report) {
  const size_t batches = (_trees.size() + kBatch - 1) / kBatch;
  for (size_t batch; (batch = _next.fetch_add(1, std::memory_order_relaxed)) < batches;) {
    try {
      for (size_t i = batch * kBatch; i < std::min(_trees.size(), (batch + 1) * kBatch); ++i) {
        ZephmatJsonTree tree;
        ZephmatDescriptionTape::Replay(report.Recorded(static_cast<int>(i) + 1), tree);
        _trees[i] = tree.Take();
      }
    } catch (...) {
      _failure[batch] = std::current_exception();
    }
    _made[batch].store(true, std::memory_order_release);
    _made[batch].notify_all();
  }
}

const nlohmann::json& ZephmatDescriptionTrees::Of(int ordinal) const {
  const size_t index = static_cast<size_t>(ordinal) - 1;
  std::atomic<bool>& made = _made[index / kBatch];
  made.wait(false, std::memory_order_acquire);
  if (_failure[index / kBatch]) std::rethrow_exception(_failure[index / kBatch]);
  return _trees[index];
}

void ZephmatDescriptionTrees::Join() {
  for (std::thread& thread : _threads)
    if (thread.joinable()) thread.join();
}
