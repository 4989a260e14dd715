// The component through the dictionary, exactly as a host reaches it: the
// plug-in loaded by path, the component found by interface and framework,
// created through its factory and called through its interface.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "QORApplication.h"
#include "QORFillDictionary.h"
#include "QORGraphicMaterial.h"
#include "QORICreateInstance.h"
#include "QORIXMLMeshMaterialStreaming.h"
#include "QORLightXmlElementItf.h"
#include "QORMetaClass.h"
#include "QORPluginLoader.h"
#include "QORTestSupport.h"
#include "QORTie.h"
#include "QORTrace.h"
#include "QORZephArchive.h"

namespace {

// The static is initialised by the first call, so the plug-in is loaded once per process and later
// calls return the same handle. A failed load is reported here, and the tests check the handle
// before they use it.
void* Plugin() {
  static void* handle = [] {
    std::string error;
    EXPECT_GE(QORPluginLoader::LoadByPath(QOR_PLUGIN_FILE, &error), 0) << error;
    return QORPluginLoader::GetHandle(QOR_PLUGIN_FILE);
  }();
  return handle;
}

// The interface id is read from the plug-in's own exported symbol and not from a copy linked into
// the test. The symbol is dereferenced directly, so the plug-in must be loaded first; SetUp
// asserts that.
const IID& StreamingIID() {
  return *static_cast<const IID*>(dlsym(Plugin(), "IID_QORIXMLMeshMaterialStreaming"));
}

template <class T>
T Symbol(const char* name) {
  // dlsym knows nothing of types, so T has to match the exported function exactly. A name that is
  // not found gives null, which callers check before the call.
  return reinterpret_cast<T>(dlsym(Plugin(), name));
}

// Runs the plug-in's idle flush, as the main application's idle loop would.
void Flush() {
  // This is the mangled name of QORRmaImportServices::OnIdleCB(QORCommand*, int, void*). Renaming
  // the function or changing its parameters changes the symbol, and the lookup then gives null.
  auto flush = Symbol<void (*)(QORCommand*, int, void*)>("_ZN20QORRmaImportServices8OnIdleCBEP10QORCommandiPv");
  ASSERT_NE(flush, nullptr);
  flush(nullptr, 2, nullptr);
}

// The reflectivity is written by std::to_string with six decimals, so 0.5 becomes "0.500000". The
// diffuse colour's green value, 0.5, is what the first component test reads back.
std::string Feature(double reflectivity) {
  return "<Domain><F Alias=\"RenderingFeature\">"
         "<P Name=\"AmbientCoef\" Value=\"0.1\"/><P Name=\"AmbientColor\" Value=\"[0.1,0.2,0.3]\"/>"
         "<P Name=\"DiffuseCoef\" Value=\"0.5\"/><P Name=\"DiffuseColor\" Value=\"[0.4,0.5,0.6]\"/>"
         "<P Name=\"SpecularCoef\" Value=\"0.9\"/><P Name=\"SpecularColor\" Value=\"[1,1,1]\"/>"
         "<P Name=\"SpecularExponent\" Value=\"0.5\"/><P Name=\"Transparency\" Value=\"0\"/>"
         "<P Name=\"Reflectivity\" Value=\"" +
         std::to_string(reflectivity) + "\"/></F></Domain>";
}

// A connection applying reference number to the occurrence "1" (which
// counts once without any occurrence table).
std::string Connection(const std::string& number) {
  // The number ends up after the # of the reference URN and has to equal the id of a
  // QORMatReference in the archive to find a material.
  return "<QORMatConnection>"
         "<PLMRelation><C_Role>QORMaterialToReferenceLink</C_Role><Ids><id>urn:a:QORMaterialRef.zeph#" +
         number +
         "</id></Ids></PLMRelation>"
         "<PLMRelation><C_Role>QORMaterialDressByLink</C_Role><Ids><id>1</id></Ids></PLMRelation>"
         "<V_Matrix_10>2</V_Matrix_10></QORMatConnection>";
}

// An archive with two basic materials (references 1 and 2) and a product
// entry whose elements name them, directly or through connections.
std::vector<QORZephArchive::Entry> Archive() {
  // The tests reach the children of Product by position: One is 0, Two 1, None 2, Again 3, Placed
  // 4 and PlacedTwice 5. A new element therefore belongs at the end, and the count in SetUp has to
  // follow. Reference 9, used by None, is not in the reference table.
  return {qortest::TextEntry("QORMaterialRef.zeph",
                             "<Refs>"
                             "<QORMaterialRef><QORMatReference id=\"1\"/><MaterialDomain associatedFile=\"urn:a:D1.zeph\"/></QORMaterialRef>"
                             "<QORMaterialRef><QORMatReference id=\"2\"/><MaterialDomain associatedFile=\"urn:a:D2.zeph\"/></QORMaterialRef>"
                             "</Refs>"),
          qortest::TextEntry("D1.zeph", Feature(0.0)), qortest::TextEntry("D2.zeph", Feature(0.5)),
          qortest::TextEntry("Product.xml",
                             "<Product>"
                             "<One><MaterialId id=\"urn:a:QORMaterialRef.zeph#1\"/></One>"
                             "<Two><MaterialId id=\"urn:a:QORMaterialRef.zeph#1\"/><MaterialId id=\"urn:a:QORMaterialRef.zeph#2\"/></Two>"
                             "<None><MaterialId id=\"urn:a:QORMaterialRef.zeph#9\"/></None>"
                             "<Again><MaterialId id=\"urn:a:QORMaterialRef.zeph#1\"/></Again>"
                             "<Placed>" + Connection("2") + "</Placed>"
                             "<PlacedTwice>" + Connection("1") + Connection("2") + "</PlacedTwice>"
                             "</Product>")};
}

class ComponentTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NE(Plugin(), nullptr);
    ASSERT_EQ(QORZephArchive::FromEntries(Archive(), _manager), S_OK);
    // The scope makes the manager the current import, which UnStreamMaterial depends on. It has to
    // exist before a test calls the component and is deleted before the manager is released.
    _scope = new QORZephImportScope(_manager);
    QORLightXmlElementItf* root = nullptr;
    ASSERT_GE(_manager->GetEntryRootElement("Product.xml", root), 0);
    QORChildPosition position = root->GetFirstChildPosition();
    while (position) _faces.push_back(root->GetNextChild(position));
    ASSERT_EQ(_faces.size(), 6u);

