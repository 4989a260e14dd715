// The object model inside one process: reference counting, meta objects,
// the component dictionary and the adapter routines, with classes of the
// test itself registered and unregistered on the spot.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QORBaseUnknown.h"
#include "QORFillDictionary.h"
#include "QORICreateInstance.h"
#include "QORMetaClass.h"
#include "QORTie.h"

namespace {

// The probe interface's identifier, under which the dictionary tests register adapters. The next
// one differs in its second field and last byte, and no dictionary entry made here uses it, so
// looking it up there must find nothing.
constexpr IID IID_QORITestProbe = {0x11C0FFEE, 0x0001, 0x4A00, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr IID IID_QORITestUnknown = {0x11C0FFEE, 0x0002, 0x4A00, {1, 2, 3, 4, 5, 6, 7, 9}};

// Counts destructor runs of Counted for the whole process, so a test that reads it sets it to 0
// first.
int g_destroyed = 0;

class Counted : public QORBaseUnknown {
public:
  ~Counted() override { ++g_destroyed; }
};

// A local component, its derived class and an interface presented on it.
class QORITestProbe : public QORBaseUnknown {
public:
  virtual int Probe() = 0;
  // Nothing is cached here: retrieval hands out one object per identifier, so repeated calls give
  // the same pointer.
  static QORMetaClass* MetaObject() { return fct_RetrieveInterfaceMetaObject(IID_QORITestProbe, "QORITestProbe"); }
};

class ProbeThing : public QORBaseUnknown {
public:
  // The adapter's Probe() reads this field. A test sets it to 42, so that an answer of 42 shows
  // the adapter is tied to that very object and not to a fresh one holding 7.
  int answer = 7;
  QORMetaClass* GetMetaObject() const override { return MetaObject(); }
  // The component name given here is what FindImplementations returns, and the framework name is
  // what it filters by. The base's meta object links the class into the chain that IsAKindOf
  // follows.
  static QORMetaClass* MetaObject() {
    return fct_RetrieveMetaObject("QORTestProbeThing", QORClassKindComponent, QORBaseUnknown::MetaObject(),
                                  "QORTestProbeThing", "QORTestLocalFramework", sizeof(ProbeThing));
  }
};

class DerivedProbeThing : public ProbeThing {
public:
  QORMetaClass* GetMetaObject() const override { return MetaObject(); }
  // Its base is ProbeThing's meta object, not QORBaseUnknown's. That link makes this class a kind
  // of QORTestProbeThing, and an adapter registered for ProbeThing then serves it too.
  static QORMetaClass* MetaObject() {
    return fct_RetrieveMetaObject("QORTestDerivedProbeThing", QORClassKindComponent, ProbeThing::MetaObject(),
                                  "QORTestDerivedProbeThing", "QORTestLocalFramework", sizeof(DerivedProbeThing));
  }
};

// Presents QORITestProbe on a ProbeThing. Queries and reference counts go to the tie data, not to
// the count inherited from QORBaseUnknown, so AddRef and Release must both stay overridden or the
// two counts would drift apart.
class ProbeAdapter : public QORITestProbe {
public:
  explicit ProbeAdapter(QORBaseUnknown* implementation) {
    // The tie takes its own reference on the implementation, which keeps it alive as long as the
    // adapter; the destructor gives it back.
    Tie_Construct(_tie, this, MetaObject(), implementation, nullptr, nullptr);
  }
  ~ProbeAdapter() override { Tie_Destruct(_tie); }
  HRESULT QueryInterface(const IID& iid, void** object) override { return Tie_Query(_tie, iid, object); }
  unsigned long AddRef() override { return Tie_AddRef(_tie); }
  unsigned long Release() override {
    // The count is kept in a local because _tie goes away with the object, and the return below
    // still needs the value after the delete.
    unsigned long count = Tie_Release(_tie);
    if (count == 0) delete this;
    return count;
  }
  // The cast is unchecked: it holds because the entries here that use this adapter name ProbeThing
  // or its derived class as the implementation.
  int Probe() override { return static_cast<ProbeThing*>(_tie.implementation)->answer; }
  QORMetaClass* GetMetaObject() const override { return MetaObject(); }
  static QORMetaClass* MetaObject() {
    // Constructed directly, since retrieval by IID_QORITestProbe would hand back the interface's
    // own meta object, whose kind is interface and not adapter. The static keeps it to one object
    // for all adapters.
    static QORMetaClass* meta = new QORMetaClass(IID_QORITestProbe, "QORITestProbe", QORITestProbe::MetaObject(),
                                                 ProbeThing::MetaObject(), QORClassKindAdapter);
    return meta;
  }
  QORTieData _tie;
};

QORBaseUnknown* CreateProbeAdapter(QORBaseUnknown* implementation, QORBaseUnknown*) {
  // The new adapter starts with one reference in its tie, which becomes the reference of whoever
  // called QueryInterface.
  return new ProbeAdapter(implementation);
}

}  // namespace

TEST(QORBaseUnknownTest, CountsReferencesAndDeletesAtZero) {
  g_destroyed = 0;
  Counted* object = new Counted;
  EXPECT_EQ(object->GetRefCount(), 1u);
  EXPECT_EQ(object->AddRef(), 2u);
  EXPECT_EQ(object->Release(), 1u);
  EXPECT_EQ(g_destroyed, 0);
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_EQ(g_destroyed, 1);

  // A count belongs to the object and is not copied: the original stands at 2, while the copy
  // starts at 1 and keeps 1 after assignment. These are locals, so they must not be released down
  // to 0, which would delete a stack object.
  Counted original;
  original.AddRef();
  Counted copy(original);
  EXPECT_EQ(copy.GetRefCount(), 1u);
  copy = original;
  EXPECT_EQ(copy.GetRefCount(), 1u);
  EXPECT_EQ(original.GetRefCount(), 2u);
}

TEST(QORBaseUnknownTest, QueryInterfaceAnswersItselfOrNothing) {
  QORBaseUnknown* object = new QORBaseUnknown;
  // A non-null starting value shows that the call really writes its answer; below, the same trick
  // proves that a failed query stores null.
  void* answer = reinterpret_cast<void*>(0x1);
  ASSERT_EQ(object->QueryInterface(IID_QORBaseUnknown, &answer), S_OK);
  EXPECT_EQ(answer, object);
  EXPECT_EQ(object->GetRefCount(), 2u);
  object->Release();

  answer = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(object->QueryInterface(IID_QORITestUnknown, &answer), E_NOINTERFACE);
  EXPECT_EQ(answer, nullptr);
  // With nowhere to put the answer the query fails before taking a reference, as the count of 1 on
  // the next line confirms.
  EXPECT_EQ(object->QueryInterface(IID_QORBaseUnknown, nullptr), E_INVALIDARG);
  EXPECT_EQ(object->GetRefCount(), 1u);

  unsigned int count = 5;
  EXPECT_EQ(object->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(object->Invoke(1, nullptr, nullptr), E_FAIL);
  EXPECT_EQ(object->Release(), 0u);
}

TEST(QORMetaClassTest, TypeQueriesWalkTheBases) {
  DerivedProbeThing thing;
  EXPECT_STREQ(thing.IsA(), "QORTestDerivedProbeThing");
  EXPECT_TRUE(thing.IsAKindOf("QORTestDerivedProbeThing"));
  EXPECT_TRUE(thing.IsAKindOf("QORTestProbeThing"));
  EXPECT_TRUE(thing.IsAKindOf("QORBaseUnknown"));
  EXPECT_FALSE(thing.IsAKindOf("QORCommand"));
  EXPECT_FALSE(thing.IsAKindOf(nullptr));
  QORBaseUnknown plain;
  EXPECT_STREQ(plain.IsA(), "QORBaseUnknown");
}

TEST(QORMetaClassTest, RetrievalHandsOutOneObjectPerNameOrIdentifier) {
  QORMetaClass* first = fct_RetrieveMetaObject("QORTestOnce", 1, nullptr, "QORTestOnceComponent", "F", 32);
  // The same name with a different kind, component, framework and size: the first call's values
  // stand and these are ignored.
  QORMetaClass* again = fct_RetrieveMetaObject("QORTestOnce", 3, nullptr, "Other", "G", 8);
  ASSERT_EQ(first, again);
  EXPECT_EQ(first->GetClassKind(), 1);
  EXPECT_STREQ(first->GetComponentName(), "QORTestOnceComponent");
  EXPECT_STREQ(first->GetFramework(), "F");
  EXPECT_EQ(first->GetSize(), 32);
  EXPECT_EQ(first->GetIID(), nullptr);

  QORMetaClass* interface = fct_RetrieveInterfaceMetaObject(IID_QORITestProbe, "QORITestProbe");
  // For interfaces the identifier is the key, so a different name still gives the same object.
  EXPECT_EQ(interface, fct_RetrieveInterfaceMetaObject(IID_QORITestProbe, "SomethingElse"));
  EXPECT_EQ(interface->GetClassKind(), QORClassKindInterface);
  ASSERT_NE(interface->GetIID(), nullptr);
  EXPECT_EQ(*interface->GetIID(), IID_QORITestProbe);
  EXPECT_TRUE(interface->IsAKindOf("QORBaseUnknown"));

  QORMetaClass* factory = QORICreateInstance::MetaObject();
  ASSERT_NE(factory->GetIID(), nullptr);
  EXPECT_EQ(*factory->GetIID(), IID_QORICreateInstance);
  EXPECT_NE(IID_QORICreateInstance, IID_QORBaseUnknown);
}

TEST(QORDictionaryTest, EntriesLiveAsLongAsTheirRegistration) {
  // Other registrations may already be in the process-wide dictionary, so the counts are compared
  // with this starting value.
  const int before = QORDictionary::EntryCount();
  {
    QORFillDictionary entry(ProbeThing::MetaObject(), QORITestProbe::MetaObject(), CreateProbeAdapter, nullptr, 1);
    // A repeated registration is an entry of its own, but its component is named once: three
    // entries here give two names, in order of registration.
    QORFillDictionary again(ProbeThing::MetaObject(), QORITestProbe::MetaObject(), CreateProbeAdapter, nullptr, 1);
    QORFillDictionary derived(DerivedProbeThing::MetaObject(), QORITestProbe::MetaObject(), CreateProbeAdapter,
                              nullptr, 1);
    EXPECT_EQ(QORDictionary::EntryCount(), before + 3);
    EXPECT_EQ(QORDictionary::FindImplementations(IID_QORITestProbe, "QORTestLocalFramework"),
              (std::vector<std::string>{"QORTestProbeThing", "QORTestDerivedProbeThing"}));
    EXPECT_TRUE(QORDictionary::FindImplementations(IID_QORITestProbe, "OtherFramework").empty());
    EXPECT_TRUE(QORDictionary::FindImplementations(IID_QORITestUnknown, "QORTestLocalFramework").empty());
  }
  EXPECT_EQ(QORDictionary::EntryCount(), before);
  EXPECT_TRUE(QORDictionary::FindImplementations(IID_QORITestProbe, "QORTestLocalFramework").empty());

  // An inactive entry answers nothing.
  QORFillDictionary inactive(ProbeThing::MetaObject(), QORITestProbe::MetaObject(), CreateProbeAdapter, nullptr, 0);
  EXPECT_TRUE(QORDictionary::FindImplementations(IID_QORITestProbe, "QORTestLocalFramework").empty());
  ProbeThing thing;
  void* adapter = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(thing.QueryInterface(IID_QORITestProbe, &adapter), E_NOINTERFACE);
  EXPECT_EQ(adapter, nullptr);
}

TEST(QORDictionaryTest, QueryInterfaceMakesTheRegisteredAdapterAlsoForDerivedClasses) {
  // Registered for the base class alone, while the object queried below is of the derived class.
  QORFillDictionary entry(ProbeThing::MetaObject(), QORITestProbe::MetaObject(), CreateProbeAdapter, nullptr, 1);
  DerivedProbeThing* thing = new DerivedProbeThing;
  thing->answer = 42;
  void* raw = nullptr;
  ASSERT_EQ(thing->QueryInterface(IID_QORITestProbe, &raw), S_OK);
  auto* probe = static_cast<QORITestProbe*>(raw);
  EXPECT_EQ(probe->Probe(), 42);
  EXPECT_EQ(thing->GetRefCount(), 2u);  // the adapter's reference
  EXPECT_STREQ(probe->GetMetaObject()->GetClassName(), "QORITestProbe");
  EXPECT_EQ(probe->GetMetaObject()->GetClassKind(), QORClassKindAdapter);

  // Asking the adapter for its own interface returns the same adapter with one more reference, so
  // it takes two releases to free it: 2, 1, 0. The last one also gives back the reference on
  // thing.
  void* self = nullptr;
  ASSERT_EQ(probe->QueryInterface(IID_QORITestProbe, &self), S_OK);
  EXPECT_EQ(self, raw);
  EXPECT_EQ(probe->Release(), 1u);
  EXPECT_EQ(probe->Release(), 0u);
  EXPECT_EQ(thing->GetRefCount(), 1u);
  thing->Release();

  QORICreateInstance* factory = reinterpret_cast<QORICreateInstance*>(0x1);
  // The entry above offers the probe interface, not a factory, so the lookup fails and clears the
  // output pointer.
  EXPECT_EQ(QORDictionary::GetFactory("QORTestProbeThing", factory), E_FAIL);
  EXPECT_EQ(factory, nullptr);
  QORBaseUnknown* created = reinterpret_cast<QORBaseUnknown*>(0x1);
  EXPECT_LT(QORDictionary::CreateComponent(nullptr, created), 0);
  EXPECT_EQ(created, nullptr);
}

namespace {

// What a delegate records and answers. A null answer means passing on the implementation it was
// given, and a depth of -1 means it has not run.
struct Recorder {
  std::vector<std::string>* order;
  const char* name;
  QORBaseUnknown* answer;
  int depth = -1;
};

QORBaseUnknown* RecordingDelegate(QORBaseUnknown* implementation, void* data) {
  auto* recorder = static_cast<Recorder*>(data);
  recorder->order->push_back(recorder->name);
  recorder->depth = Tie_StackCtx::Depth();
  return recorder->answer ? recorder->answer : implementation;
}

QORBaseUnknown* NullDelegate(QORBaseUnknown*, void*) { return nullptr; }

// Delegation chains hang on a meta object, and this one is shared by the tests below, so whatever
// is pushed on it has to be popped again.
QORMetaClass* ChainMeta() {
  static QORMetaClass* meta = new QORMetaClass(IID_QORITestUnknown, "QORTestChainAdapter", nullptr, nullptr,
                                               QORClassKindAdapter);
  return meta;
}

}  // namespace

TEST(QORTieTest, ConstructQueryReleaseAndDestructBalanceReferences) {
  QORBaseUnknown* implementation = new QORBaseUnknown;
  QORBaseUnknown adapter;
  QORTieData tie;
  EXPECT_EQ(Tie_Construct(tie, &adapter, ChainMeta(), implementation, nullptr, nullptr), nullptr);
  EXPECT_EQ(tie.refCount, 1u);
  EXPECT_EQ(implementation->GetRefCount(), 2u);

  void* answer = nullptr;
  ASSERT_EQ(Tie_Query(tie, IID_QORITestUnknown, &answer), S_OK);  // the adapter's own interface
  EXPECT_EQ(answer, &adapter);
  // Tie_Query takes its reference through the adapter's own AddRef, here that of a plain
  // QORBaseUnknown, so it is returned there. The tie's count stays at 1, which is why Tie_AddRef
  // gives 2 further down.
  adapter.Release();
  ASSERT_EQ(Tie_Query(tie, IID_QORBaseUnknown, &answer), S_OK);
  EXPECT_EQ(answer, &adapter);
  adapter.Release();
  EXPECT_EQ(Tie_Query(tie, IID_QORITestProbe, &answer), E_NOINTERFACE);  // asked of the implementation
  EXPECT_EQ(answer, nullptr);

  EXPECT_EQ(Tie_AddRef(tie), 2u);
  EXPECT_EQ(Tie_Release(tie), 1u);
  EXPECT_EQ(Tie_Release(tie), 0u);
  EXPECT_EQ(Tie_Release(tie), 0u);  // never wraps
  Tie_Destruct(tie);
  Tie_Destruct(tie);  // the reference is given back once
  EXPECT_EQ(implementation->GetRefCount(), 1u);
  implementation->Release();

  // Without an implementation the creation routine makes one, whose first
  // reference is the adapter's.
  static int made = 0;
  QORTieData created;
  // The lambda captures nothing and can still count its calls because made is static.
  Tie_Construct(created, &adapter, ChainMeta(), nullptr, nullptr, []() -> QORBaseUnknown* {
    ++made;
    return new QORBaseUnknown;
  });
  ASSERT_NE(created.implementation, nullptr);
  EXPECT_EQ(made, 1);
  // The count is 1 and not 2, as the tie takes over the reference from new; a given implementation
  // gets an extra one instead.
  EXPECT_EQ(created.implementation->GetRefCount(), 1u);
  Tie_Destruct(created);  // deletes it (the leak checker would tell otherwise)
  EXPECT_EQ(created.implementation, nullptr);
}

TEST(QORTieTest, DelegationChainRunsLastPushedFirst) {
  QORBaseUnknown bound, first, second;
  std::vector<std::string> order;
  Recorder early{&order, "early", &first};
  Recorder late{&order, "late", nullptr};
  Tie_PushDelegate(ChainMeta(), RecordingDelegate, &early);
  Tie_PushDelegate(ChainMeta(), NullDelegate, nullptr);
  Tie_PushDelegate(ChainMeta(), RecordingDelegate, &late);
  // Kept past the pops below, to check what running it does once the chain is empty.
  QORTieChain* head = Tie_ChainHead(ChainMeta());
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(Tie_StackCtx::Depth(), 0);
  {
    Tie_StackCtx context;
    // late runs first and passes bound on, NullDelegate's null does not stop the chain, and early
    // then answers first, which is the result.
    EXPECT_EQ(context.Run(head, &bound), &first);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"late", "early"}));
  EXPECT_EQ(late.depth, 1);
  EXPECT_EQ(Tie_StackCtx::Depth(), 0);

  // Three pops undo the three pushes; the fourth meets an empty chain.
  Tie_PopDelegate(ChainMeta());
  Tie_PopDelegate(ChainMeta());
  Tie_PopDelegate(ChainMeta());
  Tie_PopDelegate(ChainMeta());  // popping an empty chain is harmless
  EXPECT_EQ(Tie_ChainHead(ChainMeta()), nullptr);
  Tie_StackCtx context;
  EXPECT_EQ(context.Run(head, &bound), &bound);  // a held head of an emptied chain chooses nothing
  EXPECT_EQ(context.Run(nullptr, &bound), &bound);
}
