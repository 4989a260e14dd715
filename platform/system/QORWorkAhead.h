// Work done ahead on one worker thread while a host allows it: inside a
// Scope, an import manager over a zip archive reads the entries ahead of
// the walk that asks for them, and decodes the archive's PNG images ahead of
// the loads of texture files. Every call returns what it returns without
// the worker: the walk's entries are the bytes the manager would read, from
// the very file it opened, and a texture file takes pixels decoded ahead
// only when its bytes are exactly those that were decoded. Anything the
// worker could not do is done where it is asked for, as it always is.
//
// What the worker holds for work not yet asked for is bounded (docs/
// platform.md). Off by default, and never on with a single processor. The
// worker reads zip archives with libzip, which reads the environment (the
// time zone): a host changes no environment variable inside a Scope.
#pragma once

#include <cstddef>

#include "QORPlatformExport.h"

class QOR_PLATFORM_API QORWorkAhead {
public:
  // Allows the work ahead for its lifetime, on the thread that makes it
  // (the platform's main thread). Scopes nest; the outermost one's end
  // stops the worker and frees everything that nobody asked for.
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

  // Since the process started, for tests and benchmarks: entries the
  // worker read ahead, entries whose bytes the walk took from it, images it
  // decoded, and images whose pixels a texture load took.
  static size_t GetEntriesRead();
  static size_t GetEntriesTaken();
  static size_t GetImagesDecoded();
  static size_t GetImagesTaken();
};