    std::vector<std::string> components = QORDictionary::FindImplementations(StreamingIID(), "RenderingMaterial");
    ASSERT_EQ(components, std::vector<std::string>{"XMLMeshMaterialUnStream"});
    ASSERT_EQ(QORDictionary::CreateComponent(components[0].c_str(), _component), S_OK);
    ASSERT_NE(_component, nullptr);
    void* streaming = nullptr;
    // The interface comes as an adapter object with a reference count of its own, so the component
    // and the adapter are released separately. The void pointer may be cast straight to the
    // interface type because it is the one asked for by id.
    ASSERT_EQ(_component->QueryInterface(StreamingIID(), &streaming), S_OK);
    _streaming = static_cast<QORIXMLMeshMaterialStreaming*>(streaming);
  }

  // googletest runs this even when an ASSERT stopped SetUp, hence the null checks. The flush comes
  // first and drops the cached materials while the import is still there. The expected counts of 0
  // then show that no test kept a reference to the adapter or the component.
  void TearDown() override {
    Flush();
    if (_streaming) {
      EXPECT_EQ(_streaming->Release(), 0u);
    }
    if (_component) {
      EXPECT_EQ(_component->Release(), 0u);
    }
    delete _scope;
    if (_manager) _manager->Release();
  }

  QORIZephImportManager* _manager = nullptr;
  QORZephImportScope* _scope = nullptr;
  // The elements are borrowed: nothing here releases them, and the manager has to live as long as
  // they are used.
  std::vector<QORLightXmlElementItf*> _faces;
  QORBaseUnknown* _component = nullptr;
  QORIXMLMeshMaterialStreaming* _streaming = nullptr;
};

