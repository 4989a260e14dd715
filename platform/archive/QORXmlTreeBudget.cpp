// XML tree budgets: the limits from the environment, and pugixml's
// allocations counted against the parse in progress through its memory
// management hooks, installed when the platform library loads (before any
// document exists, as pugixml requires).
#include "detail/QORXmlTreeBudget.h"

#include <pugixml.hpp>

#include "detail/QOREnvironmentMiB.h"

#include <cstdint>
#include <cstdlib>

namespace QORXmlTreeBudget {

namespace {

thread_local Scope* g_current = nullptr;

// Each block starts with its size and whether a scope was charged for it,
// so that freeing it gives back what was charged (to that same scope only).
struct alignas(std::max_align_t) BlockHeader {
  size_t size;
  Scope* charged;
};

}  // namespace

struct ScopeAccess {
  static void* Allocate(size_t size) {
    Scope* scope = g_current;
    if (scope) {
      if (size > scope->_limit || scope->_used > scope->_limit - size) {
        scope->_exceeded = true;
        return nullptr;
      }
    }
    auto* header = static_cast<BlockHeader*>(std::malloc(sizeof(BlockHeader) + size));
    if (!header) return nullptr;
    header->size = size;
    header->charged = scope;
    if (scope) scope->Add(size);
    return header + 1;
  }
  static void Deallocate(void* block) {
    if (!block) return;
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    if (header->charged && header->charged == g_current) {
      Scope* scope = header->charged;
      scope->_used -= header->size < scope->_used ? header->size : scope->_used;
    }
    std::free(header);
  }
};

namespace {
const bool g_installed = [] {
  pugi::set_memory_management_functions(&ScopeAccess::Allocate, &ScopeAccess::Deallocate);
  return true;
}();
}  // namespace

size_t EntryBytes() { return QORBytesFromEnvironmentMiB("QOR_XML_ENTRY_BUDGET_MB", kDefaultEntryMiB); }
size_t ArchiveBytes() { return QORBytesFromEnvironmentMiB("QOR_XML_ARCHIVE_BUDGET_MB", kDefaultArchiveMiB); }

Scope::Scope(size_t limit) : _outer(g_current), _limit(limit) {
  (void)g_installed;
  g_current = this;
}

Scope::~Scope() { g_current = _outer; }

bool Scope::Charge(size_t bytes) {
  if (bytes > _limit || _used > _limit - bytes) {
    _exceeded = true;
    return false;
  }
  Add(bytes);
  return true;
}

void Scope::Add(size_t bytes) {
  _used += bytes;
  if (_used > _peak) _peak = _used;
}

}  // namespace QORXmlTreeBudget
