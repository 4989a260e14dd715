// The whole path a host takes with a plug-in: load it, find its component by
// interface and framework, create it through its factory, call it through
// its adapter, and release everything to zero.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QORFillDictionary.h"
#include "QORICreateInstance.h"
#include "QORITestCounter.h"
#include "QORPluginLoader.h"
#include "QORTestSupport.h"
#include "QORTie.h"

using namespace qortest;

namespace {

// The plug-in's own count of its live objects.
int Alive(const char* what) {
  // Returns -1 when the library is not loaded or the symbol is not found, so a comparison with 0
  // fails in those cases too and cannot pass for an absence of live objects.
  void* handle = QORPluginLoader::GetHandle(QOR_TEST_PLUGIN_PATH);
  if (!handle) return -1;
  auto function = reinterpret_cast<QORTestCounterAliveFunction>(dlsym(handle, what));
  return function ? function() : -1;
}

// Brackets the tests with the plug-in's two live counts: zero before the body runs and zero after
// it. An object or adapter that a test forgets to release therefore fails that test in TearDown,
// and a test body need not check the counts at its own end.
class QORPluginTest : public ::testing::Test {
protected:
  // Runs before each test although nothing here unloads the library, so LoadByPath must also
  // answer S_OK for a library that is already loaded. The ASSERT macros keep the test body from
  // running when the load or a starting count is wrong.
  void SetUp() override {
    std::string error;
    ASSERT_EQ(QORPluginLoader::LoadByPath(QOR_TEST_PLUGIN_PATH, &error), S_OK) << error;
    ASSERT_EQ(Alive(QOR_TEST_COUNTER_ALIVE_IMPLEMENTATIONS), 0);
    ASSERT_EQ(Alive(QOR_TEST_COUNTER_ALIVE_ADAPTERS), 0);
  }
  void TearDown() override {
    EXPECT_EQ(Alive(QOR_TEST_COUNTER_ALIVE_IMPLEMENTATIONS), 0);
    EXPECT_EQ(Alive(QOR_TEST_COUNTER_ALIVE_ADAPTERS), 0);
  }

  // The returned pointer carries a reference that the caller has to Release. The cast from void*
  // adjusts nothing, so it relies on QueryInterface having stored a pointer to the very interface
  // asked for. A refused query gives null.
  static QORITestCounter* Counter(QORBaseUnknown* object) {
    void* raw = nullptr;
    if (object->QueryInterface(IID_QORITestCounter, &raw) != S_OK) return nullptr;
    return static_cast<QORITestCounter*>(raw);
  }
};

}  // namespace

TEST_F(QORPluginTest, LoadedByPathGivesTheLoadersHandle) {
  void* handle = QORPluginLoader::GetHandle(QOR_TEST_PLUGIN_PATH);
  ASSERT_NE(handle, nullptr);
  // RTLD_NOLOAD loads nothing: it yields a handle only if the library is already in the process. A
  // success still adds one to the loader's count for the library, which the dlclose below takes
  // back.
  void* again = dlopen(QOR_TEST_PLUGIN_PATH, RTLD_NOW | RTLD_NOLOAD);
  EXPECT_EQ(again, handle);
  dlclose(again);
  EXPECT_EQ(QORPluginLoader::GetHandle("libNeverLoaded.so"), nullptr);
  EXPECT_EQ(QORPluginLoader::GetHandle(nullptr), nullptr);
}

TEST_F(QORPluginTest, LoadedByNameThroughTheSearchPath) {
  {
    // The empty directory comes first, so the load succeeds only if a failed try there leads on to
    // the next entry. The inner scope ends this setting before the variable is unset below.
    TempDir empty;
    std::string path = empty.path() + ":" + QOR_TEST_PLUGIN_DIR;
    ScopedEnv env("QOR_PLUGIN_PATH", path.c_str());
    std::string error;
    ASSERT_EQ(QORPluginLoader::LoadByName(QOR_TEST_PLUGIN_NAME, &error), S_OK) << error;
    // Both spellings must lead to one handle, whether the library was first loaded by name or, as
    // in SetUp, by path.
    EXPECT_EQ(QORPluginLoader::GetHandle(QOR_TEST_PLUGIN_NAME), QORPluginLoader::GetHandle(QOR_TEST_PLUGIN_PATH));
  }
  // Without the variable the executable's ../lib is searched, where the
  // build puts libraries beside the bin folder of the tests.
  ScopedEnv unset("QOR_PLUGIN_PATH", nullptr);
  std::string error;
  EXPECT_EQ(QORPluginLoader::LoadByName(QOR_TEST_PLUGIN_NAME, &error), S_OK) << error;
}