TEST_F(ComponentTest, OneMaterialIsHandedOutAndStaysCached) {
  QORGraphicMaterial* material = nullptr;
  EXPECT_EQ(_streaming->UnStreamMaterial(*_faces[0], material), S_OK);
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->GetReferenceNumber(), 1);  // the cache's reference only
  float r, g, b;
  ASSERT_TRUE(material->GetColor(QORDiffuseColor, r, g, b));
  EXPECT_EQ(g, 0.5f);
}

TEST_F(ComponentTest, TwoMaterialsLeaveTheOutParameterAsItWas) {
  // The address 1 is compared but not dereferenced. Unlike null, it tells an untouched pointer
  // from one that was cleared.
  auto* sentinel = reinterpret_cast<QORGraphicMaterial*>(0x1);
  QORGraphicMaterial* material = sentinel;
  EXPECT_EQ(_streaming->UnStreamMaterial(*_faces[1], material), S_OK);
  EXPECT_EQ(material, sentinel);
}

TEST_F(ComponentTest, NoMaterialGivesTheReadersFailure) {
  QORGraphicMaterial* material = nullptr;
  EXPECT_EQ(_streaming->UnStreamMaterial(*_faces[2], material), E_FAIL);
  EXPECT_EQ(material, nullptr);
}

TEST_F(ComponentTest, SameIdBeforeAFlushGivesTheSamePointer) {
  QORGraphicMaterial* first = nullptr;
  QORGraphicMaterial* again = nullptr;
  ASSERT_EQ(_streaming->UnStreamMaterial(*_faces[0], first), S_OK);
  // Element 3 is a different element that names the same reference, 1, so the cache goes by the
  // material's id and not by the element. Handing the material out again adds no reference: the
  // count stays at 1.
  ASSERT_EQ(_streaming->UnStreamMaterial(*_faces[3], again), S_OK);
  EXPECT_EQ(first, again);
  EXPECT_EQ(first->GetReferenceNumber(), 1);
}

TEST_F(ComponentTest, FlushFreesWhatNobodyHolds) {
  // Counted from a starting value, because other materials may be alive in the process; the
  // difference is what matters.
  const int alive = QORGraphicMaterial::GetAliveCount();
  QORGraphicMaterial* material = nullptr;
  ASSERT_EQ(_streaming->UnStreamMaterial(*_faces[0], material), S_OK);
  EXPECT_EQ(QORGraphicMaterial::GetAliveCount(), alive + 1);
  // The cache held the only reference, so this frees the material and the pointer above must not
  // be used afterwards. A host that wants to keep a material has to add its own reference before
  // the next idle flush.
  Flush();
  EXPECT_EQ(QORGraphicMaterial::GetAliveCount(), alive);
}

TEST_F(ComponentTest, StreamMaterialWritesNothing) {
  const int alive = QORGraphicMaterial::GetAliveCount();
  EXPECT_EQ(_streaming->StreamMaterial(nullptr), S_OK);
  // Any non-null address will do here; the call must succeed both with and without one.
  int dummy = 0;
  EXPECT_EQ(_streaming->StreamMaterial(&dummy), S_OK);
  EXPECT_EQ(QORGraphicMaterial::GetAliveCount(), alive);
}

TEST_F(ComponentTest, ObjectsAnswerTheirTypeFromTheirMetaObjects) {
  EXPECT_STREQ(_component->IsA(), "XMLMeshMaterialUnStream");
  EXPECT_TRUE(_component->IsAKindOf("QORBaseUnknown"));
  EXPECT_FALSE(_component->IsAKindOf("XMLMeshMaterialUnStreamFactory"));
  // _component is the object itself and _streaming an adapter in front of it, so the two answer
  // with different meta objects.
  EXPECT_EQ(_streaming->GetMetaObject()->GetClassKind(), QORClassKindAdapter);
}

TEST(Factory, CreateInstanceWithANullOutParameterFails) {
  ASSERT_NE(Plugin(), nullptr);
  QORICreateInstance* factory = nullptr;
  // The factory is asked for by the component's name, not by the name of the factory class. The
  // caller receives a reference, which the last line gives back.
  ASSERT_EQ(QORDictionary::GetFactory("XMLMeshMaterialUnStream", factory), S_OK);
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->CreateInstance(nullptr), E_FAIL);
  QORBaseUnknown* object = nullptr;
  ASSERT_EQ(factory->CreateInstance(&object), S_OK);
  ASSERT_NE(object, nullptr);
  EXPECT_STREQ(object->IsA(), "XMLMeshMaterialUnStream");
  EXPECT_EQ(object->Release(), 0u);
  EXPECT_EQ(factory->Release(), 0u);
}

