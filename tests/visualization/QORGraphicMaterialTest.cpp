// Graphic materials on the real stand-in platform: settings read back,
// reference counting, the texture image and mapping operator they hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "QORGraphicMaterial.h"
#include "QORMetaClass.h"
#include "QORRmaMappingOperator.h"
#include "QORTexturePixelImage.h"

namespace {

// Checks that a material hands back exactly what was stored, counts its references, and holds on
// to the image and mapping operator given to it. Getters answer through a return value and an
// output argument: 0 means nothing was stored and the output keeps its old value, 1 means it was
// written. Lifetimes are watched from outside, through the alive count and through subclasses
// whose destructors set a flag in the test. Stored floats are compared by their bits, because ==
// finds a NaN unequal to itself and -0.0 equal to 0.0.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Values a builder narrows from doubles, plus the awkward ones.
const float kValues[] = {
    0.0f,
    -0.0f,
    1.0f,
    0.1f,
    static_cast<float>(0.200001),
    static_cast<float>(1.0 - std::pow(0.5, 0.3333333333333333)),
    -0.3f,
    1e-42f,  // subnormal
    std::numeric_limits<float>::max(),
    std::numeric_limits<float>::quiet_NaN(),
};

// Records its own end, so a test can tell freed from kept.
class TrackedImage : public QORTexturePixelImage {
public:
  // The flag is written only on destruction, so the test must start it at false.
  explicit TrackedImage(bool* freed) : QORTexturePixelImage(2, 2, QORPixelFormatRGBA), _freed(freed) {}
  ~TrackedImage() override { *_freed = true; }

private:
  // Not owned; the bool must outlive the image, as the destructor writes through this pointer.
  bool* _freed;
};

// Operators are counted differently from images: a new one already carries its creator's
// reference, and SetMappingOperator takes that one over instead of adding another. A test that
// hands one over must therefore not release it as well.
class TrackedOperator : public QORRmaMappingOperator {
public:
  explicit TrackedOperator(bool* freed) : _freed(freed) {}
  ~TrackedOperator() override { *_freed = true; }

private:
  bool* _freed;
};

}  // namespace

TEST(QORGraphicMaterial, NeverSetSettingsReadAsNotSetAndLeaveOutputsAlone) {
  // The count covers the whole process, so the tests compare with a starting value and not with
  // zero.
  const int alive = QORGraphicMaterial::GetAliveCount();
  auto* material = new QORGraphicMaterial;
  EXPECT_EQ(QORGraphicMaterial::GetAliveCount(), alive + 1);
  EXPECT_EQ(material->GetReferenceNumber(), 0);

  // Starting values that no getter should produce, so a getter that writes its output and still
  // returns 0 is caught.
  int value = 77;
  float r = 7.0f, g = 7.0f, b = 7.0f, f = 7.0f;
  QORString name("untouched");
  EXPECT_EQ(material->GetMaterialPropertiesActivation(value), 0);
  EXPECT_EQ(material->GetMappingFunction(value), 0);
  EXPECT_EQ(material->GetTextureFunction(value), 0);
  EXPECT_EQ(material->GetTextureWrapping(QORComposanteU, value), 0);
  EXPECT_EQ(material->GetTextureWrapping(QORComposanteV, value), 0);
  EXPECT_EQ(material->getShaderMode(value), 0);
  EXPECT_EQ(value, 77);
  for (int type = 0; type < 3; ++type) EXPECT_EQ(material->GetColor(static_cast<QORColorType>(type), r, g, b), 0);
  for (int type = 0; type < 6; ++type) EXPECT_EQ(material->GetCoefficient(static_cast<QORCoefficientType>(type), f), 0);
  EXPECT_EQ(r, 7.0f);
  EXPECT_EQ(f, 7.0f);
  EXPECT_EQ(material->getShaderFileName(name), 0);
  EXPECT_EQ(name, "untouched");
  EXPECT_EQ(material->GetTextureImage(), nullptr);
  EXPECT_EQ(material->GetMappingOperator(), nullptr);
  EXPECT_EQ(material->GetShader(), nullptr);

  // Out-of-range kinds are neither stored nor read.
  material->SetColor(static_cast<QORColorType>(3), 1.0f, 1.0f, 1.0f);
  // The colour kind is one past the valid 0 to 2, the coefficient kind one below the valid 0 to 5.
  // The getters below must still answer 0 after these calls, so both ends of the check are
  // covered.
  material->SetCoefficient(static_cast<QORCoefficientType>(-1), 1.0f);
  EXPECT_EQ(material->GetColor(static_cast<QORColorType>(3), r, g, b), 0);
  EXPECT_EQ(material->GetCoefficient(static_cast<QORCoefficientType>(-1), f), 0);

  // Nobody took a reference, so Destroy frees the material at once.
  material->Destroy();
  EXPECT_EQ(QORGraphicMaterial::GetAliveCount(), alive);
}