TEST_F(QORPluginTest, FailuresCarryTheLoadersMessage) {
  TempDir dir;
  const std::string missing = dir.path() + "/libQORMissing.so";
  const std::string garbage = dir.path() + "/libQORGarbage.so";
  WriteFile(garbage, "this is not a shared library");
  // One path does not exist and the other is a file that is no library. Each is first given to
  // dlopen directly, to learn the message that LoadByPath has to pass on.
  for (const std::string& path : {missing, garbage}) {
    ASSERT_EQ(dlopen(path.c_str(), RTLD_NOW), nullptr);
    // Copied into a string at once, because the text dlerror returns may be overwritten by the
    // next call to the loader, and LoadByPath makes such calls.
    const std::string loaderMessage = dlerror();
    std::string error;
    EXPECT_EQ(QORPluginLoader::LoadByPath(path.c_str(), &error), E_FAIL);
    EXPECT_NE(error.find(loaderMessage), std::string::npos) << error;
    EXPECT_EQ(QORPluginLoader::GetHandle(path.c_str()), nullptr);
  }
  std::string error;
  // An empty or null path is a wrong argument, not a failed load, and gets a different code. The
  // null call also shows that the error text may be left out.
  EXPECT_EQ(QORPluginLoader::LoadByPath("", &error), E_INVALIDARG);
  EXPECT_EQ(QORPluginLoader::LoadByPath(nullptr), E_INVALIDARG);

  // By name: every place tried is named, with the loader's word on it.
  const std::string search = dir.path() + "::" + dir.path() + "/sub";
  ScopedEnv env("QOR_PLUGIN_PATH", search.c_str());
  error.clear();
  EXPECT_EQ(QORPluginLoader::LoadByName("QORMissing", &error), E_FAIL);
  EXPECT_NE(error.find(missing + ": "), std::string::npos) << error;
  EXPECT_NE(error.find(dir.path() + "/sub/libQORMissing.so: "), std::string::npos) << error;
  EXPECT_NE(error.find("/../lib/libQORMissing.so: "), std::string::npos) << error;
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
  // The file is found in the first directory but cannot be loaded, which still ends in E_FAIL. The
  // text left from the search for QORMissing does not contain this path, so a match comes from
  // this call.
  EXPECT_EQ(QORPluginLoader::LoadByName("QORGarbage", &error), E_FAIL);
  EXPECT_NE(error.find(garbage + ": "), std::string::npos) << error;

  // A name is a name: paths go through LoadByPath.
  for (const char* name : {"../QORObjectModelTestPlugin", "/tmp/QORMissing", ""}) {
    EXPECT_EQ(QORPluginLoader::LoadByName(name, &error), E_INVALIDARG) << name;
  }
  EXPECT_EQ(QORPluginLoader::LoadByName(nullptr), E_INVALIDARG);
}

TEST_F(QORPluginTest, FoundByInterfaceAndFramework) {
  // Whole vectors are compared, so the component must be listed exactly once for each interface.
  // The factory is registered under the component's name too, which is why both queries give the
  // same answer; the last query shows that the framework has to match as well.
  const std::vector<std::string> expected{QORTestCounterComponent};
  EXPECT_EQ(QORDictionary::FindImplementations(IID_QORITestCounter, QORTestCounterFramework), expected);
  EXPECT_EQ(QORDictionary::FindImplementations(IID_QORICreateInstance, QORTestCounterFramework), expected);
  EXPECT_TRUE(QORDictionary::FindImplementations(IID_QORITestCounter, "RenderingMaterial").empty());
}

TEST_F(QORPluginTest, CreatedThroughItsFactoryAndCalledThroughItsAdapter) {
  QORBaseUnknown* object = nullptr;
  ASSERT_EQ(QORDictionary::CreateComponent(QORTestCounterComponent, object), S_OK);
  ASSERT_NE(object, nullptr);
  EXPECT_STREQ(object->IsA(), "QORTestCounter");
  EXPECT_TRUE(object->IsAKindOf("QORBaseUnknown"));
  // The creator hands over one reference, and the last Release of this test gives it back.
  EXPECT_EQ(object->GetRefCount(), 1u);
  EXPECT_EQ(Alive(QOR_TEST_COUNTER_ALIVE_IMPLEMENTATIONS), 1);  // the factory has gone again
  // No adapter is made for the component until an interface is asked for, and the one used for the
  // factory has been released.
  EXPECT_EQ(Alive(QOR_TEST_COUNTER_ALIVE_ADAPTERS), 0);

  QORITestCounter* counter = Counter(object);
  ASSERT_NE(counter, nullptr);
  // The adapter holds a reference on the object it is bound to, so the count goes from 1 to 2
  // while the adapter keeps a count of its own.
  EXPECT_EQ(object->GetRefCount(), 2u);
  EXPECT_EQ(counter->SetValue(41), S_OK);
  int value = 0;
  EXPECT_EQ(counter->GetValue(&value), S_OK);
  EXPECT_EQ(value, 41);
  EXPECT_EQ(counter->GetValue(nullptr), E_INVALIDARG);  // the implementation's answer comes back
  EXPECT_TRUE(counter->IsAKindOf("QORITestCounter"));

  // The adapter answers its own interface and the root with itself.
  void* raw = nullptr;
  ASSERT_EQ(counter->QueryInterface(IID_QORBaseUnknown, &raw), S_OK);
  EXPECT_EQ(raw, counter);
  // The query for the root added a reference to this same adapter, taking its count from 1 to 2;
  // this gives it back, and counter stays usable.
  EXPECT_EQ(counter->Release(), 1u);
  // A second adapter on the same object sees the same value.
  QORITestCounter* other = Counter(object);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, counter);
  EXPECT_EQ(other->GetValue(&value), S_OK);
  EXPECT_EQ(value, 41);
  EXPECT_EQ(Alive(QOR_TEST_COUNTER_ALIVE_ADAPTERS), 2);

  // Each adapter has its own count and ends at 0 independently. Both then return their hold on the
  // object, which leaves the creator's single reference.
  EXPECT_EQ(other->Release(), 0u);
  EXPECT_EQ(counter->Release(), 0u);
  EXPECT_EQ(object->GetRefCount(), 1u);
  EXPECT_EQ(object->Release(), 0u);
}

