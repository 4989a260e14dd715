// The part that every adapter of this library shares: an object presenting
// Interface whose reference counting, interface queries, dispatch and type
// queries are the platform's Tie_ routines on its binding. Concrete adapters
// add the interface's operations, forwarding them to Implementation.
#pragma once

#include "QORMetaClass.h"
#include "QORTie.h"

template <class Interface, class Implementation>
class QORTieAdapter : public Interface {
public:
  // Binds the adapter to implementation, or to a new one made by create when
  // implementation is null; IsBound tells whether that gave one.
  QORTieAdapter(QORMetaClass* adapterMeta, QORBaseUnknown* implementation, QORBaseUnknown* second,
                QORTieCreateRoutine create) {
    // The head belongs to the adapter class: every construction refreshes
    // it, so adapters made earlier take up a delegation chain set since.
    _chainHead = Tie_Construct(_tie, this, adapterMeta, implementation, second, create);
  }
  ~QORTieAdapter() override { Tie_Destruct(_tie); }

  QORTieAdapter(const QORTieAdapter&) = delete;
  QORTieAdapter& operator=(const QORTieAdapter&) = delete;

  bool IsBound() const { return _tie.implementation != nullptr; }

  HRESULT QueryInterface(const IID& iid, void** object) override { return Tie_Query(_tie, iid, object); }
  unsigned long AddRef() override { return Tie_AddRef(_tie); }
  unsigned long Release() override {
    const unsigned long count = Tie_Release(_tie);
    if (count == 0) delete this;
    return count;
  }
  HRESULT GetTypeInfoCount(unsigned int* count) override { return Tie_GetTypeInfoCount(_tie, count); }
  HRESULT GetTypeInfo(unsigned int index, void** typeInfo) override {
    return Tie_GetTypeInfo(_tie, index, typeInfo);
  }
  HRESULT GetIDsOfNames(const char** names, unsigned int count, int* ids) override {
    return Tie_GetIDsOfNames(_tie, names, count, ids);
  }
  HRESULT Invoke(int id, void* arguments, void* result) override { return Tie_Invoke(_tie, id, arguments, result); }

  QORMetaClass* GetMetaObject() const override { return _tie.adapterMeta; }
  const char* IsA() const override { return _tie.adapterMeta->GetClassName(); }
  int IsAKindOf(const char* className) const override { return _tie.adapterMeta->IsAKindOf(className); }

protected:
  // Runs call on the implementation that a call should reach: the bound one,
  // or, while a delegation chain is set for the adapter class, the one the
  // chain picks inside its own call context.
  template <class Call>
  HRESULT Forward(Call call) {
    if (_chainHead) {
      Tie_StackCtx context;
      return call(static_cast<Implementation*>(context.Run(_chainHead, _tie.implementation)));
    }
    return call(static_cast<Implementation*>(_tie.implementation));
  }

private:
  QORTieData _tie;
  // One per adapter class (each instantiation of this template is one).
  static inline QORTieChain* _chainHead = nullptr;
};