TEST(Exports, AreFoundByTheirNames) {
  ASSERT_NE(Plugin(), nullptr);
  // The plain names are looked up as they stand, so these exports must not be mangled. The two
  // creator names below are built from CreateTIE, the interface name and the implementation class
  // name, and renaming either part breaks the lookup.
  auto marker = Symbol<int (*)()>("NORVALE_KDK2_INTERNAL_QORRmaImport");
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker(), 1);
  EXPECT_NE(dlsym(Plugin(), "CreateTIEQORIXMLMeshMaterialStreamingXMLMeshMaterialUnStream"), nullptr);
  EXPECT_NE(dlsym(Plugin(), "CreateTIEQORICreateInstanceXMLMeshMaterialUnStreamFactory"), nullptr);
}

TEST(Exports, ComponentAdapterWithoutImplementationIsNull) {
  using Create = QORBaseUnknown* (*)(QORBaseUnknown*, QORBaseUnknown*);
  auto create = Symbol<Create>("CreateTIEQORIXMLMeshMaterialStreamingXMLMeshMaterialUnStream");
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create(nullptr, nullptr), nullptr);
}

// Connections leave multiplicity values behind, which the component frees
// (the leak checker sees any it forgets); the materials stay cached.
TEST_F(ComponentTest, ConnectionsAreHandedOutLikeDirectReferences) {
  auto* sentinel = reinterpret_cast<QORGraphicMaterial*>(0x1);
  QORGraphicMaterial* placed = nullptr;
  // Placed holds one connection, to reference 2, and yields one material. PlacedTwice holds two
  // connections to different references and so leaves the pointer alone, as two direct ids do.
  EXPECT_EQ(_streaming->UnStreamMaterial(*_faces[4], placed), S_OK);
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(placed->GetReferenceNumber(), 1);
  QORGraphicMaterial* twice = sentinel;
  EXPECT_EQ(_streaming->UnStreamMaterial(*_faces[5], twice), S_OK);
  EXPECT_EQ(twice, sentinel);
}

TEST_F(ComponentTest, OutsideAnImportNothingIsRead) {
  // Covers the fixture's scope with one that has no manager. Being a local, it ends before
  // TearDown deletes the outer scope.
  QORZephImportScope none(nullptr);
  auto* sentinel = reinterpret_cast<QORGraphicMaterial*>(0x1);
  QORGraphicMaterial* material = sentinel;
  EXPECT_EQ(_streaming->UnStreamMaterial(*_faces[0], material), E_FAIL);
  // Without a current import the call fails before it writes the out parameter.
  EXPECT_EQ(material, sentinel);
}

struct Registration {
  const char* className;
  int kind;
};

// The records the library makes at load, read back from the platform's
// meta-object registry (a later retrieval hands out the first record).
TEST(Registration, RecordsNameTheComponentAndItsFramework) {
  ASSERT_NE(Plugin(), nullptr);
  const Registration records[] = {{"XMLMeshMaterialUnStream", QORClassKindComponent},
                                  {"XMLMeshMaterialUnStreamFactory", QORClassKindExtension}};
  for (const auto& record : records) {
    QORMetaClass* meta = fct_RetrieveMetaObject(record.className, 0, nullptr, "", "", 0);
    ASSERT_NE(meta, nullptr) << record.className;
    EXPECT_EQ(meta->GetClassKind(), record.kind) << record.className;
    EXPECT_EQ(meta->GetBase(), QORBaseUnknown::MetaObject()) << record.className;
    EXPECT_STREQ(meta->GetComponentName(), "XMLMeshMaterialUnStream") << record.className;
    EXPECT_STREQ(meta->GetFramework(), "RenderingMaterial") << record.className;
    EXPECT_EQ(meta->GetSize(), 32) << record.className;
  }
  // The search for factories answers the component's name and not XMLMeshMaterialUnStreamFactory,
  // because the factory's record carries the component name checked above. Below, the streaming
  // interface is not found under another framework, so both keys have to match.
  EXPECT_EQ(QORDictionary::FindImplementations(IID_QORICreateInstance, "RenderingMaterial"),
            std::vector<std::string>{"XMLMeshMaterialUnStream"});
  EXPECT_TRUE(QORDictionary::FindImplementations(StreamingIID(), "QORVisualization").empty());
}