TEST(QORGraphicMaterial, SettingsReadBackExactly) {
  for (float v : kValues) {
    SCOPED_TRACE(v);
    // A new material for each value, so a return of 1 cannot come from a setting left by the
    // previous round.
    QORGraphicMaterial material;
    // The channels get different values so that swapped channels or kinds show up: for 0.1 and
    // type 2 they are 0.1, -0.1 and 2.1.
    for (int type = 0; type < 3; ++type) material.SetColor(static_cast<QORColorType>(type), v, -v, v + type);
    for (int type = 0; type < 6; ++type) material.SetCoefficient(static_cast<QORCoefficientType>(type), v);
    for (int type = 0; type < 3; ++type) {
      float r = 0, g = 0, b = 0;
      ASSERT_EQ(material.GetColor(static_cast<QORColorType>(type), r, g, b), 1);
      EXPECT_TRUE(SameBits(r, v));
      // For 0.0 this expects -0.0, which differs from it in the sign bit alone.
      EXPECT_TRUE(SameBits(g, -v));
      // The sum is formed again exactly as when it was stored, so both sides round alike. At the
      // largest float, adding 1 or 2 changes nothing and the result is that same float.
      EXPECT_TRUE(SameBits(b, v + type));
    }
    for (int type = 0; type < 6; ++type) {
      float f = 0;
      ASSERT_EQ(material.GetCoefficient(static_cast<QORCoefficientType>(type), f), 1);
      EXPECT_TRUE(SameBits(f, v));
    }
  }
}

TEST(QORGraphicMaterial, ZeroIsASettingAndLaterSettingsReplaceEarlierOnes) {
  QORGraphicMaterial material;
  material.SetMaterialPropertiesActivation(1);
  // This constant is 0, as is the clamp constant below. A material that used 0 to mean "not set"
  // would fail the reads that follow.
  material.SetTextureFunction(QORTextureModulate);
  material.SetMappingFunction(QORReflectionMapping);
  material.SetTextureWrapping(QORComposanteU, QORTextureClamp);
  material.SetCoefficient(QORSpecularCoefficient, 0.0f);

  // Starts away from 0, so reading 0 proves that the getter wrote it.
  int value = -5;
  EXPECT_EQ(material.GetTextureFunction(value), 1);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(material.GetTextureWrapping(QORComposanteU, value), 1);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(material.GetTextureWrapping(QORComposanteV, value), 0);  // only U was set
  EXPECT_EQ(material.GetMaterialPropertiesActivation(value), 1);
  EXPECT_EQ(value, 1);

  material.SetMappingFunction(QORTextureProjection);
  material.SetTextureFunction(QORTextureReplace);
  material.SetTextureWrapping(QORComposanteV, QORTextureRepeat);
  material.SetColor(QORDiffuseColor, 0.25f, 0.5f, 0.75f);
  // Replaces all three channels of the earlier diffuse colour; the reads below must find no trace
  // of 0.25, 0.5 or 0.75.
  material.SetColor(QORDiffuseColor, 0.1f, 0.2f, 0.3f);
  EXPECT_EQ(material.GetMappingFunction(value), 1);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(material.GetTextureFunction(value), 1);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(material.GetTextureWrapping(QORComposanteV, value), 1);
  EXPECT_EQ(value, 1);
  float r = 0, g = 0, b = 0;
  EXPECT_EQ(material.GetColor(QORDiffuseColor, r, g, b), 1);
  EXPECT_EQ(r, 0.1f);
  EXPECT_EQ(g, 0.2f);
  EXPECT_EQ(b, 0.3f);
  // Each colour kind remembers on its own whether it was set, so storing the diffuse colour leaves
  // ambient unset.
  EXPECT_EQ(material.GetColor(QORAmbientColor, r, g, b), 0);

  material.setShaderMode(QORShaderNone);
  // An empty name still counts as a setting: the getter returns 1 and overwrites the "x" with an
  // empty string.
  material.setShaderFileName(QORString(""), nullptr);
  QORString name("x");
  EXPECT_EQ(material.getShaderMode(value), 1);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(material.getShaderFileName(name), 1);
  EXPECT_TRUE(name.IsEmpty());
}

