// The component through the dictionary, exactly as a host reaches it: the
// plug-in loaded by path, the component found by interface and framework,
// created through its factory and called through its interface.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QORApplication.h"
#include "QORFillDictionary.h"
#include "QORGraphicMaterial.h"
#include "QORICreateInstance.h"
#include "QORIXMLMeshMaterialStreaming.h"
#include "QORLightXmlElementItf.h"
#include "QORPluginLoader.h"
#include "QORTestSupport.h"
#include "QORZephArchive.h"

namespace {

// The load sits in the initialiser of a function-local static, so it runs once per test process
// and later calls return the same handle. A failed load is only a non-fatal failure in whichever
// test came first, so callers still assert that the handle is not null.
void* Plugin() {
  static void* handle = [] {
    std::string error;
    EXPECT_GE(QORPluginLoader::LoadByPath(QOR_PLUGIN_FILE, &error), 0) << error;
    return QORPluginLoader::GetHandle(QOR_PLUGIN_FILE);
  }();
  return handle;
}

// The symbol names data, not a function: dlsym gives the address of the IID variable itself, so
// the reference points into the loaded plug-in.
const IID& StreamingIID() {
  return *static_cast<const IID*>(dlsym(Plugin(), "IID_QORIXMLMeshMaterialStreaming"));
}

// An unknown name gives null, which callers must check before the call. T has to match the
// exported signature exactly, because nothing verifies the cast.
template <class T>
T Symbol(const char* name) {
  return reinterpret_cast<T>(dlsym(Plugin(), name));
}

// Runs the plug-in's idle flush, as the main application's idle loop would.
void Flush() {
  // A C++ function is exported under its mangled name, which encodes class, function and parameter
  // types. Changing any of these in the plug-in makes this lookup return null.
  auto flush = Symbol<void (*)(QORCommand*, int, void*)>("_ZN20QORRmaImportServices8OnIdleCBEP10QORCommandiPv");
  ASSERT_NE(flush, nullptr);
  flush(nullptr, 2, nullptr);
}

// Reflectivity is the only value that differs between the materials. std::to_string writes six
// decimals, so 0.5 becomes "0.500000".
std::string Feature(double reflectivity) {
  return "<Domain><F Alias=\"RenderingFeature\">"
         "<P Name=\"AmbientCoef\" Value=\"0.1\"/><P Name=\"AmbientColor\" Value=\"[0.1,0.2,0.3]\"/>"
         "<P Name=\"DiffuseCoef\" Value=\"0.5\"/><P Name=\"DiffuseColor\" Value=\"[0.4,0.5,0.6]\"/>"
         "<P Name=\"SpecularCoef\" Value=\"0.9\"/><P Name=\"SpecularColor\" Value=\"[1,1,1]\"/>"
         "<P Name=\"SpecularExponent\" Value=\"0.5\"/><P Name=\"Transparency\" Value=\"0\"/>"
         "<P Name=\"Reflectivity\" Value=\"" +
         std::to_string(reflectivity) + "\"/></F></Domain>";
}

// An archive with two basic materials (references 1 and 2) and a product
// entry whose faces name them.
std::vector<QORZephArchive::Entry> Archive() {
  // The number after # selects the QORMatReference with that id, and its associatedFile leads to
  // D1 or D2. Id 9 has no entry on purpose. The order One, Two, None, Again fixes the indexes 0 to
  // 3 that the tests use in _faces.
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
                             "</Product>")};
}

