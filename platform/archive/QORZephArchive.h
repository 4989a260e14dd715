// Ways to get an import manager over an archive.
#pragma once

#include <string>
#include <vector>

#include "QORIZephImportManager.h"

class QOR_PLATFORM_API QORZephArchive {
public:
  struct Entry {
    std::string name;
    std::vector<unsigned char> bytes;
  };

  // Over a zip archive file, read with libzip's consistency checks; every
  // entry read is checked against its CRC. A missing, unreadable, non-zip or
  // damaged file gives a negative result, a null manager and, in reason,
  // what failed and where. On success manager carries one reference.
  static HRESULT Open(const char* path, QORIZephImportManager*& manager, std::string* reason = nullptr);
  // Over entries held in memory, in the given order.
  static HRESULT FromEntries(const std::vector<Entry>& entries, QORIZephImportManager*& manager);

  // For a host that asks for the tree of every entry in archive order: a
  // manager over a zip file then reads and parses the entries on a second
  // thread, ahead of the requests. Every request gives what it gives
  // without (the same trees, results, diagnostics and parse counts); only
  // when they are done changes. S_FALSE when the manager cannot (an
  // archive in memory, a file changed since it was opened) or already
  // does. Stopping (on = false) waits for the entry being read.
  static HRESULT ReadAhead(QORIZephImportManager* manager, bool on = true);
};

// Makes a manager the archive being imported for as long as the scope
// lives. Scopes nest: an inner scope hides the outer one, whose archive is
// current again once the inner scope ends. The scope holds a reference on
// its manager.
class QOR_PLATFORM_API QORZephImportScope {
public:
  explicit QORZephImportScope(QORIZephImportManager* manager);
  ~QORZephImportScope();
  QORZephImportScope(const QORZephImportScope&) = delete;
  QORZephImportScope& operator=(const QORZephImportScope&) = delete;

private:
  friend class QORZephImportManagerFactory;
  QORIZephImportManager* _manager;
  QORZephImportScope* _outer;
};

class QOR_PLATFORM_API QORZephImportManagerFactory {
public:
  // The manager of the innermost scope, with one reference for the caller;
  // null (and E_FAIL) outside any scope.
  static HRESULT GetZephImportManager(QORIZephImportManager*& manager);
};
