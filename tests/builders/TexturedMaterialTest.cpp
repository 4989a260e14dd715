// Textured and mapped materials: the threshold, wrapping, texture function,
// mapping operator and the failure table, read back from the material.
#include "BuilderTestSupport.h"
#include "QORLightXmlElementItf.h"
#include "QORMathTransformation.h"
#include "QORRmaMappingOperator.h"
#include "QORZephLightServices.h"

using namespace qortest;

namespace {

// Id 7 is listed as tex.png. Id 70 has no row in the list entry, so its URN is well formed but
// loads nothing.
constexpr unsigned kTextureId = 7;
constexpr unsigned kMissingId = 70;

// The tests change single fields of _in, _tex and _map and leave the rest at the defaults of their
// types. Expected values such as the 0.7 diffuse coefficient, the blend function or clamping on U
// are those defaults read back, so changing a default changes the expectations here.
class TexturedMaterialTest : public BuilderFixture {
protected:
  void SetUp() override {
    // The alpha value 99 marks the archive's texture: the reflectivity fill would overwrite it. In
    // notex.xml the texture attribute names another XML entry, so the importer has no pixel image
    // to give.
    _services = &Services({RepImageEntry({Listed(kTextureId, "tex.png")}), BinaryEntry("tex.png", RgbaPNG(99)),
                           TextEntry("texmat.xml", "<TextureMaterial texture=\"tex.png\"/>"),
                           TextEntry("notex.xml", "<TextureMaterial texture=\"texmat.xml\"/>")});
    _tex.urn = Urn(kTextureId);
  }
  HRESULT Build(QORGraphicMaterial*& material) { return BuildTextured(*_services, _in, _tex, material); }
  HRESULT BuildPlaced(QORGraphicMaterial*& material) {
    return BuildMapped(*_services, _in, _tex, _map, &_placement, material);
  }
  // Whether the material shows the archive's texture (alpha 99 untouched).
  static bool ShowsTexture(const QORGraphicMaterial& material) {
    // The whole alpha list is compared, so a single pixel touched by the fill is enough to make
    // this false.
    return Alphas(material.GetTextureImage()) == std::vector<int>({99, 99});
  }
  static int MappingFunction(const QORGraphicMaterial& material) {
    // The start value of -1 equals no expected function, so a getter that writes nothing cannot
    // pass by accident. EXPECT is used because a googletest ASSERT cannot return from a function
    // that has a result.
    int function = -1;
    EXPECT_EQ(1, material.GetMappingFunction(function));
    return function;
  }
  static int TextureFunction(const QORGraphicMaterial& material) {
    int function = -1;
    EXPECT_EQ(1, material.GetTextureFunction(function));
    return function;
  }
  static int Wrapping(const QORGraphicMaterial& material, QORComposanteName coordinate) {
    int wrapping = -1;
    EXPECT_EQ(1, material.GetTextureWrapping(coordinate, wrapping));
    return wrapping;
  }

