// A minimal plug-in in the shape of a real one: a component implementing
// QORITestCounter, its factory extension implementing QORICreateInstance,
// one adapter class per (interface, class) pair, and their registrations in
// the component dictionary, made by static objects when the library loads.

#include <new>

#include "QORFillDictionary.h"
#include "QORICreateInstance.h"
#include "QORITestCounter.h"
#include "QORMetaClass.h"
#include "QORTie.h"

// C linkage keeps the symbol names unmangled, so dlsym can find them by their plain text. Default
// visibility exports them even when the library is built with hidden symbols.
#define QOR_TEST_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// Shared by the component and its factory. A count of 1 after a creation therefore shows that the
// factory used for it has already been destroyed.
int g_aliveImplementations = 0;
int g_aliveAdapters = 0;
}  // namespace

// ---------------------------------------------------------------------------
// Implementation classes. The interface operations are plain members; the
// platform reaches them through the adapters below.

class QORTestCounter : public QORBaseUnknown {
public:
  QORTestCounter() { ++g_aliveImplementations; }
  ~QORTestCounter() override { --g_aliveImplementations; }

  HRESULT SetValue(int value) {
    _value = value;
    return S_OK;
  }
  HRESULT GetValue(int* value) {
    // The null check lives here and not in the adapter, so the adapter passes the pointer on
    // unchecked and returns this code unaltered.
    if (!value) return E_INVALIDARG;
    *value = _value;
    return S_OK;
  }

  // The virtual methods go through the static MetaObject, so an instance and the registration code
  // below see one and the same class description.
  QORMetaClass* GetMetaObject() const override { return MetaObject(); }
  const char* IsA() const override { return MetaObject()->GetClassName(); }
  int IsAKindOf(const char* className) const override { return MetaObject()->IsAKindOf(className); }
  static QORMetaClass* MetaObject() {
    // Built on the first call and kept from then on. The registration objects ask for it while the
    // library is loading, so it cannot depend on the initialisation order of other static objects.
    static QORMetaClass* meta =
        fct_RetrieveMetaObject("QORTestCounter", QORClassKindComponent, QORBaseUnknown::MetaObject(),
                               QORTestCounterComponent, QORTestCounterFramework, sizeof(QORTestCounter));
    return meta;
  }

private:
  int _value = 0;
};

// A class of its own and not part of QORTestCounter, but described with the same component name.
// That shared name lets the dictionary lead from the component to its factory.
class QORTestCounterFactory : public QORBaseUnknown {
public:
  QORTestCounterFactory() { ++g_aliveImplementations; }
  ~QORTestCounterFactory() override { --g_aliveImplementations; }

  // The object is handed over without an AddRef: the reference it is born with belongs to the
  // caller. On a failed allocation the out parameter is null and the result is E_FAIL, while a
  // null argument is refused before anything is made.
  HRESULT CreateInstance(QORBaseUnknown** object) {
    if (!object) return E_FAIL;
    *object = new (std::nothrow) QORTestCounter;
    return *object ? S_OK : E_FAIL;
  }

  QORMetaClass* GetMetaObject() const override { return MetaObject(); }
  const char* IsA() const override { return MetaObject()->GetClassName(); }
  int IsAKindOf(const char* className) const override { return MetaObject()->IsAKindOf(className); }
  static QORMetaClass* MetaObject() {
    // The kind is extension, not component, while the component and framework names are those of
    // QORTestCounter. A search for QORICreateInstance thus yields the component's name.
    static QORMetaClass* meta =
        fct_RetrieveMetaObject("QORTestCounterFactory", QORClassKindExtension, QORBaseUnknown::MetaObject(),
                               QORTestCounterComponent, QORTestCounterFramework, sizeof(QORTestCounterFactory));
    return meta;
  }
};

// ---------------------------------------------------------------------------
// Adapters. Reference counting, queries, dispatch and destruction are the
// platform's Tie_ routines; each interface operation forwards to the bound
// implementation, or to the one the adapter class's delegation chain picks.

