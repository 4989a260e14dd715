// Work done ahead on worker threads while a host allows it: inside a
// Scope, an import manager over a zip archive reads, inflates, checks and
// parses the entries ahead of the walk that asks for them, and decodes the
// archive's PNG images ahead of the loads of texture files. Every call
// returns what it returns without the workers: the walk takes an entry's
// bytes or tree from a worker only when they are those of the very entry
// its own opening of the archive names (same index, name, size and CRC-32
// of the inflated bytes), a tree only when its own parse would have built
// it, and a texture file takes pixels decoded ahead only when its bytes
// are exactly those that were decoded. Anything the workers could not do
// is done where it is asked for, as it always is.
//
// One worker for each processor of the process's affinity mask beyond the
// first (at most eight); what they hold for work not yet asked for is
// bounded (docs/platform.md). Off by default, and never on with a single
// processor. The workers read zip archives with libzip, which reads the
// environment (the time zone): a host changes no environment variable
// inside a Scope.
#pragma once

#include <cstddef>

#include "QORPlatformExport.h"

class QOR_PLATFORM_API QORWorkAhead {
public:
  // Allows the work ahead for its lifetime, on the thread that makes it
  // (the platform's main thread). Scopes nest; the outermost one's end
  // stops the workers and frees everything that nobody asked for.
  class QOR_PLATFORM_API Scope {
  public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
  };

  // Whether a Scope is open and this process may run on more than one
  // processor.
  static bool IsAllowed();
  // How many workers a Scope has (0 on a single processor).
  static unsigned GetWorkerCount();
  // The processors this process may run on (its affinity mask), not those
  // the machine has: what any step that spreads work over threads counts.
  static unsigned GetProcessorCount();

  // Since the process started, for tests and benchmarks: entries the
  // workers read ahead, entries the walk took from them (their bytes or
  // their trees), of those the ones it took as trees parsed ahead, entries
  // read ahead that were not the walk's entry (the archive changed under
  // the import), images decoded, and images whose pixels a texture load
  // took.
  static size_t GetEntriesRead();
  static size_t GetEntriesTaken();
  static size_t GetTreesTaken();
  static size_t GetEntriesRefused();
  static size_t GetImagesDecoded();
  static size_t GetImagesTaken();
};
