// The archive being imported (scopes and the factory), the occurrence
// table, and the texture-material translator.
#include "QORTestArchives.h"
#include "QORGraphicMaterial.h"
#include "QORTexturePixelImage.h"
#include "QORZephImportUtilities.h"
#include "QORZephLightServices.h"

using qortest::TextEntry;

namespace {

// The archive has no entries, because the scope tests look only at which manager is current and
// how many references it has. The caller owns the one reference returned and must release it.
QORIZephImportManager* MemoryManager() {
  QORIZephImportManager* manager = nullptr;
  EXPECT_EQ(QORZephArchive::FromEntries({}, manager), S_OK);
  return manager;
}

// The pointer starts as a non-null dummy, so a failing lookup that left its argument untouched
// would be caught by the check on result. The manager returned is borrowed: compare it, or use it
// only while a scope or its creator still holds it.
QORIZephImportManager* Current() {
  QORIZephImportManager* manager = reinterpret_cast<QORIZephImportManager*>(0x1);
  const HRESULT result = QORZephImportManagerFactory::GetZephImportManager(manager);
  EXPECT_EQ(result < 0, manager == nullptr);
  if (manager) manager->Release();  // the caller's reference, checked below by counts
  return manager;
}

TEST(ZephImportScope, InnerScopesHideOuterOnes) {
  QORIZephImportManager* outer = MemoryManager();
  QORIZephImportManager* inner = MemoryManager();
  EXPECT_EQ(Current(), nullptr);
  {
    QORZephImportScope outerScope(outer);
    // One reference is the creator's and one the scope's.
    EXPECT_EQ(outer->GetRefCount(), 2u);
    EXPECT_EQ(Current(), outer);
    {
      QORZephImportScope innerScope(inner);
      EXPECT_EQ(Current(), inner);
      {
        QORZephImportScope none(nullptr);  // hides every archive
        EXPECT_EQ(Current(), nullptr);
      }
      // The factory is asked directly here because Current() gives its reference back before
      // returning, and the count below must include it.
      QORIZephImportManager* got = nullptr;
      ASSERT_EQ(QORZephImportManagerFactory::GetZephImportManager(got), S_OK);
      EXPECT_EQ(got, inner);
      EXPECT_EQ(inner->GetRefCount(), 3u);  // creator, scope, factory's caller
      got->Release();
    }
    EXPECT_EQ(inner->GetRefCount(), 1u);
    EXPECT_EQ(Current(), outer);
  }
  EXPECT_EQ(outer->GetRefCount(), 1u);
  // Current() checks only that a failure is negative; this pins the exact code and the reset of
  // the dummy pointer.
  QORIZephImportManager* got = reinterpret_cast<QORIZephImportManager*>(0x1);
  EXPECT_EQ(QORZephImportManagerFactory::GetZephImportManager(got), E_FAIL);
  EXPECT_EQ(got, nullptr);
  outer->Release();
  inner->Release();
}

TEST(ZephImportScope, AScopeEndingOutOfTurnIsUnlinked) {
  QORIZephImportManager* first = MemoryManager();
  QORIZephImportManager* second = MemoryManager();
  {
    // Allocated on the heap so that it can end first; two local scopes would always end in reverse
    // order of their construction.
    auto* outer = new QORZephImportScope(first);
    QORZephImportScope inner(second);
    delete outer;  // before the inner one
    EXPECT_EQ(Current(), second);
    EXPECT_EQ(first->GetRefCount(), 1u);
  }
  // With the inner scope gone too, the lookup must find nothing, not the outer scope deleted
  // earlier.
  EXPECT_EQ(Current(), nullptr);
  // The manager may go while the scope still holds it.
  {
    // After the creator's release the scope holds the last reference, so first must not be used
    // past this block. That is why only second is released at the end.
    QORZephImportScope scope(first);
    first->Release();
    EXPECT_EQ(Current(), first);
  }
  second->Release();
}

TEST(ZephImportUtilities, OccurrencesAreSetReplacedAndCleared) {
  // The table is static and outlives a test, so it is emptied first to make the exact sizes below
  // hold.
  QORZephImportUtilities::ClearOccurrences();
  QORHashDico& dico = QORZephImportUtilities::_OccurenceHashDico;
  QORZephImportUtilities::SetOccurrence("1 2", 3);
  QORZephImportUtilities::SetOccurrence("4", 7);
  ASSERT_NE(dico.Locate("1 2"), nullptr);
  EXPECT_EQ(*static_cast<int32_t*>(dico.Locate("1 2")), 3);
  QORZephImportUtilities::SetOccurrence("1 2", 5);
  EXPECT_EQ(*static_cast<int32_t*>(dico.Locate("1 2")), 5);
  EXPECT_EQ(*static_cast<int32_t*>(dico.Locate("4")), 7);
  // Keys match whole: "1" is not found although "1 2" begins with it. Replacing the value of "1 2"
  // added no entry, so the size stays 2.
  EXPECT_EQ(dico.Locate("1"), nullptr);
  EXPECT_EQ(dico.Size(), 2);
  QORZephImportUtilities::ClearOccurrences();
  EXPECT_EQ(dico.Size(), 0);
  EXPECT_EQ(dico.Locate("1 2"), nullptr);
}

TEST(ZephLightServices, AttributeNames) {
  EXPECT_TRUE(ID_S == "id");
  EXPECT_TRUE(TEXTURE_S == "texture");
}

class TranslatorTest : public testing::Test {
protected:
  // Each call releases the manager of the call before, so an element obtained earlier must not be
  // used after the next call.
  QORLightXmlElementItf* Element(const std::string& xml) {
    if (_manager) _manager->Release();
    _manager = nullptr;
    EXPECT_EQ(QORZephArchive::FromEntries({TextEntry("m.xml", xml)}, _manager), S_OK);
    QORLightXmlElementItf* root = nullptr;
    EXPECT_EQ(_manager->GetEntryRootElement("m.xml", root), S_OK);
    return root;
  }
  void TearDown() override {
    if (_manager) _manager->Release();
  }
  QORIZephImportManager* _manager = nullptr;
};

TEST_F(TranslatorTest, BuildsATexturedMaterialFromAPlainImage) {
  QORLightXmlElementItf* element =
      Element("<TextureMaterial texture=\"t.png\" textureFunction=\"3\" wrapU=\"1\" wrapV=\"0\"/>");
  auto* image = new QORPixelImage(2, 2, QORPixelFormatRGB);
  // A recognisable first byte, looked for later in the texture to show that the pixels were
  // carried over.
  image->GetPixelsToModify()[0] = 200;
  QORGraphicMaterial* material = nullptr;
  ASSERT_EQ(QORZephLightTranslatorServices::TranslateZephTextureMaterial(element, image, &material), S_OK);
  image->Release();  // the material keeps its own copy

  ASSERT_NE(material, nullptr);
  // The getters return 1 when the property is set and put it in value; 0 means it was never set.
  int value = -1;
  EXPECT_EQ(material->GetMaterialPropertiesActivation(value), 1);
  EXPECT_EQ(value, 1);
  QORTexturePixelImage* texture = material->GetTextureImage();
  ASSERT_NE(texture, nullptr);
  // The material is the only holder of the texture built from the plain image.
  EXPECT_EQ(texture->GetReferenceNumber(), 1);
  EXPECT_EQ(texture->GetPixels()[0], 200);
  EXPECT_EQ(material->GetMappingFunction(value), 1);
  // The element names no mapping function, yet projection is set. From the attributes,
  // textureFunction 3 gives replace, wrapU 1 repeat and wrapV 0 clamp.
  EXPECT_EQ(value, QORTextureProjection);
  EXPECT_EQ(material->GetTextureFunction(value), 1);
  EXPECT_EQ(value, QORTextureReplace);
  EXPECT_EQ(material->GetTextureWrapping(QORComposanteU, value), 1);
  EXPECT_EQ(value, QORTextureRepeat);
  EXPECT_EQ(material->GetTextureWrapping(QORComposanteV, value), 1);
  EXPECT_EQ(value, QORTextureClamp);
  material->Destroy();
}

TEST_F(TranslatorTest, ChangesAMaterialInPlaceAndSharesATextureImage) {
  auto* texture = new QORTexturePixelImage(2, 2, QORPixelFormatRGBA);
  texture->AddReference();  // the caller's
  auto* material = new QORGraphicMaterial;
  QORGraphicMaterial* target = material;

  // Numbers such as 9, 2 and -1, text that is not wholly a number, and absent attributes must all
  // leave the properties unset.
  for (const char* xml : {"<T textureFunction=\"9\" wrapU=\"2\" wrapV=\"x\"/>",
                          "<T textureFunction=\"1x\" wrapU=\"-1\" wrapV=\" \"/>", "<T/>"}) {
    SCOPED_TRACE(xml);
    ASSERT_EQ(QORZephLightTranslatorServices::TranslateZephTextureMaterial(Element(xml), texture, &target), S_OK);
    EXPECT_EQ(target, material);
    EXPECT_EQ(material->GetTextureImage(), texture);
    // The caller and the material hold one reference each. The count stays 2 on all three passes,
    // so setting the same texture again must not add another.
    EXPECT_EQ(texture->GetReferenceNumber(), 2);
    int value = -1;
    EXPECT_EQ(material->GetMaterialPropertiesActivation(value), 0);  // left as it was
    EXPECT_EQ(material->GetTextureFunction(value), 0);
    EXPECT_EQ(material->GetTextureWrapping(QORComposanteU, value), 0);
    EXPECT_EQ(material->GetTextureWrapping(QORComposanteV, value), 0);
  }
  texture->SubReference();
  // Once the caller's reference is gone, the material's own keeps the texture alive.
  EXPECT_EQ(material->GetTextureImage()->GetReferenceNumber(), 1);
  material->Destroy();
}

TEST_F(TranslatorTest, RefusesMissingArguments) {
  QORLightXmlElementItf* element = Element("<T/>");
  // The image can live on the stack because every call below must be refused, leaving nothing that
  // holds it.
  QORPixelImage image(1, 1, QORPixelFormatGrey);
  QORGraphicMaterial* material = nullptr;
  using T = QORZephLightTranslatorServices;
  EXPECT_EQ(T::TranslateZephTextureMaterial(nullptr, &image, &material), E_INVALIDARG);
  EXPECT_EQ(T::TranslateZephTextureMaterial(element, nullptr, &material), E_INVALIDARG);
  EXPECT_EQ(T::TranslateZephTextureMaterial(element, &image, nullptr), E_INVALIDARG);
  EXPECT_EQ(material, nullptr);
}

}  // namespace