// The QORBaseUnknown part every adapter has, written once.
#define QOR_TEST_TIE_BASE_UNKNOWN()                                                                          \
  HRESULT QueryInterface(const IID& iid, void** object) override { return Tie_Query(_tie, iid, object); }     \
  unsigned long AddRef() override { return Tie_AddRef(_tie); }                                                \
  unsigned long Release() override {                                                                          \
    unsigned long count = Tie_Release(_tie);                                                                  \
    if (count == 0) delete this;                                                                              \
    return count;                                                                                             \
  }                                                                                                           \
  HRESULT GetTypeInfoCount(unsigned int* count) override { return Tie_GetTypeInfoCount(_tie, count); }        \
  HRESULT GetTypeInfo(unsigned int index, void** info) override { return Tie_GetTypeInfo(_tie, index, info); } \
  HRESULT GetIDsOfNames(const char** names, unsigned int count, int* ids) override {                          \
    return Tie_GetIDsOfNames(_tie, names, count, ids);                                                        \
  }                                                                                                           \
  HRESULT Invoke(int id, void* arguments, void* result) override { return Tie_Invoke(_tie, id, arguments, result); } \
  QORMetaClass* GetMetaObject() const override { return MetaObject(); }                                      \
  const char* IsA() const override { return MetaObject()->GetClassName(); }                                   \
  int IsAKindOf(const char* className) const override { return MetaObject()->IsAKindOf(className); }

// Runs call on the implementation the adapter forwards to: through a
// Tie_StackCtx when the adapter class has a chain, else the bound one.
template <class Implementation, class Call>
HRESULT QORTestForward(QORTieChain* chain, QORBaseUnknown* bound, Call call) {
  // With a chain, the delegates decide which object runs the call, and they may return any
  // QORBaseUnknown. The cast is therefore checked, and an object of another class or a null gives
  // E_FAIL.
  if (chain) {
    // Lives until the call on the target has returned, so calls made from within the
    // implementation run one level deeper.
    Tie_StackCtx context;
    Implementation* target = dynamic_cast<Implementation*>(context.Run(chain, bound));
    return target ? call(*target) : E_FAIL;
  }
  // This cast is unchecked: whoever binds an adapter must pass an object of its Implementation
  // class. A null, as in an adapter bound to nothing, ends in E_FAIL.
  Implementation* target = static_cast<Implementation*>(bound);
  return target ? call(*target) : E_FAIL;
}

// Stands between the caller and one QORTestCounter. It has a reference count of its own in _tie,
// apart from the component's, and deletes itself when its Release reaches 0.
class TIEQORITestCounterQORTestCounter : public QORITestCounter {
public:
  // Binds through Tie_Construct and stores the chain it returns in the static _chain. That
  // assignment also affects the adapters of this class made earlier, as they read the same pointer
  // at each call.
  TIEQORITestCounterQORTestCounter(QORBaseUnknown* implementation, QORBaseUnknown* second) {
    ++g_aliveAdapters;
    // The component is always created through its factory; unbound, this
    // adapter makes nothing.
    _chain = Tie_Construct(_tie, this, MetaObject(), implementation, second, []() -> QORBaseUnknown* { return nullptr; });
  }
  // The binding is undone in the destructor's body, while _tie is still alive. The count drops
  // after that, so an adapter is counted until its binding has gone.
  ~TIEQORITestCounterQORTestCounter() override {
    Tie_Destruct(_tie);
    --g_aliveAdapters;
  }

  QOR_TEST_TIE_BASE_UNKNOWN()

  HRESULT SetValue(int value) override {
    // The lambda may capture by reference because QORTestForward runs it before returning. Chain
    // and bound object are read anew for each call, so a delegate pushed or popped between two
    // calls can take effect.
    return QORTestForward<QORTestCounter>(_chain, _tie.implementation,
                                          [&](QORTestCounter& target) { return target.SetValue(value); });
  }
  HRESULT GetValue(int* value) override {
    return QORTestForward<QORTestCounter>(_chain, _tie.implementation,
                                          [&](QORTestCounter& target) { return target.GetValue(value); });
  }

  static QORMetaClass* MetaObject() {
    // The object is never deleted, so pointers to it stay good for as long as the library is
    // loaded. It names the interface and points to the interface's own meta object, which is how
    // IsAKindOf can answer for QORITestCounter. Delegates are pushed on this object and so concern
    // this adapter class, not the component.
    static QORMetaClass* meta = new QORMetaClass(IID_QORITestCounter, "QORITestCounter", QORITestCounter::MetaObject(),
                                                 QORTestCounter::MetaObject(), QORClassKindAdapter);
    return meta;
  }

private:
  QORTieData _tie;
  // One pointer for the whole class, whereas _tie belongs to a single adapter.
  static QORTieChain* _chain;
};
// A constant initial value is in place before the library's dynamic initialisation starts, so the
// registrations below cannot find it unset.
QORTieChain* TIEQORITestCounterQORTestCounter::_chain = nullptr;