  Lighting _in;
  Texturing _tex;
  Mapping _map;
  // Must stay declared before _placement: members are initialised in declaration order, and the
  // constructor of _placement reads this array. The first nine values are a quarter turn, which
  // differs from its transpose, and the last three differ from one another, so a swapped or
  // shifted coefficient shows.
  const double _coefficients[12] = {0, -1, 0, 1, 0, 0, 0, 0, 1, 10.5, -2.25, 3};
  QORMathTransformation _placement{_coefficients, 12};
  QORRmaImportServices* _services = nullptr;
};

TEST_F(TexturedMaterialTest, TextureReplacesTheEnvironmentImage) {
  QORGraphicMaterial* material = nullptr;
  ASSERT_EQ(S_OK, Build(material));
  ASSERT_NE(nullptr, material);
  EXPECT_TRUE(ShowsTexture(*material));
  // The mapping function tells the two outcomes apart: projection for an applied texture,
  // reflection mapping for the basic material's environment image.
  EXPECT_EQ(QORTextureProjection, MappingFunction(*material));
  EXPECT_EQ(QORTextureBlend, TextureFunction(*material));
  EXPECT_EQ(QORTextureClamp, Wrapping(*material, QORComposanteU));
  EXPECT_EQ(QORTextureRepeat, Wrapping(*material, QORComposanteV));
  // The basic values are there too.
  EXPECT_EQ(0.7f, Coefficient(*material, QORDiffuseCoefficient));
  // The listed texture is held by the material alone.
  const QORTexturePixelImage* image = material->GetTextureImage();
  EXPECT_EQ(1, image->GetReferenceNumber());
  EXPECT_EQ(image, QORTexturePixelImage::GetImageFromList(QORString(Out("tex.png"))));
  Discard(material);
}

struct ThresholdCase {
  double reflectivity;
  bool textured;
};
// Test names show the case, not its bytes.
void PrintTo(const ThresholdCase& c, std::ostream* out) { *out << "reflectivity " << c.reflectivity; }

class TexturedThresholdTest : public TexturedMaterialTest, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(TexturedThresholdTest, TextureOnlyAtLowReflectivity) {
  _in.reflectivity = GetParam().reflectivity;
  QORGraphicMaterial* material = nullptr;
  ASSERT_EQ(S_OK, Build(material));
  ASSERT_NE(nullptr, material);
  EXPECT_EQ(GetParam().textured, ShowsTexture(*material));
  // Above the threshold the build still succeeds, but the material is the basic one: it maps by
  // reflection and has no wrapping stored, so the wrapping getter answers 0.
  EXPECT_EQ(GetParam().textured ? QORTextureProjection : QORReflectionMapping, MappingFunction(*material));
  int wrapping = -1;
  EXPECT_EQ(GetParam().textured ? 1 : 0, material->GetTextureWrapping(QORComposanteU, wrapping));
  Discard(material);
}

// The limit itself still gets the texture: 0.200001 is textured and 0.2000011 is not. NaN fails
// every ordered comparison, so the texture has to depend on reflectivity being at or below the
// limit. A test for being above it would let NaN through to the texture.
INSTANTIATE_TEST_SUITE_P(Threshold, TexturedThresholdTest,
                         ::testing::Values(ThresholdCase{0.200001, true}, ThresholdCase{0.2000011, false},
                                           ThresholdCase{0.0, true}, ThresholdCase{0.5, false},
                                           ThresholdCase{std::numeric_limits<double>::quiet_NaN(), false}));

struct WrappingCase {
  int mode;
  int wrapping;
};
// Test names show the case, not its bytes.
void PrintTo(const WrappingCase& c, std::ostream* out) { *out << "mode " << c.mode; }

class TexturedWrappingTest : public TexturedMaterialTest, public ::testing::WithParamInterface<WrappingCase> {};

TEST_P(TexturedWrappingTest, ZeroClampsAnythingElseRepeats) {
  // One direction at a time gets the mode while the other stays at 0 and must clamp, so a build
  // that mixed up U and V would fail for every mode that repeats.
  for (const bool onU : {true, false}) {
    SCOPED_TRACE(onU ? "U" : "V");
    _tex.wrapU = onU ? GetParam().mode : 0;
    _tex.wrapV = onU ? 0 : GetParam().mode;
    QORGraphicMaterial* material = nullptr;
    ASSERT_EQ(S_OK, Build(material));
    EXPECT_EQ(GetParam().wrapping, Wrapping(*material, onU ? QORComposanteU : QORComposanteV));
    EXPECT_EQ(QORTextureClamp, Wrapping(*material, onU ? QORComposanteV : QORComposanteU));
    Discard(material);
  }
}

// The second number is the stored wrapping, 0 for clamp and 1 for repeat. The value -5 repeats
// like other non-zero modes, but -1 is not among the rows because it stands for a missing mode and
// fails the build.
INSTANTIATE_TEST_SUITE_P(Modes, TexturedWrappingTest,
                         ::testing::Values(WrappingCase{0, 0}, WrappingCase{1, 1}, WrappingCase{2, 1},
                                           WrappingCase{-5, 1}));

struct FunctionCase {
  int given;
  int set;
};
// Test names show the case, not its bytes.
void PrintTo(const FunctionCase& c, std::ostream* out) { *out << "function " << c.given; }

class TexturedFunctionTest : public TexturedMaterialTest, public ::testing::WithParamInterface<FunctionCase> {};

TEST_P(TexturedFunctionTest, UnknownFunctionsBecomeOne) {
  _tex.textureFunction = GetParam().given;
  QORGraphicMaterial* material = nullptr;
  ASSERT_EQ(S_OK, Build(material));
  EXPECT_EQ(GetParam().set, TextureFunction(*material));
  Discard(material);
}

// Values 0 to 3 are stored as given. 4 and -1 lie just outside that range and become 1. Unlike a
// wrapping mode, a function of -1 is no failure.
INSTANTIATE_TEST_SUITE_P(Functions, TexturedFunctionTest,
                         ::testing::Values(FunctionCase{0, 0}, FunctionCase{1, 1}, FunctionCase{2, 2},
                                           FunctionCase{3, 3}, FunctionCase{4, 1}, FunctionCase{-1, 1}));

TEST_F(TexturedMaterialTest, FailuresBeforeTheBasicMaterial) {
  // A row sets all the fields that differ between rows, since the fixture is shared by the loop.
  // The URN text repeats the number of kTextureId and has to follow it.
  struct Case {
    const char* name;
    int wrapU;
    int wrapV;
    const char* urn;
    double reflectivity;
  };
  const Case cases[] = {
      {"WrapUMissing", -1, 0, "urn:zeph:image#7", 0.1},
      {"WrapVMissing", 0, -1, "urn:zeph:image#7", 0.1},
      // Even where no texture would be applied.
      {"EmptyUrn", 0, 0, "", 0.9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    _tex.wrapU = c.wrapU;
    _tex.wrapV = c.wrapV;
    _tex.urn = QORUnicodeString(c.urn);
    _in.reflectivity = c.reflectivity;
    QORGraphicMaterial* material = nullptr;
    EXPECT_EQ(E_FAIL, Build(material));
    EXPECT_EQ(nullptr, material);
    // A material passed in is not touched.
    QORGraphicMaterial* given = new QORGraphicMaterial();
    material = given;
    EXPECT_EQ(E_FAIL, Build(material));
    EXPECT_EQ(given, material);
    float value = 0.0f;
    // The 0 shows that not even the basic values were written, so these checks come before the
    // basic material is built.
    EXPECT_EQ(0, given->GetCoefficient(QORAmbientCoefficient, value));
    Discard(material);
  }
}

TEST_F(TexturedMaterialTest, BasicFailureFails) {
  // The URN and wrapping modes are good here, so the failure can only come from the basic build
  // that the textured one starts with.
  _in.transparency = -1.0;
  QORGraphicMaterial* material = nullptr;
  EXPECT_EQ(E_FAIL, Build(material));
  EXPECT_EQ(nullptr, material);
}

TEST_F(TexturedMaterialTest, TextureThatDoesNotLoadDestroysTheMaterial) {
  _tex.urn = Urn(kMissingId);
  QORGraphicMaterial* material = nullptr;
  // The texture is loaded after the basic material exists, so by now there is a new material to
  // destroy. The missing wrapping mode and the empty URN are refused before that point.
  EXPECT_EQ(E_FAIL, Build(material));
  EXPECT_EQ(nullptr, material);  // the fixture sees it freed

  // A material that someone holds survives the Destroy; the pointer is
  // cleared all the same.
  QORGraphicMaterial* held = new QORGraphicMaterial();
  held->AddReference();
  material = held;
  EXPECT_EQ(E_FAIL, Build(material));
  EXPECT_EQ(nullptr, material);
  EXPECT_EQ(1, held->GetReferenceNumber());
  // The basic values are on the held material, which shows that the build had got past the basic
  // step before the texture failed.
  EXPECT_EQ(0.7f, Coefficient(*held, QORDiffuseCoefficient));
  held->SubReference();
}

// Two builds extract the same bytes and so share the one listed texture;
// destroying one material leaves the texture to the others that hold it.
TEST_F(TexturedMaterialTest, DestroyedMaterialFreesNothingAnotherHolds) {
  QORGraphicMaterial* first = nullptr;
  QORGraphicMaterial* second = nullptr;
  ASSERT_EQ(S_OK, Build(first));
  ASSERT_EQ(S_OK, Build(second));
  QORTexturePixelImage* shown = first->GetTextureImage();
  ASSERT_NE(nullptr, shown);
  // The texture file was extracted again with the same bytes: both
  // materials show the one listed image, each holding a reference.
  EXPECT_EQ(shown, second->GetTextureImage());
  EXPECT_EQ(2, shown->GetReferenceNumber());
  // The count goes from 2 to 3 here, back to 2 when the first material is discarded and to 1 with
  // the second. The last one is the test's own reference, given up at the end.
  shown->AddReference();  // a host holding the texture as well
  Discard(first);
  EXPECT_EQ(2, shown->GetReferenceNumber());
  EXPECT_EQ(std::vector<int>({99, 99}), Alphas(shown));
  EXPECT_TRUE(ShowsTexture(*second));
  Discard(second);
  EXPECT_EQ(1, shown->GetReferenceNumber());
  shown->SubReference();
}

// The archive's texture named again as another feature's reflection image:
// the extraction answers the texture already shown, and the reflectivity
// fill goes to a copy, never to the texture.
TEST_F(TexturedMaterialTest, ReflectionOfAShownTextureLeavesTheTexture) {
  QORGraphicMaterial* textured = nullptr;
  ASSERT_EQ(S_OK, Build(textured));
  QORTexturePixelImage* texture = textured->GetTextureImage();
  ASSERT_NE(nullptr, texture);

  // The link is the very URN the textured material was built from, so both builds ask for the same
  // extracted file.
  Lighting reflective;
  reflective.reflectivity = 0.5;
  reflective.link = _tex.urn;
  QORGraphicMaterial* basic = nullptr;
  ASSERT_EQ(S_OK, BuildBasic(*_services, reflective, basic));
  ASSERT_NE(nullptr, basic->GetTextureImage());
  EXPECT_NE(texture, basic->GetTextureImage());
  // A reflectivity of 0.5 gives 0.5 * 255 = 127.5, stored as 127. The texture keeps its 99, so the
  // two images cannot be the same pixels.
  EXPECT_EQ(std::vector<int>({127, 127}), Alphas(basic->GetTextureImage()));
  EXPECT_EQ(1, basic->GetTextureImage()->GetReferenceNumber());

  EXPECT_TRUE(ShowsTexture(*textured));
  EXPECT_EQ(1, texture->GetReferenceNumber());
  Discard(basic);
  Discard(textured);
}

// Mapped builds.

TEST_F(TexturedMaterialTest, MappedBuildSetsTheOperator) {
  QORGraphicMaterial* material = nullptr;
  ASSERT_EQ(S_OK, BuildPlaced(material));
  ASSERT_NE(nullptr, material);
  EXPECT_TRUE(ShowsTexture(*material));
  // The texture function and both wrapping modes reach the textured build
  // from their own places in the mapped build's arguments.
  EXPECT_EQ(QORTextureBlend, TextureFunction(*material));
  EXPECT_EQ(QORTextureClamp, Wrapping(*material, QORComposanteU));
  EXPECT_EQ(QORTextureRepeat, Wrapping(*material, QORComposanteV));
  EXPECT_EQ(QORTextureProjection, MappingFunction(*material));
  // The cast reaches the translation, rotation, scale and flip getters of the concrete operator. A
  // null result would mean that the build attached an operator of another class.
  auto* op = dynamic_cast<QORRmaMappingOperator*>(material->GetMappingOperator());
  ASSERT_NE(nullptr, op);
  EXPECT_EQ(QORMappingCylindrical, op->GetType());
  // The five numbers and the two flips come from the defaults of Mapping. The numbers all differ
  // and so do the flips, so arguments passed in the wrong order would be noticed.
  float value = 0.0f;
  ASSERT_EQ(1, op->GetTranslationS(value));
  EXPECT_EQ(0.125f, value);
  ASSERT_EQ(1, op->GetTranslationT(value));
  EXPECT_EQ(-0.3f, value);
  ASSERT_EQ(1, op->GetRotation(value));
  EXPECT_EQ(45.1f, value);
  ASSERT_EQ(1, op->GetScaleS(value));
  EXPECT_EQ(2.2f, value);
  ASSERT_EQ(1, op->GetScaleT(value));
  EXPECT_EQ(0.7f, value);
  // 9 is neither of the two answers, so a getter that leaves the variable alone is caught.
  unsigned char flip = 9;
  ASSERT_EQ(1, op->GetFlipS(flip));
  EXPECT_EQ(1, flip);
  ASSERT_EQ(1, op->GetFlipT(flip));
  EXPECT_EQ(0, flip);
  QORMathTransformation matrix;
  ASSERT_EQ(1, op->GetMatrix(matrix));
  EXPECT_EQ(_placement, matrix);
  // Coefficients count from 0, so index 10 is the second of the last three values in
  // _coefficients.
  EXPECT_EQ(-2.25, matrix.GetCoefficient(10));
  EXPECT_EQ(1, material->GetTextureImage()->GetReferenceNumber());
  Discard(material);
}

struct TypeCase {
  int given;
  QORMappingType set;
};
// Test names show the case, not its bytes.
void PrintTo(const TypeCase& c, std::ostream* out) { *out << "type " << c.given; }

class MappedTypeTest : public TexturedMaterialTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(MappedTypeTest, TypesOutsideTheRangeKeepCubical) {
  _map.mappingType = GetParam().given;
  QORGraphicMaterial* material = nullptr;
  ASSERT_EQ(S_OK, BuildPlaced(material));
  ASSERT_NE(nullptr, material->GetMappingOperator());
  EXPECT_EQ(GetParam().set, material->GetMappingOperator()->GetType());
  Discard(material);
}

// Types 0 to 3 map in order to planar, cylindrical, spherical and cubical. 7 and -2 lie outside
// and end as cubical without a failure. -1 is left out because it fails the build, as
// MappedFailuresBeforeAnything shows.
INSTANTIATE_TEST_SUITE_P(Types, MappedTypeTest,
                         ::testing::Values(TypeCase{0, QORMappingPlanar}, TypeCase{1, QORMappingCylindrical},
                                           TypeCase{2, QORMappingSpherical}, TypeCase{3, QORMappingCubical},
                                           TypeCase{7, QORMappingCubical}, TypeCase{-2, QORMappingCubical}));

struct FlipCase {
  int given;
  unsigned char flipped;
};
// Test names show the case, not its bytes.
void PrintTo(const FlipCase& c, std::ostream* out) { *out << "flip " << c.given; }

class MappedFlipTest : public TexturedMaterialTest, public ::testing::WithParamInterface<FlipCase> {};

TEST_P(MappedFlipTest, OnlyOneFlips) {
  _map.flipU = GetParam().given;
  _map.flipV = GetParam().given;
  QORGraphicMaterial* material = nullptr;
  ASSERT_EQ(S_OK, BuildPlaced(material));
  auto* op = dynamic_cast<QORRmaMappingOperator*>(material->GetMappingOperator());
  ASSERT_NE(nullptr, op);
  unsigned char flip = 9;
  ASSERT_EQ(1, op->GetFlipS(flip));
  EXPECT_EQ(GetParam().flipped, flip);
  flip = 9;
  ASSERT_EQ(1, op->GetFlipT(flip));
  EXPECT_EQ(GetParam().flipped, flip);
  Discard(material);
}

// Flipping needs exactly 1. 2 and -1 do not flip, so the value must not be treated as a plain
// truth value, unlike the wrapping modes, where 2 repeats just as 1 does.
INSTANTIATE_TEST_SUITE_P(Flips, MappedFlipTest,
                         ::testing::Values(FlipCase{1, 1}, FlipCase{2, 0}, FlipCase{-1, 0}, FlipCase{0, 0}));

TEST_F(TexturedMaterialTest, MappedFailuresBeforeAnything) {
  QORGraphicMaterial* material = nullptr;
  // Calls BuildMapped directly because BuildPlaced passes the address of the fixture's placement
  // and so cannot pass null.
  EXPECT_EQ(E_FAIL, BuildMapped(*_services, _in, _tex, _map, nullptr, material));
  EXPECT_EQ(nullptr, material);
  _map.mappingType = -1;
  EXPECT_EQ(E_FAIL, BuildPlaced(material));
  EXPECT_EQ(nullptr, material);

  QORGraphicMaterial* given = new QORGraphicMaterial();
  material = given;
  EXPECT_EQ(E_FAIL, BuildPlaced(material));
  EXPECT_EQ(given, material);
  // No texture on the given material: the mapping type is checked before the textured build is
  // started.
  EXPECT_EQ(nullptr, given->GetTextureImage());
  Discard(material);
}

TEST_F(TexturedMaterialTest, MappedBuildFailsWhenTheTexturedBuildFails) {
  QORGraphicMaterial* material = nullptr;
  _tex.wrapV = -1;
  EXPECT_EQ(E_FAIL, BuildPlaced(material));
  EXPECT_EQ(nullptr, material);

  // The wrapping mode is made valid again so that the second failure comes from the texture alone.
  // It happens later, when a basic material already exists, yet the caller sees the same null
  // pointer.
  _tex.wrapV = 0;
  _tex.urn = Urn(kMissingId);
  EXPECT_EQ(E_FAIL, BuildPlaced(material));
  EXPECT_EQ(nullptr, material);
}

// Too reflective for a texture: a failure that hands back the basic
// material, without texture or operator.
TEST_F(TexturedMaterialTest, MappedBuildTooReflectiveKeepsTheBasicMaterial) {
  _in.reflectivity = 0.5;
  QORGraphicMaterial* material = nullptr;
  // E_FAIL and a usable material come together here, so a caller cannot take the failure to mean
  // that there is nothing to dispose of. The test still has to discard what it got.
  EXPECT_EQ(E_FAIL, BuildPlaced(material));
  ASSERT_NE(nullptr, material);
  EXPECT_EQ(nullptr, material->GetMappingOperator());
  EXPECT_FALSE(ShowsTexture(*material));
  EXPECT_EQ(std::vector<int>({127, 127}), Alphas(material->GetTextureImage()));
  EXPECT_EQ(QORReflectionMapping, MappingFunction(*material));
  Discard(material);
}

// Texture materials through the importer's translator.

class LoadTextureMaterialTest : public TexturedMaterialTest {
protected:
  // Returns the element without taking charge of it; the tests do not release it. It is null when
  // the entry could not be read, which is why each caller asserts it first.
  QORLightXmlElementItf* Root(const char* entry) {
    QORLightXmlElementItf* root = nullptr;
    EXPECT_FALSE(FAILED(Access::ImportManager(*_services)->GetEntryRootElement(QORUnicodeString(entry), root)));
    return root;
  }
};

TEST_F(LoadTextureMaterialTest, BuildsFromAPixelImage) {
  QORLightXmlElementItf* element = Root("texmat.xml");
  ASSERT_NE(nullptr, element);
  QORGraphicMaterial* material = nullptr;
  EXPECT_EQ(S_OK, Access::LoadTextureMaterial(*_services, element, material));
  ASSERT_NE(nullptr, material);
  ASSERT_NE(nullptr, material->GetTextureImage());
  // The object the importer handed out was given back: the material alone
  // holds its image.
  EXPECT_EQ(1, material->GetTextureImage()->GetReferenceNumber());
  Discard(material);
}

TEST_F(LoadTextureMaterialTest, NoImageIsNoMaterial) {
  QORLightXmlElementItf* element = Root("notex.xml");
  ASSERT_NE(nullptr, element);
  QORGraphicMaterial* material = nullptr;
  // Success with a null pointer is the answer for a texture element without an image, so a caller
  // has to look at the pointer as well as the result.
  EXPECT_EQ(S_OK, Access::LoadTextureMaterial(*_services, element, material));
  EXPECT_EQ(nullptr, material);
}

TEST_F(LoadTextureMaterialTest, NullElementIsAnInvalidArgument) {
  QORGraphicMaterial* material = nullptr;
  EXPECT_EQ(E_INVALIDARG, Access::LoadTextureMaterial(*_services, nullptr, material));
  EXPECT_EQ(nullptr, material);
}

// A service object made while no archive is current has no manager.
TEST(LoadTextureMaterialWithoutManager, Fails) {
  QORIZephImportManager* manager = nullptr;
  // The manager is made but not put into an import scope, so it is not current. It is still needed
  // directly, to supply a valid element, so that a null element cannot be the cause of the
  // failure.
  ASSERT_FALSE(FAILED(QORZephArchive::FromEntries(
      {TextEntry("texmat.xml", "<TextureMaterial texture=\"tex.png\"/>")}, manager)));
  QORLightXmlElementItf* element = nullptr;
  ASSERT_FALSE(FAILED(manager->GetEntryRootElement(QORUnicodeString("texmat.xml"), element)));
  {
    // The inner block ends the service object before the manager is released.
    QORRmaImportServices services;
    ASSERT_EQ(nullptr, Access::ImportManager(services));
    QORGraphicMaterial* material = nullptr;
    EXPECT_EQ(E_FAIL, Access::LoadTextureMaterial(services, element, material));
    EXPECT_EQ(nullptr, material);
  }
  manager->Release();
}

TEST_F(LoadTextureMaterialTest, StubsLeaveTheMaterial) {
  QORGraphicMaterial* material = nullptr;
  EXPECT_EQ(S_OK, Access::LoadBasicMaterialFromID(*_services, 3, material));
  EXPECT_EQ(S_OK, Access::LoadTextureMaterialFromID(*_services, 3, material));
  EXPECT_EQ(nullptr, material);
  QORGraphicMaterial* given = new QORGraphicMaterial();
  material = given;
  EXPECT_EQ(S_OK, Access::LoadBasicMaterialFromID(*_services, 0, material));
  EXPECT_EQ(S_OK, Access::LoadTextureMaterialFromID(*_services, 0, material));
  EXPECT_EQ(given, material);
  Discard(material);
}

}  // namespace