TEST_F(ComponentTest, AdaptersPresentTheirInterfaceOnTheirClass) {
  QORICreateInstance* factory = nullptr;
  ASSERT_EQ(QORDictionary::GetFactory("XMLMeshMaterialUnStream", factory), S_OK);
  struct Case {
    QORBaseUnknown* adapter;
    const IID* iid;
    const char* interfaceName;
    const char* implementation;
  };
  // The factory's adapter stands in front of the factory class, although the factory was fetched
  // by the component's name; the last column checks this. The streaming adapter belongs to the
  // fixture, so only the factory is released here.
  const Case cases[] = {{_streaming, &StreamingIID(), "QORIXMLMeshMaterialStreaming", "XMLMeshMaterialUnStream"},
                        {factory, &IID_QORICreateInstance, "QORICreateInstance", "XMLMeshMaterialUnStreamFactory"}};
  for (const auto& c : cases) {
    QORMetaClass* meta = c.adapter->GetMetaObject();
    ASSERT_NE(meta, nullptr) << c.interfaceName;
    EXPECT_EQ(meta->GetClassKind(), QORClassKindAdapter) << c.interfaceName;
    ASSERT_NE(meta->GetIID(), nullptr) << c.interfaceName;
    EXPECT_EQ(*meta->GetIID(), *c.iid) << c.interfaceName;
    EXPECT_STREQ(meta->GetClassName(), c.interfaceName);
    ASSERT_NE(meta->GetImplementationMeta(), nullptr) << c.interfaceName;
    EXPECT_STREQ(meta->GetImplementationMeta()->GetClassName(), c.implementation);
    EXPECT_TRUE(c.adapter->IsAKindOf(c.interfaceName));
  }
  EXPECT_EQ(factory->Release(), 0u);
}

// The depth starts at -1 so that a delegate that was not called differs from one called at depth
// 0.
struct DelegateLog {
  QORBaseUnknown* bound = nullptr;
  int calls = 0;
  int depth = -1;
};

QORBaseUnknown* Delegate(QORBaseUnknown* implementation, void* data) {
  auto* log = static_cast<DelegateLog*>(data);
  log->bound = implementation;
  ++log->calls;
  log->depth = Tie_StackCtx::Depth();
  // Returning the implementation unchanged lets the call go on to the real component. The delegate
  // only records what it saw.
  return implementation;
}

// A delegation chain set for the adapter class reaches every adapter of the
// class, also one made before it, once the class's head was refreshed by a
// later construction; calls run inside a call context that ends with them.
TEST_F(ComponentTest, CallsRunThroughTheAdapterClassChain) {
  QORMetaClass* adapterMeta = _streaming->GetMetaObject();
  DelegateLog log;
  // The chain belongs to the class and keeps the address of the local log, so it has to be popped
  // before the test ends.
  Tie_PushDelegate(adapterMeta, &Delegate, &log);

  void* later = nullptr;
  // Making a second adapter refreshes the head of the class's chain. The older adapter sees the
  // delegate only after this step, so it has to come before the calls below.
  ASSERT_EQ(_component->QueryInterface(StreamingIID(), &later), S_OK);
  auto* second = static_cast<QORIXMLMeshMaterialStreaming*>(later);

  EXPECT_EQ(_streaming->StreamMaterial(nullptr), S_OK);
  EXPECT_EQ(log.calls, 1);
  EXPECT_EQ(log.bound, _component);
  // The depth was 1 while the delegate ran and is 0 once the call has returned, so each call opens
  // a context and closes it again.
  EXPECT_EQ(log.depth, 1);
  EXPECT_EQ(Tie_StackCtx::Depth(), 0);

  QORGraphicMaterial* material = nullptr;
  EXPECT_EQ(second->UnStreamMaterial(*_faces[0], material), S_OK);
  EXPECT_NE(material, nullptr);
  EXPECT_EQ(log.calls, 2);

  Tie_PopDelegate(adapterMeta);
  EXPECT_EQ(_streaming->StreamMaterial(nullptr), S_OK);
  // Still two: after the pop the call on the older adapter no longer passes through the delegate.
  EXPECT_EQ(log.calls, 2);
  EXPECT_EQ(second->Release(), 0u);
}