// Same shape as the counter's adapter, with one difference: it can work without being given an
// implementation, because it supplies a function that makes one.
class TIEQORICreateInstanceQORTestCounterFactory : public QORICreateInstance {
public:
  TIEQORICreateInstanceQORTestCounterFactory(QORBaseUnknown* implementation, QORBaseUnknown* second) {
    ++g_aliveAdapters;
    // Unbound, the factory adapter makes its own factory: that is how the
    // platform creates the extension on demand.
    _chain = Tie_Construct(_tie, this, MetaObject(), implementation, second,
                           []() -> QORBaseUnknown* { return new (std::nothrow) QORTestCounterFactory; });
  }
  // Same order as in the other adapter. A factory made on demand is counted with the
  // implementations, so the test notices if it outlives its adapter.
  ~TIEQORICreateInstanceQORTestCounterFactory() override {
    Tie_Destruct(_tie);
    --g_aliveAdapters;
  }

  QOR_TEST_TIE_BASE_UNKNOWN()

  HRESULT CreateInstance(QORBaseUnknown** object) override {
    // The out pointer goes through untouched, so the factory's own null check decides the result.
    return QORTestForward<QORTestCounterFactory>(
        _chain, _tie.implementation, [&](QORTestCounterFactory& target) { return target.CreateInstance(object); });
  }

  static QORMetaClass* MetaObject() {
    static QORMetaClass* meta =
        new QORMetaClass(IID_QORICreateInstance, "QORICreateInstance", QORICreateInstance::MetaObject(),
                         QORTestCounterFactory::MetaObject(), QORClassKindAdapter);
    return meta;
  }

private:
  QORTieData _tie;
  static QORTieChain* _chain;
};
QORTieChain* TIEQORICreateInstanceQORTestCounterFactory::_chain = nullptr;

// ---------------------------------------------------------------------------
// Exported entry points.

QOR_TEST_PLUGIN_EXPORT QORBaseUnknown* CreateTIEQORITestCounterQORTestCounter(QORBaseUnknown* implementation,
                                                                              QORBaseUnknown* second) {
  // Returns null when there is no memory. Otherwise the caller owns the adapter's first reference
  // and ends it with Release, not delete.
  return new (std::nothrow) TIEQORITestCounterQORTestCounter(implementation, second);
}

// A null implementation is a valid argument here, since the adapter then makes its own factory.
QOR_TEST_PLUGIN_EXPORT QORBaseUnknown* CreateTIEQORICreateInstanceQORTestCounterFactory(QORBaseUnknown* implementation,
                                                                                      QORBaseUnknown* second) {
  return new (std::nothrow) TIEQORICreateInstanceQORTestCounterFactory(implementation, second);
}

// The test looks these two functions up by name and calls them through a pointer type, so name, C
// linkage and signature have to stay in step with it.
QOR_TEST_PLUGIN_EXPORT int QORTestCounterAliveImplementations() { return g_aliveImplementations; }
QOR_TEST_PLUGIN_EXPORT int QORTestCounterAliveAdapters() { return g_aliveAdapters; }

// ---------------------------------------------------------------------------
// Registration, run by the library's static initialisation.

namespace {
// The constructor runs during dlopen, so the entry is in place when the load returns. It ties the
// class, the interface and the function that makes the adapter; a wrong pairing would hand the
// adapter an object that its unchecked cast does not fit.
QORFillDictionary counterEntry(QORTestCounter::MetaObject(), QORITestCounter::MetaObject(),
                               CreateTIEQORITestCounterQORTestCounter, nullptr, 1);
// Without this entry the dictionary would have no way to the factory, and so none to create the
// component.
QORFillDictionary factoryEntry(QORTestCounterFactory::MetaObject(), QORICreateInstance::MetaObject(),
                               CreateTIEQORICreateInstanceQORTestCounterFactory, nullptr, 1);
}  // namespace
