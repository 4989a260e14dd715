// The trees of a report's recorded descriptions, made by threads of their
// own as soon as the report is: the host thread goes on meanwhile (the idle
// flush, the archive's names, binding the scene's materials), and whoever
// asks for a tree not made yet waits for it. The recordings are plain
// bytes, so making the trees reads no platform object.
#pragma once

#include <atomic>
#include <exception>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

class ZephmatReport;

class ZephmatDescriptionTrees {
public:
  // Begins making the trees of every material of the report, which must
  // hold their recordings (ZephmatReportInput::Recorded) and outlive this.
  explicit ZephmatDescriptionTrees(const ZephmatReport& report);
  // Waits for the threads.
  ~ZephmatDescriptionTrees() { Join(); }
  ZephmatDescriptionTrees(const ZephmatDescriptionTrees&) = delete;
  ZephmatDescriptionTrees& operator=(const ZephmatDescriptionTrees&) = delete;

  // The description of the material (1 for "m1"), the same tree as the
  // report's own Description; waits until it is made. Throws what making
  // it threw (running out of memory).
  const nlohmann::json& Of(int ordinal) const;
  // Waits for every tree to be made.
  void Join();

private:
  // Trees are handed out to the threads, and told made, this many at a time.
  static constexpr size_t kBatch = 128;

  void Make(const ZephmatReport& report);

  std::vector<nlohmann::json> _trees;
  std::atomic<size_t> _next{0};  // the next batch to take
  std::unique_ptr<std::atomic<bool>[]> _made;  // by batch
  std::unique_ptr<std::exception_ptr[]> _failure;  // by batch, set before it is told made
  std::vector<std::thread> _threads;
};
