// The archive being imported: a process-wide chain of scopes, innermost
// first. Only the platform's main thread uses it, so nothing is locked.
#include "QORZephArchive.h"
#include "detail/QORZephImportScopeState.h"

namespace {

QORZephImportScope* g_innermost = nullptr;
unsigned long long g_constructions = 0;

}  // namespace

QORZephImportScope* QORCurrentImportScope(unsigned long long& constructions) {
  constructions = g_constructions;
  return g_innermost;
}

QORZephImportScope::QORZephImportScope(QORIZephImportManager* manager) : _manager(manager), _outer(g_innermost) {
  ++g_constructions;
  if (_manager) _manager->AddRef();
  g_innermost = this;
}

QORZephImportScope::~QORZephImportScope() {
  // Scopes normally end innermost first; one that ends out of turn is
  // unlinked where it sits, so the chain never points at a dead scope.
  if (g_innermost == this) {
    g_innermost = _outer;
  } else {
    for (QORZephImportScope* scope = g_innermost; scope; scope = scope->_outer) {
      if (scope->_outer == this) {
        scope->_outer = _outer;
        break;
      }
    }
  }
  if (_manager) _manager->Release();
}

HRESULT QORZephImportManagerFactory::GetZephImportManager(QORIZephImportManager*& manager) {
  manager = g_innermost ? g_innermost->_manager : nullptr;
  if (!manager) return E_FAIL;
  manager->AddRef();
  return S_OK;
}
