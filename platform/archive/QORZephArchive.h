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