TEST_F(QORPluginTest, FactoryExtensionReachedFromTheDictionaryAndFromTheComponent) {
  QORICreateInstance* factory = nullptr;
  ASSERT_EQ(QORDictionary::GetFactory(QORTestCounterComponent, factory), S_OK);
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->CreateInstance(nullptr), E_FAIL);
  QORBaseUnknown* first = nullptr;
  ASSERT_EQ(factory->CreateInstance(&first), S_OK);
  // The factory goes before the object it made is used, so that object must not depend on it.
  EXPECT_EQ(factory->Release(), 0u);

  // The component asked for the factory interface gets its extension.
  void* raw = nullptr;
  ASSERT_EQ(first->QueryInterface(IID_QORICreateInstance, &raw), S_OK);
  auto* extension = static_cast<QORICreateInstance*>(raw);
  QORBaseUnknown* second = nullptr;
  ASSERT_EQ(extension->CreateInstance(&second), S_OK);
  EXPECT_NE(second, first);
  EXPECT_STREQ(second->IsA(), "QORTestCounter");
  extension->Release();
  second->Release();
  first->Release();

  // Starts as a non-null junk value, so the null check below proves that a failed creation writes
  // the out parameter. The junk pointer is never dereferenced.
  QORBaseUnknown* none = reinterpret_cast<QORBaseUnknown*>(0x1);
  EXPECT_EQ(QORDictionary::CreateComponent("NoSuchComponent", none), E_FAIL);
  EXPECT_EQ(none, nullptr);
}

namespace {

// Passed to the delegate as untyped data. It holds no reference on target, so the test must keep
// that object alive while the delegate is pushed. A depth of -1 means the delegate has not run
// yet.
struct Redirect {
  QORBaseUnknown* target;
  int calls = 0;
  int depth = -1;
};

QORBaseUnknown* RedirectDelegate(QORBaseUnknown*, void* data) {
  auto* redirect = static_cast<Redirect*>(data);
  ++redirect->calls;
  // Read while the forwarding adapter's Tie_StackCtx is alive, so a call that is not nested sees 1
  // here and 0 after it returns.
  redirect->depth = Tie_StackCtx::Depth();
  return redirect->target;
}

}  // namespace

TEST_F(QORPluginTest, DelegateChainRedirectsCalls) {
  QORBaseUnknown* first = nullptr;
  QORBaseUnknown* second = nullptr;
  ASSERT_EQ(QORDictionary::CreateComponent(QORTestCounterComponent, first), S_OK);
  ASSERT_EQ(QORDictionary::CreateComponent(QORTestCounterComponent, second), S_OK);
  QORITestCounter* firstCounter = Counter(first);
  QORITestCounter* secondCounter = Counter(second);
  ASSERT_TRUE(firstCounter && secondCounter);
  // Different values let the number read back tell which object answered.
  firstCounter->SetValue(1);
  secondCounter->SetValue(2);

  QORMetaClass* adapterMeta = firstCounter->GetMetaObject();
  ASSERT_EQ(adapterMeta->GetClassKind(), QORClassKindAdapter);
  Redirect redirect{second};
  // The chain keeps the address of a local, so the delegate has to be popped before redirect goes
  // out of scope.
  Tie_PushDelegate(adapterMeta, RedirectDelegate, &redirect);
  // The adapter class takes up the chain head when an adapter is made.
  QORITestCounter* redirected = Counter(first);
  ASSERT_NE(redirected, nullptr);
  int value = 0;
  // The adapter is bound to first, which holds 1, but the delegate returns second, so 2 is read.
  EXPECT_EQ(redirected->GetValue(&value), S_OK);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(redirect.calls, 1);
  EXPECT_EQ(redirect.depth, 1);
  EXPECT_EQ(Tie_StackCtx::Depth(), 0);

  // The adapter is not made anew: the one that was redirected has to fall back to its bound object
  // once the chain has no delegate. The value is 1 again and the delegate's call count stays at 1.
  Tie_PopDelegate(adapterMeta);
  EXPECT_EQ(redirected->GetValue(&value), S_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(redirect.calls, 1);

  redirected->Release();
  firstCounter->Release();
  secondCounter->Release();
  first->Release();
  second->Release();
}
