// Adapter routines. An adapter is an object of its own class that presents
// one interface and forwards every call to the implementation it is bound
// to. The adapter's reference counting, interface queries, dispatch and
// destruction are done by these routines on the adapter's QORTieData.
//
// Delegation chains: a host or test may register, per adapter class, a chain
// of delegates that choose which implementation a call reaches
// (Tie_PushDelegate). Tie_Construct returns the adapter class's chain head,
// null while no delegate is registered; the adapter runs a call through a
// Tie_StackCtx only when the head is set.
#pragma once

#include "QORBaseUnknown.h"
#include "QORPlatformExport.h"

class QORMetaClass;
struct QORTieChain;

// Creates the implementation when the adapter is constructed without one.
typedef QORBaseUnknown* (*QORTieCreateRoutine)();
// A delegate: given the bound implementation, the one to call instead (or
// the same).
typedef QORBaseUnknown* (*QORTieDelegate)(QORBaseUnknown* implementation, void* data);

struct QORTieData {
  QORBaseUnknown* implementation = nullptr;  // one reference held by the adapter
  QORBaseUnknown* adapter = nullptr;
  QORMetaClass* adapterMeta = nullptr;
  unsigned long refCount = 0;
};

// Binds adapter to implementation (taking a reference on it), or to a new
// implementation made by create when implementation is null. The adapter
// starts with one reference. Returns the chain head of the adapter class.
QOR_PLATFORM_API QORTieChain* Tie_Construct(QORTieData& tie, QORBaseUnknown* adapter, QORMetaClass* adapterMeta,
                                            QORBaseUnknown* implementation, QORBaseUnknown* second,
                                            QORTieCreateRoutine create);
// The adapter's own interface and IID_QORBaseUnknown answer the adapter;
// anything else is asked of the implementation.
QOR_PLATFORM_API HRESULT Tie_Query(QORTieData& tie, const IID& iid, void** object);
QOR_PLATFORM_API unsigned long Tie_AddRef(QORTieData& tie);
// Returns the new count; at 0 the adapter is to go: the caller deletes it.
QOR_PLATFORM_API unsigned long Tie_Release(QORTieData& tie);
// Gives back the adapter's reference on its implementation.
QOR_PLATFORM_API void Tie_Destruct(QORTieData& tie);
QOR_PLATFORM_API HRESULT Tie_GetTypeInfoCount(QORTieData& tie, unsigned int* count);
QOR_PLATFORM_API HRESULT Tie_GetTypeInfo(QORTieData& tie, unsigned int index, void** typeInfo);
QOR_PLATFORM_API HRESULT Tie_GetIDsOfNames(QORTieData& tie, const char** names, unsigned int count, int* ids);
QOR_PLATFORM_API HRESULT Tie_Invoke(QORTieData& tie, int id, void* arguments, void* result);

// Registers a delegate for the adapter class, and removes it again.
QOR_PLATFORM_API void Tie_PushDelegate(QORMetaClass* adapterMeta, QORTieDelegate delegate, void* data);
QOR_PLATFORM_API void Tie_PopDelegate(QORMetaClass* adapterMeta);
// The adapter class's chain head (null without delegates).
QOR_PLATFORM_API QORTieChain* Tie_ChainHead(QORMetaClass* adapterMeta);

// The context of one forwarded call: Run picks the implementation through
// the chain; the destructor undoes the context.
class QOR_PLATFORM_API Tie_StackCtx {
public:
  Tie_StackCtx();
  ~Tie_StackCtx();
  Tie_StackCtx(const Tie_StackCtx&) = delete;
  Tie_StackCtx& operator=(const Tie_StackCtx&) = delete;

  QORBaseUnknown* Run(QORTieChain* head, QORBaseUnknown* implementation);
  // How many contexts are open (nested forwarded calls).
  static int Depth();
};
