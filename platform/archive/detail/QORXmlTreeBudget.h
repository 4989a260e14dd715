// Budgets on the memory that XML element trees take: per entry (pugixml's
// document while it is parsed, plus the tree kept afterwards) and per
// archive (the trees one import manager has alive). An entry beyond its budget
// counts as unparseable. Defaults below; the environment variables
// QOR_XML_ENTRY_BUDGET_MB and QOR_XML_ARCHIVE_BUDGET_MB (whole MiB, read at
// every parse) change them.
#pragma once

#include <cstddef>

namespace QORXmlTreeBudget {

constexpr size_t kDefaultEntryMiB = 256;
constexpr size_t kDefaultArchiveMiB = 512;

size_t EntryBytes();
size_t ArchiveBytes();

// While a scope lives, pugixml's allocations on this thread are charged to
// it, and so is whatever Charge is given; past the limit an allocation
// fails (pugixml then reports out of memory) and Charge returns false.
class Scope {
public:
  explicit Scope(size_t limit);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

  bool Charge(size_t bytes);
  bool Exceeded() const { return _exceeded; }
  size_t Limit() const { return _limit; }
  // The most that was charged at once. A step fails only when it would take
  // what is charged past the limit, so the same steps under any limit of at
  // least this all succeed alike, and under a lower one some step fails.
  size_t Peak() const { return _peak; }

private:
  friend struct ScopeAccess;
  void Add(size_t bytes);
  Scope* _outer;
  size_t _limit;
  size_t _used = 0;
  size_t _peak = 0;
  bool _exceeded = false;
};

}  // namespace QORXmlTreeBudget