// The pointers start as null because GoogleTest runs TearDown even after an assertion has stopped
// SetUp halfway.
class ComponentTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_NE(Plugin(), nullptr);
    ASSERT_EQ(QORZephArchive::FromEntries(Archive(), _manager), S_OK);
    _scope = new QORZephImportScope(_manager);
    QORLightXmlElementItf* root = nullptr;
    ASSERT_GE(_manager->GetEntryRootElement("Product.xml", root), 0);
    QORChildPosition position = root->GetFirstChildPosition();
    while (position) _faces.push_back(root->GetNextChild(position));
    // Guards the fixed indexes 0 to 3 in the tests.
    ASSERT_EQ(_faces.size(), 4u);

    std::vector<std::string> components = QORDictionary::FindImplementations(StreamingIID(), "RenderingMaterial");
    // Comparing the whole list also proves that there is exactly one implementation, which makes
    // components[0] valid below.
    ASSERT_EQ(components, std::vector<std::string>{"XMLMeshMaterialUnStream"});
    ASSERT_EQ(QORDictionary::CreateComponent(components[0].c_str(), _component), S_OK);
    ASSERT_NE(_component, nullptr);
    void* streaming = nullptr;
    ASSERT_EQ(_component->QueryInterface(StreamingIID(), &streaming), S_OK);
    _streaming = static_cast<QORIXMLMeshMaterialStreaming*>(streaming);
  }

  void TearDown() override {
    // Cached materials outlive a single test, since the plug-in stays loaded. Without this flush
    // the next test would find id 1 already cached, and the count of alive + 1 in the flush test
    // would not hold.
    Flush();
    if (_streaming) {
      // Zero is expected while _component is still held, so the interface pointer has a reference
      // count separate from the component's.
      EXPECT_EQ(_streaming->Release(), 0u);
    }
    if (_component) {
      EXPECT_EQ(_component->Release(), 0u);
    }
    // The scope was built on the manager, so it goes before the manager is released.
    delete _scope;
    if (_manager) _manager->Release();
  }

  QORIZephImportManager* _manager = nullptr;
  QORZephImportScope* _scope = nullptr;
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
  // Green is compared exactly because 0.5 has an exact binary form, unlike the 0.4 and 0.6 beside
  // it.
  EXPECT_EQ(g, 0.5f);
}

TEST_F(ComponentTest, TwoMaterialsLeaveTheOutParameterAsItWas) {
  // A non-null marker tells "left alone" apart from "set to null". It is only compared, never
  // dereferenced.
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
  // Faces 0 and 3 are different elements that both name id 1, so the match comes from the id and
  // not from the element.
  ASSERT_EQ(_streaming->UnStreamMaterial(*_faces[3], again), S_OK);
  EXPECT_EQ(first, again);
  // Still 1 after two calls: a repeated request adds no reference for the caller.
  EXPECT_EQ(first->GetReferenceNumber(), 1);
}

TEST_F(ComponentTest, FlushFreesWhatNobodyHolds) {
  const int alive = QORGraphicMaterial::GetAliveCount();
  QORGraphicMaterial* material = nullptr;
  ASSERT_EQ(_streaming->UnStreamMaterial(*_faces[0], material), S_OK);
  EXPECT_EQ(QORGraphicMaterial::GetAliveCount(), alive + 1);
  // From here on material dangles, so only the count is examined.
  Flush();
  EXPECT_EQ(QORGraphicMaterial::GetAliveCount(), alive);
}

TEST_F(ComponentTest, StreamMaterialWritesNothing) {
  const int alive = QORGraphicMaterial::GetAliveCount();
  EXPECT_EQ(_streaming->StreamMaterial(nullptr), S_OK);
  int dummy = 0;
  EXPECT_EQ(_streaming->StreamMaterial(&dummy), S_OK);
  EXPECT_EQ(QORGraphicMaterial::GetAliveCount(), alive);
}

TEST_F(ComponentTest, ObjectsAnswerTheirTypeFromTheirMetaObjects) {
  EXPECT_STREQ(_component->IsA(), "XMLMeshMaterialUnStream");
  EXPECT_TRUE(_component->IsAKindOf("QORBaseUnknown"));
  EXPECT_FALSE(_component->IsAKindOf("XMLMeshMaterialUnStreamFactory"));
  // The interface is answered by an adapter object, not by the component's own class.
  EXPECT_EQ(_streaming->GetMetaObject()->GetClassKind(), QORClassKindAdapter);
}

TEST(Factory, CreateInstanceWithANullOutParameterFails) {
  ASSERT_NE(Plugin(), nullptr);
  QORICreateInstance* factory = nullptr;
  ASSERT_EQ(QORDictionary::GetFactory("XMLMeshMaterialUnStream", factory), S_OK);
  ASSERT_NE(factory, nullptr);
  // The refusal must leave the factory usable, as the next call on it shows.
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
  // With no implementation to wrap, the creator returns null instead of an empty adapter.
  EXPECT_EQ(create(nullptr, nullptr), nullptr);
}

}  // namespace