// The trace channel's output, captured in a file while the object lives.
class TraceCapture {
public:
  TraceCapture() : _path(_dir.file("trace.txt")) {
    _fd = open(_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    QORTrace::Enable("QORRmaImport", 2);
    QORTrace::RedirectAll(_fd);
  }
  ~TraceCapture() {
    // The output is turned away from the descriptor before it is closed, so that no later trace is
    // written to a closed file or to another file that has been given the same number.
    QORTrace::RedirectAll(-1);
    QORTrace::ResetEnable();
    if (_fd >= 0) close(_fd);
  }
  // A copy would close the same descriptor a second time and undo the redirection while the first
  // object still needs it.
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  // The component's and factory's lines so far, each with its line feed.
  std::vector<std::string> ComponentLines() const {
    // Reads the file through its path, so the lines can be fetched while the capture is still
    // running. The prefix test accepts the factory's lines too, since its class name begins with
    // the component's, and drops the other lines of the channel.
    const auto bytes = qortest::ReadFile(_path);
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
      if (line.rfind("XMLMeshMaterialUnStream", 0) == 0) lines.push_back(line + "\n");
    return lines;
  }

private:
  // Has to stay declared before _path, whose initialiser asks this folder for the file name.
  qortest::TempDir _dir;
  std::string _path;
  int _fd = -1;
};

TEST_F(ComponentTest, TracesNameEveryStepExactly) {
  std::vector<std::string> lines;
  {
    // The capture starts after SetUp, so the constructor line of the fixture's own component is
    // not in it, and the block ends before TearDown destroys that component.
    TraceCapture trace;
    QORICreateInstance* factory = nullptr;
    ASSERT_EQ(QORDictionary::GetFactory("XMLMeshMaterialUnStream", factory), S_OK);
    EXPECT_EQ(factory->CreateInstance(nullptr), E_FAIL);  // and no component is made
    QORBaseUnknown* object = nullptr;
    ASSERT_EQ(factory->CreateInstance(&object), S_OK);
    void* streaming = nullptr;
    ASSERT_EQ(object->QueryInterface(StreamingIID(), &streaming), S_OK);
    auto* stream = static_cast<QORIXMLMeshMaterialStreaming*>(streaming);
    QORGraphicMaterial* material = nullptr;
    EXPECT_EQ(stream->UnStreamMaterial(*_faces[0], material), S_OK);
    EXPECT_EQ(stream->StreamMaterial(nullptr), S_OK);
    EXPECT_EQ(stream->Release(), 0u);
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(factory->Release(), 0u);
    // Read after the three releases, so the destructor lines are included, and before the block
    // ends, while the trace file still exists.
    lines = trace.ComponentLines();
  }
  // Compared character by character, including the space before each line feed. CreateInstance
  // appears twice: the call with the null argument leaves its line but no constructor line after
  // it. The component is released before the factory, so its destructor line comes first.
  const std::vector<std::string> expected = {
      "XMLMeshMaterialUnStreamFactory::XMLMeshMaterialUnStreamFactory() Constructor \n",
      "XMLMeshMaterialUnStreamFactory::CreateInstance() \n",
      "XMLMeshMaterialUnStreamFactory::CreateInstance() \n",
      "XMLMeshMaterialUnStream::XMLMeshMaterialUnStream() Constructor \n",
      "XMLMeshMaterialUnStream::UnStreamMaterial() \n",
      "XMLMeshMaterialUnStream::StreamMaterial () \n",
      "XMLMeshMaterialUnStream::XMLMeshMaterialUnStream() Destructor \n",
      "XMLMeshMaterialUnStreamFactory::XMLMeshMaterialUnStreamFactory() Destructor \n",
  };
  EXPECT_EQ(lines, expected);
}

}  // namespace
