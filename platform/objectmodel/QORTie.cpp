// Adapters: the Tie_ routines and the delegate chains through which an
// interface reaches its implementation.
#include "QORTie.h"

#include <map>
#include <utility>
#include <vector>

#include "QORMetaClass.h"

// The delegates of one adapter class, last pushed last. A chain, once made
// for an adapter class, stays for the process's lifetime: adapter classes
// keep the head in a static, so the pointer must never dangle; an emptied
// chain simply chooses nothing.
struct QORTieChain {
  std::vector<std::pair<QORTieDelegate, void*>> delegates;
};

namespace {

struct ChainRegistry {
  std::map<QORMetaClass*, QORTieChain*> chains;
};

ChainRegistry& Chains() {
  static ChainRegistry* registry = new ChainRegistry;
  return *registry;
}

thread_local int g_openContexts = 0;

}  // namespace

QORTieChain* Tie_Construct(QORTieData& tie, QORBaseUnknown* adapter, QORMetaClass* adapterMeta,
                           QORBaseUnknown* implementation, QORBaseUnknown*, QORTieCreateRoutine create) {
  tie.adapter = adapter;
  tie.adapterMeta = adapterMeta;
  tie.refCount = 1;
  if (implementation) {
    implementation->AddRef();
    tie.implementation = implementation;
  } else {
    // The created object's initial reference becomes the adapter's.
    tie.implementation = create ? create() : nullptr;
  }
  return Tie_ChainHead(adapterMeta);
}

HRESULT Tie_Query(QORTieData& tie, const IID& iid, void** object) {
  if (!object) return E_INVALIDARG;
  *object = nullptr;
  const IID* own = tie.adapterMeta ? tie.adapterMeta->GetIID() : nullptr;
  if (iid == IID_QORBaseUnknown || (own && *own == iid)) {
    if (!tie.adapter) return E_NOINTERFACE;
    tie.adapter->AddRef();
    *object = tie.adapter;
    return S_OK;
  }
  if (!tie.implementation) return E_NOINTERFACE;
  return tie.implementation->QueryInterface(iid, object);
}

unsigned long Tie_AddRef(QORTieData& tie) { return ++tie.refCount; }

unsigned long Tie_Release(QORTieData& tie) {
  // Never wrap: a release past zero must not make the adapter look alive
  // again, nor have it deleted twice.
  if (tie.refCount == 0) return 0;
  return --tie.refCount;
}

void Tie_Destruct(QORTieData& tie) {
  QORBaseUnknown* implementation = tie.implementation;
  tie.implementation = nullptr;
  if (implementation) implementation->Release();
}

HRESULT Tie_GetTypeInfoCount(QORTieData& tie, unsigned int* count) {
  if (tie.implementation) return tie.implementation->GetTypeInfoCount(count);
  if (count) *count = 0;
  return S_OK;
}

HRESULT Tie_GetTypeInfo(QORTieData& tie, unsigned int index, void** typeInfo) {
  if (tie.implementation) return tie.implementation->GetTypeInfo(index, typeInfo);
  if (typeInfo) *typeInfo = nullptr;
  return E_FAIL;
}

HRESULT Tie_GetIDsOfNames(QORTieData& tie, const char** names, unsigned int count, int* ids) {
  if (tie.implementation) return tie.implementation->GetIDsOfNames(names, count, ids);
  return E_FAIL;
}

HRESULT Tie_Invoke(QORTieData& tie, int id, void* arguments, void* result) {
  if (tie.implementation) return tie.implementation->Invoke(id, arguments, result);
  return E_FAIL;
}

void Tie_PushDelegate(QORMetaClass* adapterMeta, QORTieDelegate delegate, void* data) {
  if (!adapterMeta || !delegate) return;
  ChainRegistry& registry = Chains();
  QORTieChain*& chain = registry.chains[adapterMeta];
  if (!chain) chain = new QORTieChain;
  chain->delegates.emplace_back(delegate, data);
}

void Tie_PopDelegate(QORMetaClass* adapterMeta) {
  ChainRegistry& registry = Chains();
  auto found = registry.chains.find(adapterMeta);
  if (found != registry.chains.end() && !found->second->delegates.empty()) found->second->delegates.pop_back();
}

QORTieChain* Tie_ChainHead(QORMetaClass* adapterMeta) {
  ChainRegistry& registry = Chains();
  auto found = registry.chains.find(adapterMeta);
  if (found == registry.chains.end() || found->second->delegates.empty()) return nullptr;
  return found->second;
}

Tie_StackCtx::Tie_StackCtx() { ++g_openContexts; }

Tie_StackCtx::~Tie_StackCtx() { --g_openContexts; }

QORBaseUnknown* Tie_StackCtx::Run(QORTieChain* head, QORBaseUnknown* implementation) {
  if (!head) return implementation;
  // A delegate may push or pop while it runs; the walk goes over a copy.
  const std::vector<std::pair<QORTieDelegate, void*>> delegates = head->delegates;
  QORBaseUnknown* chosen = implementation;
  for (auto it = delegates.rbegin(); it != delegates.rend(); ++it) {
    // A delegate that answers nothing leaves the choice as it was: a call
    // must never be sent to a null object.
    QORBaseUnknown* next = it->first(chosen, it->second);
    if (next) chosen = next;
  }
  return chosen;
}

int Tie_StackCtx::Depth() { return g_openContexts; }
