// The basic material: accepted values, what the material reads back, the
// environment image with the reflectivity in its alpha bytes, and who holds
// that image afterwards.
#include <cmath>
#include <limits>

#include "BuilderTestSupport.h"
#include "QORTestImageFiles.h"

using namespace qortest;

namespace {

// Common ground for the tests here. SetUp makes an archive with one linkable image, id 5 with
// alpha 33, and a service object over it. A test then edits _in, calls Build and reads the
// material back. With _in.link left alone, the reflected image comes from the default file that
// BuilderFixture wrote with alpha 200, so another alpha in the result shows that the fill ran.
class BasicMaterialTest : public BuilderFixture {
protected:
  void SetUp() override {
    _services = &Services({RepImageEntry({Listed(5, "reflect.png")}), BinaryEntry("reflect.png", RgbaPNG(33))});
  }
  // The pointer goes in and out: null asks for a new material, anything else is filled in place,
  // and a failed build leaves it as it came.
  HRESULT Build(QORGraphicMaterial*& material) { return BuildBasic(*_services, _in, material); }

  Lighting _in;
  // Borrowed from the unique_ptr of the same name, private in BuilderFixture. Another call to
  // Services destroys that object and leaves this pointer dangling, so a test that calls it must
  // go on with the reference it returns.
  QORRmaImportServices* _services = nullptr;
};

TEST_F(BasicMaterialTest, SetsColoursCoefficientsAndTheEnvironmentImage) {
  QORGraphicMaterial* material = nullptr;
  ASSERT_EQ(S_OK, Build(material));
  ASSERT_NE(nullptr, material);

  int active = 0;
  // Activation is set on a material the builder created itself; MaterialPassedInIsChangedInPlace
  // shows that a caller's material doesn't get it.
  EXPECT_EQ(1, material->GetMaterialPropertiesActivation(active));
  EXPECT_EQ(1, active);
  // The new material comes back with no reference counted, so the test has to end its life itself.
  EXPECT_EQ(0, material->GetReferenceNumber());

  // Exact comparison works because narrowing the double 0.1 gives the same float as the literal
  // 0.1f.
  EXPECT_EQ(0.1f, Coefficient(*material, QORAmbientCoefficient));
  EXPECT_EQ(0.7f, Coefficient(*material, QORDiffuseCoefficient));
  EXPECT_EQ(0.3f, Coefficient(*material, QORSpecularCoefficient));
  EXPECT_EQ(0.25f, Coefficient(*material, QORTransparencyCoefficient));
  EXPECT_EQ(0.1f, Coefficient(*material, QORReflectivityCoefficient));
  EXPECT_EQ(-1.0f, Coefficient(*material, QORShininessCoefficient));  // 1 - 8^(1/3)

  const Color ambient = ColorOf(*material, QORAmbientColor);
  const Color diffuse = ColorOf(*material, QORDiffuseColor);
  const Color specular = ColorOf(*material, QORSpecularColor);
  EXPECT_EQ(0.11f, ambient.r);
  EXPECT_EQ(0.12f, ambient.g);
  EXPECT_EQ(0.13f, ambient.b);
  EXPECT_EQ(0.21f, diffuse.r);
  EXPECT_EQ(0.22f, diffuse.g);
  EXPECT_EQ(0.23f, diffuse.b);
  EXPECT_EQ(0.31f, specular.r);
  EXPECT_EQ(0.32f, specular.g);
  EXPECT_EQ(0.33f, specular.b);

  int function = -1;
  EXPECT_EQ(1, material->GetMappingFunction(function));
  EXPECT_EQ(QORReflectionMapping, function);
  EXPECT_EQ(1, material->GetTextureFunction(function));
  EXPECT_EQ(QORTextureModulate, function);

  // The default image, in four bytes a pixel, alpha 0.1 * 255 truncated,
  // held by the material alone.
  const QORTexturePixelImage* image = material->GetTextureImage();
  // ASSERT rather than EXPECT, since the lines below dereference the image.
  ASSERT_NE(nullptr, image);
  EXPECT_EQ(QORPixelFormatRGBA, image->GetFormat());
  EXPECT_EQ(std::vector<int>({25, 25}), Alphas(image));
  EXPECT_EQ(1, image->GetReferenceNumber());
  Discard(material);
}

TEST_F(BasicMaterialTest, NarrowsToTheNearestFloat) {
  // Halfway between two floats above 1.0 is rounded to the even one; one
  // step past it rounds up.
  const double half = 1.0 + std::ldexp(1.0, -24);
  // Floats just above 1.0 are 2^-23 apart, so 1 + 2^-24 is a tie and goes to 1.0. The next double
  // up is past the tie and becomes 1 + 2^-23.
  _in.ambientCoef = half;
  _in.diffuseCoef = std::nextafter(half, 2.0);
  // Far beyond the largest finite float, about 3.4e38. The build is expected to succeed and keep
  // the sign on an infinity.
  _in.ambient[0] = 1e300;
  _in.ambient[1] = -1e300;
  QORGraphicMaterial* material = nullptr;
  ASSERT_EQ(S_OK, Build(material));
  EXPECT_EQ(1.0f, Coefficient(*material, QORAmbientCoefficient));
  EXPECT_EQ(0x1.000002p0f, Coefficient(*material, QORDiffuseCoefficient));  // the float after 1
  const Color ambient = ColorOf(*material, QORAmbientColor);
  EXPECT_EQ(std::numeric_limits<float>::infinity(), ambient.r);
  EXPECT_EQ(-std::numeric_limits<float>::infinity(), ambient.g);
  Discard(material);
}

// Each of the fifteen numbers, set to -1.0, fails the build before anything
// exists.
TEST_F(BasicMaterialTest, AnyMissingValueFailsBeforeAnythingIsCreated) {
  for (int which = 0; which < 15; ++which) {
    SCOPED_TRACE(which);
    // Fresh defaults on each pass, so exactly one value is missing at a time.
    Lighting in;
    // The order here gives the trace its meaning: a failure traced as 13 is the transparency. A
    // new required number must be added here, with both counts raised.
    double* values[15] = {&in.ambientCoef, &in.ambient[0], &in.ambient[1], &in.ambient[2], &in.diffuseCoef,
                          &in.diffuse[0], &in.diffuse[1], &in.diffuse[2], &in.specularCoef, &in.specular[0],
                          &in.specular[1], &in.specular[2], &in.specularExponent, &in.transparency,
                          &in.reflectivity};
    *values[which] = -1.0;
    QORGraphicMaterial* material = nullptr;
    EXPECT_EQ(E_FAIL, BuildBasic(*_services, in, material));
    EXPECT_EQ(nullptr, material);
  }

  // A material passed in is left as it was.
  QORGraphicMaterial* given = new QORGraphicMaterial();
  // A second pointer, because Build takes its argument by reference and could replace it; given
  // stays as the value to compare with.
  QORGraphicMaterial* material = given;
  _in.transparency = -1.0;
  EXPECT_EQ(E_FAIL, Build(material));
  EXPECT_EQ(given, material);
  float value = 0.0f;
  // A return of 0 means the coefficient was never set, so the failure came before the transparency
  // was written to the material.
  EXPECT_EQ(0, given->GetCoefficient(QORTransparencyCoefficient, value));
  Discard(material);
}

TEST_F(BasicMaterialTest, MissingColourArrayFails) {
  QORGraphicMaterial* material = nullptr;
  // Calls the builder directly because Build passes the arrays inside _in, which can't be null.
  // The other values are valid, which leaves the null ambient array as the one cause of failure.
  EXPECT_EQ(E_FAIL, Access::BuildBasicMaterial(*_services, 0.1, nullptr, 0.2, _in.diffuse, 0.3, _in.specular, 8.0,
                                               0.0, 0.0, QORUnicodeString(), material));
  EXPECT_EQ(nullptr, material);
}

TEST_F(BasicMaterialTest, OnlyExactlyMinusOneCountsAsMissing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Close to the missing mark but not equal to it. It must also stay apart from -1 after
  // narrowing: the nearest float is one step of 2^-23 further out, -1.00000012.
  _in.transparency = -1.0000001;
  // NaN compares unequal to everything, -1.0 included, so it passes as a present value and reaches
  // the material.
  _in.ambientCoef = nan;
  _in.diffuse[1] = nan;
  QORGraphicMaterial* material = nullptr;
  ASSERT_EQ(S_OK, Build(material));
  EXPECT_EQ(-1.00000012f, Coefficient(*material, QORTransparencyCoefficient));
  EXPECT_TRUE(std::isnan(Coefficient(*material, QORAmbientCoefficient)));
  EXPECT_TRUE(std::isnan(ColorOf(*material, QORDiffuseColor).g));
  Discard(material);
}

struct SpecularCase {
  double coefficient;
  float expected;
};
// Test names show the case, not its bytes.
void PrintTo(const SpecularCase& c, std::ostream* out) { *out << "coefficient " << c.coefficient; }

class BasicSpecularTest : public BasicMaterialTest, public ::testing::WithParamInterface<SpecularCase> {};

// Values above 1.0 come back as 1.0, so 1.7 reads 1.0, while -5.0 passes through unchanged because
// there is no lower bound.
TEST_P(BasicSpecularTest, SpecularCoefficientIsCappedFromAboveOnly) {
  _in.specularCoef = GetParam().coefficient;
  QORGraphicMaterial* material = nullptr;
  ASSERT_EQ(S_OK, Build(material));
  EXPECT_EQ(GetParam().expected, Coefficient(*material, QORSpecularCoefficient));
  Discard(material);
}

// 1.0 sits on the cap itself. -1.0 can't be a case here, since it counts as missing and fails the
// build.
INSTANTIATE_TEST_SUITE_P(Cap, BasicSpecularTest,
                         ::testing::Values(SpecularCase{1.7, 1.0f}, SpecularCase{1.0, 1.0f},
                                           SpecularCase{-0.3, -0.3f}, SpecularCase{0.5, 0.5f},
                                           SpecularCase{-5.0, -5.0f}));

TEST_F(BasicMaterialTest, NotANumberSpecularStaysOne) {
  _in.specularCoef = std::numeric_limits<double>::quiet_NaN();
  QORGraphicMaterial* material = nullptr;
  ASSERT_EQ(S_OK, Build(material));
  // NaN isn't greater than 1.0, so the cap doesn't replace it. It needs isnan because NaN never
  // equals itself under EXPECT_EQ.
  EXPECT_TRUE(std::isnan(Coefficient(*material, QORSpecularCoefficient)));
  Discard(material);
}

struct ExponentCase {
  double exponent;
  float expected;  // NaN: a not-a-number
};
// Test names show the case, not its bytes.
void PrintTo(const ExponentCase& c, std::ostream* out) { *out << "exponent " << c.exponent; }

class BasicExponentTest : public BasicMaterialTest, public ::testing::WithParamInterface<ExponentCase> {};

// The power is taken over the reals, so a negative exponent value gives NaN. A signed cube root
// would instead turn -8 into -2 and the shininess into 3.
TEST_P(BasicExponentTest, ShininessIsOneMinusTheCubeRootAsARealPower) {
  _in.specularExponent = GetParam().exponent;
  QORGraphicMaterial* material = nullptr;
  ASSERT_EQ(S_OK, Build(material));
  const float value = Coefficient(*material, QORShininessCoefficient);
  // A NaN in the case stands for "expect NaN", which equality could not check.
  if (std::isnan(GetParam().expected))
    EXPECT_TRUE(std::isnan(value)) << value;
  else
    EXPECT_EQ(GetParam().expected, value);
  Discard(material);
}

// The plain ends are 1 - 1 = 0 for an exponent of 1 and 1 - 0 = 1 for an exponent of 0.
INSTANTIATE_TEST_SUITE_P(
    Exponents, BasicExponentTest,
    ::testing::Values(ExponentCase{1.0, 0.0f}, ExponentCase{0.0, 1.0f},
                      ExponentCase{-8.0, std::numeric_limits<float>::quiet_NaN()},
                      ExponentCase{-0.5, std::numeric_limits<float>::quiet_NaN()},
                      // 27 to the power of the double nearest a third is
                      // just under 3; one minus it narrows to -2.
                      ExponentCase{27.0, -2.0f}));

struct FillCase {
  const char* name;
  // The fill is this times 255, truncated toward zero and cut to its low byte: 2.0 gives 510,
  // which is 0x1FE and so 254; -0.5 gives -127.5, then -127, and 256 - 127 is 129.
  double reflectivity;
  int alpha;
};
// Test names show the case, not its bytes.
void PrintTo(const FillCase& c, std::ostream* out) { *out << c.name; }

class BasicFillTest : public BasicMaterialTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(BasicFillTest, ReflectivityFillsTheAlphaOfEveryPixel) {
  _in.reflectivity = GetParam().reflectivity;
  QORGraphicMaterial* material = nullptr;
  ASSERT_EQ(S_OK, Build(material));
  const QORTexturePixelImage* image = material->GetTextureImage();
  ASSERT_NE(nullptr, image);
  EXPECT_EQ(std::vector<int>({GetParam().alpha, GetParam().alpha}), Alphas(image));
  // Colour bytes are untouched.
  const unsigned char* pixels = image->GetPixels();
  // Skips indexes 3 and 7, the alpha bytes of the two pixels, and compares the rest with what
  // RgbaPixels wrote.
  EXPECT_EQ(Bytes({10, 20, 30, 40, 50, 60}), Bytes({pixels[0], pixels[1], pixels[2], pixels[4], pixels[5], pixels[6]}));
  Discard(material);
}

// Huge still fits in 64 bits, and its expected byte is computed with the same double arithmetic
// because rounding decides the low bits. The names become part of the test names, so they must be
// unique and purely alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Reflectivities, BasicFillTest,
    ::testing::Values(FillCase{"Zero", 0.0, 0}, FillCase{"HalfTruncates", 0.5, 127}, FillCase{"One", 1.0, 255},
                      // The lowest 8 bits of the truncated value.
                      FillCase{"AboveOneWraps", 2.0, 254}, FillCase{"NegativeWraps", -0.5, 129},
                      FillCase{"Huge", 1e18 / 255.0, static_cast<int>(static_cast<int64_t>(1e18 / 255.0 * 255.0) & 0xFF)},
                      // Without a 64-bit truncation the fill byte is 0.
                      FillCase{"NotANumber", std::numeric_limits<double>::quiet_NaN(), 0},
                      FillCase{"Infinite", std::numeric_limits<double>::infinity(), 0},
                      FillCase{"PastInt64", 1e300, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BasicMaterialTest, ThreeByteDefaultIsConvertedBeforeTheFill) {
  // Three bytes a pixel leave no room for alpha, so the image must be widened before the fill can
  // write 127.
  WriteDefaultEnvironmentImage(EncodePNG(1, 1, 3, Bytes{1, 2, 3}));
  _in.reflectivity = 0.5;
  QORGraphicMaterial* material = nullptr;
  ASSERT_EQ(S_OK, Build(material));
  const QORTexturePixelImage* image = material->GetTextureImage();
  ASSERT_NE(nullptr, image);
  ASSERT_EQ(4, image->GetbytesPerPixel());
  // Guards the comparison below, which reads exactly four bytes from the pixel pointer.
  ASSERT_EQ(4, image->GetByteCount());
  EXPECT_EQ(Bytes({1, 2, 3, 127}), Bytes(image->GetPixels(), image->GetPixels() + 4));
  Discard(material);
}

TEST_F(BasicMaterialTest, WithoutEnvironmentImageTheMaterialHasNone) {
  RemoveDefaultEnvironmentImage();
  QORGraphicMaterial* material = nullptr;
  ASSERT_EQ(S_OK, Build(material));
  ASSERT_NE(nullptr, material);
  EXPECT_EQ(nullptr, material->GetTextureImage());
  int function = -1;
  // Without an image neither function is set, but the reflectivity coefficient is still stored.
  EXPECT_EQ(0, material->GetMappingFunction(function));
  EXPECT_EQ(0, material->GetTextureFunction(function));
  EXPECT_EQ(0.1f, Coefficient(*material, QORReflectivityCoefficient));
  Discard(material);
}

TEST_F(BasicMaterialTest, MaterialPassedInIsChangedInPlace) {
  QORGraphicMaterial* given = new QORGraphicMaterial();
  // A value unlike the 0.1 in _in, so reading 0.1 afterwards proves that it was overwritten.
  given->SetCoefficient(QORAmbientCoefficient, 0.9f);
  QORGraphicMaterial* material = given;
  ASSERT_EQ(S_OK, Build(material));
  EXPECT_EQ(given, material);
  int active = 0;
  EXPECT_EQ(0, given->GetMaterialPropertiesActivation(active));
  EXPECT_EQ(0.1f, Coefficient(*given, QORAmbientCoefficient));
  EXPECT_NE(nullptr, given->GetTextureImage());
  Discard(material);
}

// A listed environment image is shown by every material that names it:
// each material reflects a private copy with its own reflectivity, and the
// listed image keeps its pixels.
TEST_F(BasicMaterialTest, SharedEnvironmentImageKeepsItsAlpha) {
  const std::string path = _files.file("env.png");
  WriteFile(path, RgbaPNG(77));
  WriteSettings("EnvImagePath = " + path + "\nEnvImageType = 0\n");
  // Something else already shows the settings image.
  QORTexturePixelImage* listed = QORTexturePixelImage::GetImage(QORString(path), QORReadOnly);
  ASSERT_NE(nullptr, listed);

  QORGraphicMaterial* first = nullptr;
  QORGraphicMaterial* second = nullptr;
  _in.reflectivity = 0.5;
  ASSERT_EQ(S_OK, Build(first));
  _in.reflectivity = 1.0;
  ASSERT_EQ(S_OK, Build(second));

  EXPECT_EQ(std::vector<int>({77, 77}), Alphas(listed));
  // Only the reference taken by this test is left, so both builds gave back any they took on the
  // listed image.
  EXPECT_EQ(1, listed->GetReferenceNumber());
  ASSERT_NE(nullptr, first->GetTextureImage());
  ASSERT_NE(nullptr, second->GetTextureImage());
  EXPECT_NE(listed, first->GetTextureImage());
  EXPECT_NE(first->GetTextureImage(), second->GetTextureImage());
  EXPECT_EQ(std::vector<int>({127, 127}), Alphas(first->GetTextureImage()));
  EXPECT_EQ(std::vector<int>({255, 255}), Alphas(second->GetTextureImage()));
  EXPECT_EQ(1, first->GetTextureImage()->GetReferenceNumber());
  // The copy has no listed path, so a later lookup by path can't find an image with altered alpha.
  EXPECT_TRUE(first->GetTextureImage()->GetListedPath().IsEmpty());

  // Destroying one material leaves the other's and the listed image.
  Discard(first);
  EXPECT_EQ(std::vector<int>({255, 255}), Alphas(second->GetTextureImage()));
  EXPECT_EQ(std::vector<int>({77, 77}), Alphas(listed));
  Discard(second);
  listed->SubReference();
}

// Listed but held by nobody else: still copied, so a later material that
// loads the same path gets the file's pixels.
TEST_F(BasicMaterialTest, ListedImageHeldByNobodyElseIsNotFilledInPlace) {
  _in.link = Urn(5);
  // Gives fill byte 0, unlike the file's alpha of 33, so a missing fill would show.
  _in.reflectivity = 0.0;
  QORGraphicMaterial* material = nullptr;
  ASSERT_EQ(S_OK, Build(material));
  ASSERT_NE(nullptr, material->GetTextureImage());
  EXPECT_EQ(std::vector<int>({0, 0}), Alphas(material->GetTextureImage()));
  EXPECT_EQ(1, material->GetTextureImage()->GetReferenceNumber());
  // The extracted file's listed image went with its last reference.
  EXPECT_EQ(nullptr, QORTexturePixelImage::GetImageFromList(QORString(Out("reflect.png"))));
  Discard(material);
}

// A grey 12x1 and an RGB 4x1 image may hold the same 12 bytes. Shown as
// textures, then reflected, each reflection is its own image converted:
// its own colours and 4 bytes a pixel of its own size.
TEST_F(BasicMaterialTest, ReflectionsOfEqualBytesInOtherShapesAreEachTheirOwn) {
  Bytes bytes(12);
  // Runs from 10 to 230 in steps of 20, with no overflow and no repeats, so a misplaced byte is
  // visible.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(10 + 20 * i);
  // Replaces the service object from SetUp, so _services must not be used in the rest of this
  // test.
  QORRmaImportServices& services =
      Services({RepImageEntry({Listed(1, "grey.png"), Listed(2, "rgb.png")}),
                BinaryEntry("grey.png", EncodePNG(12, 1, 1, bytes)), BinaryEntry("rgb.png", EncodePNG(4, 1, 3, bytes))});
  std::vector<QORGraphicMaterial*> materials;
  for (unsigned id : {1u, 2u}) {
    Lighting lighting;
    Texturing texturing;
    texturing.urn = Urn(id);
    QORGraphicMaterial* textured = nullptr;
    ASSERT_EQ(S_OK, BuildTextured(services, lighting, texturing, textured));
    // The textured materials stay alive until the end, so the source images are still in use while
    // the reflections are built.
    materials.push_back(textured);
  }
  QORGraphicMaterial* reflections[2] = {nullptr, nullptr};
  for (unsigned id : {1u, 2u}) {
    Lighting lighting;
    lighting.link = Urn(id);
    lighting.reflectivity = 0.5;
    ASSERT_EQ(S_OK, BuildBasic(services, lighting, reflections[id - 1]));
    materials.push_back(reflections[id - 1]);
  }
  Bytes grey, rgb;
  // Each grey byte becomes three equal colour bytes plus alpha 127, which makes 48 bytes; the RGB
  // image makes 4 pixels and 16 bytes.
  for (unsigned char g : bytes) grey.insert(grey.end(), {g, g, g, 127});
  for (size_t i = 0; i < bytes.size(); i += 3) rgb.insert(rgb.end(), {bytes[i], bytes[i + 1], bytes[i + 2], 127});
  const struct {
    const QORTexturePixelImage* image;
    int width;
    const Bytes& pixels;
  } expected[] = {{reflections[0]->GetTextureImage(), 12, grey}, {reflections[1]->GetTextureImage(), 4, rgb}};
  for (const auto& reflection : expected) {
    EXPECT_NE(nullptr, reflection.image);
    // Continues rather than asserting, so that the materials are still discarded after a failure.
    if (!reflection.image) continue;
    int width = 0, height = 0;
    reflection.image->GetSize(width, height);
    EXPECT_EQ(reflection.width, width);
    EXPECT_EQ(1, height);
    EXPECT_EQ(static_cast<long long>(reflection.pixels.size()), reflection.image->GetByteCount());
    EXPECT_EQ(reflection.pixels, PixelsOf(*reflection.image));
  }
  for (QORGraphicMaterial*& material : materials) Discard(material);
}

TEST_F(BasicMaterialTest, LinkThatFailsGivesNoImage) {
  // The archive lists only id 5. The build succeeds without an image and doesn't fall back to the
  // default, which does exist here.
  _in.link = Urn(9);
  QORGraphicMaterial* material = nullptr;
  ASSERT_EQ(S_OK, Build(material));
  EXPECT_EQ(nullptr, material->GetTextureImage());
  Discard(material);
}

// The material alone holds its image: destroying it frees the image, and
// a referenced material survives Destroy.
TEST_F(BasicMaterialTest, ReferencesBalance) {
  QORGraphicMaterial* material = nullptr;
  ASSERT_EQ(S_OK, Build(material));
  // Raises the count from 0 to 1, which is what keeps the material alive through Destroy.
  material->AddReference();
  material->Destroy();
  EXPECT_NE(nullptr, material->GetTextureImage());
  EXPECT_EQ(1, material->GetTextureImage()->GetReferenceNumber());
  material->SubReference();  // frees material and image; the fixture counts
}

}  // namespace