TEST(QORGraphicMaterial, ReferenceCountingAndDestroy) {
  const int alive = QORGraphicMaterial::GetAliveCount();

  auto* material = new QORGraphicMaterial;
  material->AddReference();
  material->AddReference();
  EXPECT_EQ(material->GetReferenceNumber(), 2);
  material->Destroy();  // referenced: stays
  EXPECT_EQ(QORGraphicMaterial::GetAliveCount(), alive + 1);
  // The Destroy above took no reference away, so this brings the count from 2 to 1 and not to 0.
  material->SubReference();
  EXPECT_EQ(material->GetReferenceNumber(), 1);
  material->Destroy();
  EXPECT_EQ(QORGraphicMaterial::GetAliveCount(), alive + 1);
  material->SubReference();  // the last reference frees it
  EXPECT_EQ(QORGraphicMaterial::GetAliveCount(), alive);

  // Giving back a reference never taken neither frees nor goes negative.
  material = new QORGraphicMaterial;
  material->SubReference();
  EXPECT_EQ(material->GetReferenceNumber(), 0);
  EXPECT_EQ(QORGraphicMaterial::GetAliveCount(), alive + 1);
  // The count goes on from 0, not from -1, so one matching SubReference is enough to free the
  // material.
  material->AddReference();
  EXPECT_EQ(material->GetReferenceNumber(), 1);
  material->SubReference();
  EXPECT_EQ(QORGraphicMaterial::GetAliveCount(), alive);

  // AddRef / Release count the same references.
  material = new QORGraphicMaterial;
  EXPECT_EQ(material->AddRef(), 1u);
  material->AddReference();
  EXPECT_EQ(material->GetRefCount(), 2u);
  EXPECT_EQ(material->Release(), 1u);
  EXPECT_EQ(material->GetReferenceNumber(), 1);
  // A result of 0 means the material is already gone, so the pointer must not be used afterwards;
  // only the static count is read.
  EXPECT_EQ(material->Release(), 0u);
  EXPECT_EQ(QORGraphicMaterial::GetAliveCount(), alive);
}

TEST(QORGraphicMaterial, TypeQueries) {
  QORGraphicMaterial material;
  EXPECT_STREQ(material.IsA(), "QORGraphicMaterial");
  EXPECT_NE(material.IsAKindOf("QORGraphicMaterial"), 0);
  EXPECT_NE(material.IsAKindOf("QOREventSubscriber"), 0);
  EXPECT_NE(material.IsAKindOf("QORBaseUnknown"), 0);
  EXPECT_EQ(material.IsAKindOf("QORPixelImage"), 0);
  // A null name is answered with 0 instead of being compared.
  EXPECT_EQ(material.IsAKindOf(nullptr), 0);
  // Meta objects are compared by address, so the instance and the class must give the same object.
  EXPECT_EQ(material.GetMetaObject(), QORGraphicMaterial::MetaObject());
  EXPECT_EQ(QORGraphicMaterial::MetaObject()->GetBase(), QOREventSubscriber::MetaObject());
}

