// Two independent steps of the run at once: one on a thread of its own,
// the other on the calling thread, so that the end of a run (listing the
// extracted files, printing the table) uses the processor that the work
// ahead leaves idle once the import is done.
#pragma once

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

// Runs beside on a thread of its own while here runs on the caller, and
// returns when both are done. The steps must share nothing that either
// changes. An exception of either is thrown again once both are done
// (here's first). Without a thread, beside runs first, then here.
template <typename Beside, typename Here>
void ZephmatRunBeside(Beside&& beside, Here&& here) {
  std::exception_ptr besideFailed;
  std::thread thread;
  try {
    thread = std::thread([&] {
      try {
        beside();
      } catch (...) {
        besideFailed = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    beside();
    here();
    return;
  }
  try {
    here();
  } catch (...) {
    thread.join();
    throw;
  }
  thread.join();
  if (besideFailed) std::rethrow_exception(besideFailed);
}