TEST(QORGraphicMaterial, TextureImageLivesOnInTheMaterial) {
  bool freed = false;
  auto* image = new TrackedImage(&freed);
  auto* material = new QORGraphicMaterial;

  // The way a builder hands an image over: its own reference, set, given
  // back, then Destroy.
  image->AddReference();
  material->SetTextureImage(image);
  // One reference is the builder's, the other was taken by the material when the image was set.
  EXPECT_EQ(image->GetReferenceNumber(), 2);
  image->SubReference();
  image->Destroy();
  // Stops the test here on failure, since the next lines would use a freed image.
  ASSERT_FALSE(freed);
  EXPECT_EQ(material->GetTextureImage(), image);
  EXPECT_EQ(image->GetReferenceNumber(), 1);

  // Setting the same image again must not free it on the way.
  material->SetTextureImage(image);
  ASSERT_FALSE(freed);
  EXPECT_EQ(image->GetReferenceNumber(), 1);

  // Freeing the material gives back the last reference to the image, which frees the image too.
  material->Destroy();
  EXPECT_TRUE(freed);
}

TEST(QORGraphicMaterial, ReplacingTheTextureImageGivesBackTheOldReference) {
  bool firstFreed = false, secondFreed = false;
  auto* first = new TrackedImage(&firstFreed);
  auto* second = new TrackedImage(&secondFreed);
  first->AddReference();  // a host keeps the first image
  QORGraphicMaterial material;

  material.SetTextureImage(first);
  EXPECT_EQ(first->GetReferenceNumber(), 2);
  material.SetTextureImage(second);
  // The count drops from 2 to 1; the host's reference keeps the first image alive.
  EXPECT_EQ(first->GetReferenceNumber(), 1);
  // The test took no reference to the second image, so the material holds the only one.
  EXPECT_EQ(second->GetReferenceNumber(), 1);
  EXPECT_EQ(material.GetTextureImage(), second);

  material.SetTextureImage(nullptr);  // clears, and frees the unshared image
  EXPECT_TRUE(secondFreed);
  EXPECT_EQ(material.GetTextureImage(), nullptr);

  EXPECT_FALSE(firstFreed);
  first->SubReference();
  EXPECT_TRUE(firstFreed);
}

TEST(QORGraphicMaterial, OwnsItsMappingOperator) {
  bool firstFreed = false, secondFreed = false;
  {
    // Lives in an inner block so that its destructor has run before secondFreed is checked.
    QORGraphicMaterial material;
    auto* first = new TrackedOperator(&firstFreed);
    first->SetRotation(0.5f);
    material.SetMappingOperator(first);
    material.SetMappingOperator(first);  // the same again: kept
    EXPECT_FALSE(firstFreed);
    EXPECT_EQ(material.GetMappingOperator(), first);

    auto* second = new TrackedOperator(&secondFreed);
    material.SetMappingOperator(second);  // frees the earlier one
    EXPECT_TRUE(firstFreed);
    EXPECT_EQ(material.GetMappingOperator(), second);
  }
  EXPECT_TRUE(secondFreed);

  // A host that keeps the operator with a reference of its own keeps it
  // past the material.
  bool keptFreed = false;
  auto* kept = new TrackedOperator(&keptFreed);
  // Makes two references. The material takes over the creator's and gives it back when destroyed,
  // which leaves this one for the Release below.
  kept->AddRef();
  auto* material = new QORGraphicMaterial;
  material->SetMappingOperator(kept);
  material->Destroy();
  EXPECT_FALSE(keptFreed);
  kept->Release();
  EXPECT_TRUE(keptFreed);
}
