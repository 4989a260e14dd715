// The material reference reader on whole small archives: builder choice,
// reference matching, repeated builds, the cache and bad input.
#include <ostream>
#include <string>
#include <vector>

#include "QORMathTransformation.h"
#include "QORRmaMappingOperator.h"
#include "ReaderTestSupport.h"

using namespace qortest;

namespace {

// Feeds the reader small archives put together in memory, resolves reference ids against them, and
// checks the result code, the material handed out and the entries left in the cache. The cache
// outlives a single call, so a test that reuses a key either flushes first, has only failed builds
// behind it that left no entry, or is about the hit itself. The number of cache entries doubles as
// the number of builds, because a feature that ends with a material adds one entry even under a
// repeated key. FeatureFixture narrows this to one feature under reference 7, and two
// parameterized suites cover builder choice and reference matching.
class MaterialReaderTest : public ReaderFixture {};

// ---- builder table ----------------------------------------------------------

enum class Kind { Basic, Textured, Mapped, Shader };
// GoogleTest finds this overload by argument-dependent lookup and uses it in failure messages, so
// a mismatch reads as "Mapped" instead of raw bytes.
void PrintTo(Kind kind, std::ostream* os) {
  // Indexed by the enumerator's value, so the order must follow Kind: Kind::Mapped is 2 and picks
  // the third string.
  const char* names[] = {"Basic", "Textured", "Mapped", "Shader"};
  *os << names[static_cast<int>(kind)];
}

// One row of the builder table. The two booleans say which property sets are added to the basic
// ones, and the mapping flag goes to the resolve call unchanged.
struct BuilderCase {
  // Also becomes the suffix of the generated test name, so it must be unique in the table and hold
  // only letters, digits or underscores.
  const char* name;
  bool shader;
  bool texture;
  unsigned char mappingFlag;
  Kind expected;
};
void PrintTo(const BuilderCase& c, std::ostream* os) { *os << c.name; }

// The texture's wrapping modes: U clamps (0), V repeats (1), so that two
// modes handed over in each other's place show.
void ExpectWrapping(const QORGraphicMaterial* material) {
  // Starts at a value that is neither mode, so a getter that reports success without writing is
  // caught.
  int wrapping = -1;
  // A failed ASSERT leaves only this helper; the calling test carries on with its next statement.
  ASSERT_TRUE(material->GetTextureWrapping(QORComposanteU, wrapping));
  EXPECT_EQ(wrapping, QORTextureClamp);
  ASSERT_TRUE(material->GetTextureWrapping(QORComposanteV, wrapping));
  EXPECT_EQ(wrapping, QORTextureRepeat);
}

// The kind of material a feature became.
Kind KindOf(const QORGraphicMaterial& material) {
  int shaderType = -1;
  // The shader is tested first because a shader material has no texture image of its own and would
  // otherwise be classed as Basic. All three conditions must hold, or the material falls through
  // to the texture checks.
  if (material.getShaderMode(shaderType) != 0 && shaderType == 5 && material.GetShader()) return Kind::Shader;
  // Holds only while no environment image is installed: a reflecting basic material then has a
  // texture image too and would be classed as Textured.
  if (!material.GetTextureImage()) return Kind::Basic;
  // The operator's type is all that separates the two textured kinds. A dynamic_cast of a null
  // pointer gives null, so a material without an operator counts as Textured.
  return dynamic_cast<const QORRmaMappingOperator*>(material.GetMappingOperator()) ? Kind::Mapped : Kind::Textured;
}

// Shader mode 1 (external shaders available) and a resolve of the one
// feature of reference 7, with a placement that scales by 2 and moves.
class FeatureFixture : public ReaderFixture {
protected:
  // Set in the constructor so that the mode is in force before the test body resolves anything.
  FeatureFixture() { QORSetShaderMode(1); }
  // Returns whatever pointer the call left, even after a failed expectation, so callers check for
  // null first. The caller gets no reference of its own: the pointer is good only as long as the
  // cache entry holds it.
  QORGraphicMaterial* ResolveFeature(const Props& props, unsigned char mappingFlag) {
    Import(SimpleArchive(7, {Feature(props)}));
    QORGraphicMaterial* material = nullptr;
    // The placement is passed even with mapping flag 0; the unmapped tests rely on it being
    // ignored then. EXPECT is used because ASSERT does not compile in a function that returns a
    // value.
    EXPECT_EQ(Resolve("urn:qor:ref#7", material, mappingFlag, &_placement), S_OK);
    return material;
  }

  // Nine matrix values with 2 on the diagonal, then the translation 1, 2, 3.
  const double _values[12] = {2, 0, 0, 0, 2, 0, 0, 0, 2, 1, 2, 3};
  // Must stay declared after _values: members are initialized in declaration order, and this one
  // reads the array.
  QORMathTransformation _placement{_values, 12};
};

class BuilderChoiceTest : public FeatureFixture, public ::testing::WithParamInterface<BuilderCase> {};

// Property sets are added on top of the basic ones, so a row with both shader and texture offers
// the reader a real choice and the result shows which one wins.
TEST_P(BuilderChoiceTest, FeatureChoosesItsBuilder) {
  const BuilderCase& c = GetParam();
  Props props = BasicProps();
  if (c.texture) props = With(props, TextureProps());
  if (c.shader) props = With(props, ShaderProps());
  const QORGraphicMaterial* material = ResolveFeature(props, c.mappingFlag);
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(KindOf(*material), c.expected);
}

// ShaderOverTexture also sets the mapping flag, so the shader has to win over both texture
// builders. BasicIgnoresMapping shows that the flag alone, without texture properties, selects
// nothing.
INSTANTIATE_TEST_SUITE_P(Table, BuilderChoiceTest,
                         ::testing::Values(BuilderCase{"ShaderOverTexture", true, true, 1, Kind::Shader},
                                           BuilderCase{"ShaderOnly", true, false, 0, Kind::Shader},
                                           BuilderCase{"TextureUnmapped", false, true, 0, Kind::Textured},
                                           BuilderCase{"TextureMapped", false, true, 1, Kind::Mapped},
                                           BuilderCase{"BasicUnmapped", false, false, 0, Kind::Basic},
                                           BuilderCase{"BasicIgnoresMapping", false, false, 1, Kind::Basic}),
                         [](const auto& info) { return std::string(info.param.name); });

class FeatureValuesTest : public FeatureFixture {};

TEST_F(FeatureValuesTest, ResolvedMaterialIsCachedHoldingItsOnlyReference) {
  const QORGraphicMaterial* material = ResolveFeature(BasicProps(), 0);
  ASSERT_NE(material, nullptr);
  // Stops the test here on a wrong size, because the checks below read entry 1; entries are
  // counted from 1.
  ASSERT_EQ(CacheSize(), 1);
  EXPECT_EQ(CacheKey(1), "7");
  EXPECT_EQ(CacheMaterial(1), material);
  // The one reference belongs to the cache. Handing the material out adds none, so whoever wants
  // to keep it past a flush has to take a reference.
  EXPECT_EQ(material->GetReferenceNumber(), 1);
}

TEST_F(FeatureValuesTest, ShaderMaterialCarriesTheShaderParameters) {
  const QORGraphicMaterial* material = ResolveFeature(With(BasicProps(), ShaderProps()), 0);
  ASSERT_NE(material, nullptr);
  const QORIShader* shader = material->GetShader();
  ASSERT_NE(shader, nullptr);
  const QORIShader::Parameter* gloss = shader->GetParameter(shader->FindParameter("gloss"));
  ASSERT_NE(gloss, nullptr);
  EXPECT_TRUE(gloss->isSet);
  EXPECT_FLOAT_EQ(gloss->values[0], 0.75f);
  // The picture reaches the shader as a parameter, while the material's own texture image and
  // mapping operator stay null.
  const QORIShader::Parameter* picture = shader->GetParameter(shader->FindParameter("picture"));
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(picture->isSet);
  EXPECT_EQ(material->GetTextureImage(), nullptr);
  EXPECT_EQ(material->GetMappingOperator(), nullptr);
}

TEST_F(FeatureValuesTest, TexturedMaterialCarriesFunctionAndWrapping) {
  const QORGraphicMaterial* material = ResolveFeature(With(BasicProps(), TextureProps()), 0);
  ASSERT_NE(material, nullptr);
  int function = -1;
  ASSERT_TRUE(material->GetTextureFunction(function));
  EXPECT_EQ(function, 2);
  ExpectWrapping(material);
  // The variable still holds 2 from the texture function, so a getter that leaves it untouched
  // fails the check for 0.
  ASSERT_TRUE(material->GetMappingFunction(function));
  EXPECT_EQ(function, 0);
  EXPECT_EQ(material->GetMappingOperator(), nullptr);
}

TEST_F(FeatureValuesTest, MappedMaterialCarriesThePlacement) {
  const QORGraphicMaterial* material = ResolveFeature(With(BasicProps(), TextureProps()), 1);
  ASSERT_NE(material, nullptr);
  // The cast is needed for the getters used below and also proves that the mapping operator is of
  // the expected type.
  auto* mapping = dynamic_cast<const QORRmaMappingOperator*>(material->GetMappingOperator());
  ASSERT_NE(mapping, nullptr);
  EXPECT_EQ(mapping->GetType(), QORMappingCylindrical);
  int function = -1;
  ASSERT_TRUE(material->GetTextureFunction(function));
  EXPECT_EQ(function, 2);
  ExpectWrapping(material);
  float value = 0;
  // The five numbers read from here on are all different (0.5, 0.125, 0.25, 2 and 1), so two
  // values stored in each other's place, or one left over from the previous getter, would show.
  ASSERT_TRUE(mapping->GetTranslationS(value));
  EXPECT_FLOAT_EQ(value, 0.5f);
  ASSERT_TRUE(mapping->GetTranslationT(value));
  EXPECT_FLOAT_EQ(value, 0.125f);
  ASSERT_TRUE(mapping->GetRotation(value));
  EXPECT_FLOAT_EQ(value, 0.25f);
  ASSERT_TRUE(mapping->GetScaleT(value));
  EXPECT_FLOAT_EQ(value, 2.0f);
  ASSERT_TRUE(mapping->GetScaleS(value));
  EXPECT_FLOAT_EQ(value, 1.0f);
  unsigned char flip = 0;
  ASSERT_TRUE(mapping->GetFlipS(flip));
  EXPECT_EQ(flip, 1);
  // The variable still holds 1 from the S flip, so the 0 must really have been written.
  ASSERT_TRUE(mapping->GetFlipT(flip));
  EXPECT_EQ(flip, 0);
  QORMathTransformation matrix;
  ASSERT_TRUE(mapping->GetMatrix(matrix));
  // Compares the whole matrix, so both the scaling by 2 and the translation have to arrive
  // unchanged.
  EXPECT_TRUE(matrix == _placement);
}

TEST_F(FeatureValuesTest, BasicMaterialWithoutEnvironmentImageHasNoTexture) {
  const QORGraphicMaterial* material = ResolveFeature(BasicProps(), 0);
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->GetTextureImage(), nullptr);
  EXPECT_EQ(material->GetMappingOperator(), nullptr);
  EXPECT_FLOAT_EQ(Coefficient(*material, QORDiffuseCoefficient), 0.5f);
}

TEST_F(MaterialReaderTest, BasicMaterialCarriesTheFeatureValues) {
  InstallEnvironmentImage();
  Import(SimpleArchive(3, {Feature(With(BasicProps("0.5", "0.5"), {{"Transparency", "0.375"}}))}));
  QORGraphicMaterial* material = nullptr;
  // An id without a # is taken as the reference itself, so "3" needs no prefix.
  ASSERT_EQ(Resolve("3", material), S_OK);
  ASSERT_NE(material, nullptr);
  float r = 0, g = 0, b = 0;
  // The nine colour components run from 0.1 to 0.9 without repeats, so a swapped channel or a
  // colour stored under another kind would fail.
  ASSERT_TRUE(material->GetColor(QORAmbientColor, r, g, b));
  EXPECT_FLOAT_EQ(r, 0.1f);
  EXPECT_FLOAT_EQ(g, 0.2f);
  EXPECT_FLOAT_EQ(b, 0.3f);
  ASSERT_TRUE(material->GetColor(QORDiffuseColor, r, g, b));
  EXPECT_FLOAT_EQ(r, 0.4f);
  EXPECT_FLOAT_EQ(g, 0.5f);
  EXPECT_FLOAT_EQ(b, 0.6f);
  ASSERT_TRUE(material->GetColor(QORSpecularColor, r, g, b));
  EXPECT_FLOAT_EQ(b, 0.9f);
  EXPECT_FLOAT_EQ(Coefficient(*material, QORAmbientCoefficient), 0.25f);
  EXPECT_FLOAT_EQ(Coefficient(*material, QORSpecularCoefficient), 0.75f);
  EXPECT_FLOAT_EQ(Coefficient(*material, QORShininessCoefficient), 0.5f);  // 1 - 0.125^(1/3)
  EXPECT_FLOAT_EQ(Coefficient(*material, QORReflectivityCoefficient), 0.5f);
  EXPECT_FLOAT_EQ(Coefficient(*material, QORTransparencyCoefficient), 0.375f);
  // The environment reflection of the default image.
  ASSERT_NE(material->GetTextureImage(), nullptr);
  int function = -1;
  ASSERT_TRUE(material->GetMappingFunction(function));
  // A plain texture gives 0 here, so 3 tells the environment reflection apart from a feature's own
  // texture.
  EXPECT_EQ(function, 3);
}

// ---- property reading -------------------------------------------------------

TEST_F(MaterialReaderTest, LaterScalarsReplaceAndListsAccumulate) {
  // This fixture does not set the shader mode itself, unlike FeatureFixture, so the test has to do
  // it before resolving.
  QORSetShaderMode(1);
  // The shader declares gloss and tint; names come in two lists, values in
  // two lists, and only accumulation lines them up.
  const Props props = {{"ExternalShaderFileLink", "urn:wrong#99"},
                       {"ExternalShaderFileLink", ShaderURN()},
                       {"ISLShaderFloatName", "['gloss']"},
                       {"ISLShaderFloatName", "['missing']"},
                       {"ISLShaderFloatValue", "[0.25]"},
                       {"ISLShaderFloatValue", "[0.5]"},
                       {"ISLShaderColorName", "['tint']"},
                       {"ISLShaderColorValue", "[0.1,0.2]"},
                       {"ISLShaderColorValue", "[0.3]"}};
  // Accumulated, the float names are gloss, missing and the values 0.25, 0.5, so gloss pairs with
  // 0.25 and the undeclared name is passed over. If the later list replaced the earlier one, only
  // missing would be left and gloss would stay unset. The link works the other way round: the
  // second one replaces the wrong one.
  Import(SimpleArchive(4, {Feature(props)}));
  QORGraphicMaterial* material = nullptr;
  ASSERT_EQ(Resolve("urn:qor:ref#4", material), S_OK);
  ASSERT_NE(material, nullptr);
  const QORIShader* shader = material->GetShader();
  ASSERT_NE(shader, nullptr);
  const QORIShader::Parameter* gloss = shader->GetParameter(shader->FindParameter("gloss"));
  ASSERT_NE(gloss, nullptr);
  ASSERT_TRUE(gloss->isSet);
  EXPECT_FLOAT_EQ(gloss->values[0], 0.25f);
  const QORIShader::Parameter* tint = shader->GetParameter(shader->FindParameter("tint"));
  ASSERT_NE(tint, nullptr);
  ASSERT_TRUE(tint->isSet);
  // The third component comes from the second list alone. Were the lists not joined, 0.3 would sit
  // at index 0.
  EXPECT_FLOAT_EQ(tint->values[2], 0.3f);
}

TEST_F(MaterialReaderTest, LaterScalarReplacesEarlierAndMalformedKeepsIt) {
  const Props props = With(BasicProps("0.5"), {{"DiffuseCoef", "0.125"}, {"DiffuseCoef", "abc"},
                                               {"DiffuseColor", "[0.9,x,]"}});
  // The diffuse coefficient is given as 0.5, then 0.125, then abc. The second replaces the first
  // and the third does not convert, so 0.125 must remain.
  Import(SimpleArchive(4, {Feature(props)}));
  QORGraphicMaterial* material = nullptr;
  ASSERT_EQ(Resolve("4", material), S_OK);
  ASSERT_NE(material, nullptr);
  EXPECT_FLOAT_EQ(Coefficient(*material, QORDiffuseCoefficient), 0.125f);
  // The later colour gives red only; green and blue keep what came before.
  float r = 0, g = 0, b = 0;
  ASSERT_TRUE(material->GetColor(QORDiffuseColor, r, g, b));
  EXPECT_FLOAT_EQ(r, 0.9f);
  EXPECT_FLOAT_EQ(g, 0.5f);
  EXPECT_FLOAT_EQ(b, 0.6f);
}

// A property that does not reach its value leaves it missing, and the basic
// build fails without a material.
TEST_F(MaterialReaderTest, NamesMatchExactlyAndBadValuesStayMissing) {
  const std::vector<Props> broken = {
      {{"diffusecoef", "0.5"}},     // letter case
      {{"DiffuseCoef ", "0.5"}},    // trailing blank
      {{"DiffuseCoef", "abc"}},     // does not convert
      {{"DiffuseCoef", ""}},        // empty value
      {{"", "0.5"}},                // no name
  };
  for (const Props& extra : broken) {
    Props props = BasicProps();
    // Takes out the good value so that the broken property is the only candidate. This depends on
    // DiffuseCoef being third in BasicProps; another order there would remove a different
    // property.
    props.erase(props.begin() + 2);  // DiffuseCoef
    props = With(props, extra);
    Import(SimpleArchive(9, {Feature(props)}));
    QORGraphicMaterial* material = nullptr;
    EXPECT_EQ(Resolve("9", material), E_FAIL) << extra[0].first << "=" << extra[0].second;
    EXPECT_EQ(material, nullptr);
    // An empty cache also keeps the rows independent: the next pass uses the same key 9 and must
    // read its own archive.
    EXPECT_EQ(CacheSize(), 0);
  }
}

TEST_F(MaterialReaderTest, EmptyFeatureFailsWithoutCaching) {
  Import(SimpleArchive(2, {Feature({})}));
  QORGraphicMaterial* material = nullptr;
  EXPECT_EQ(Resolve("urn:qor:ref#2", material), E_FAIL);
  EXPECT_EQ(material, nullptr);
  EXPECT_EQ(CacheSize(), 0);
}

TEST_F(MaterialReaderTest, FailedMappedBuildLeavesItsBasicMaterialCachedAndReturned) {
  InstallEnvironmentImage();
  Import(SimpleArchive(5, {Feature(With(BasicProps("0.5", "0.5"), TextureProps()))}));
  QORMathTransformation placement;
  QORGraphicMaterial* material = nullptr;
  // The same flag with an equally default-constructed placement succeeds in the cache-hit test
  // below, where no environment image is installed. Here the basic step already produced a
  // material, so the call fails and still sets the pointer; callers cannot take a failure code to
  // mean null.
  EXPECT_EQ(Resolve("5", material, 1, &placement), E_FAIL);
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->GetMappingOperator(), nullptr);
  int function = -1;
  ASSERT_TRUE(material->GetMappingFunction(function));
  EXPECT_EQ(function, 3);  // the environment reflection, not the texture
  ASSERT_EQ(CacheSize(), 1);
  EXPECT_EQ(CacheMaterial(1), material);
}

TEST_F(MaterialReaderTest, OnlyRenderingFeaturesAreBuilt) {
  // The first two features differ from the wanted alias by name and by letter case and carry 0.1.
  // The third has the exact alias under another tag and carries 0.3, so the coefficient shows
  // which one was built and that the tag does not matter.
  Import(SimpleArchive(6, {Feature(BasicProps("0.1"), "OtherAlias"), Feature(BasicProps("0.1"), "renderingfeature"),
                           Feature(BasicProps("0.3"), "RenderingFeature", "AnyTag")}));
  QORGraphicMaterial* material = nullptr;
  ASSERT_EQ(Resolve("6", material), S_OK);
  ASSERT_NE(material, nullptr);
  EXPECT_FLOAT_EQ(Coefficient(*material, QORDiffuseCoefficient), 0.3f);
  EXPECT_EQ(CacheSize(), 1);
}

// ---- repeated builds --------------------------------------------------------

TEST_F(MaterialReaderTest, TwoFeaturesBuildTwiceIntoOneMaterialAndReturnTheLastResult) {
  Import(SimpleArchive(7, {Feature(BasicProps("0.1")), Feature(BasicProps("0.3"))}));
  QORGraphicMaterial* material = nullptr;
  ASSERT_EQ(Resolve("urn:qor:ref#7", material), S_OK);
  ASSERT_NE(material, nullptr);
  EXPECT_FLOAT_EQ(Coefficient(*material, QORDiffuseCoefficient), 0.3f);
  // Both entries have the same key and the same material, and each holds a reference, which is why
  // the count below is 2 and not 1.
  ASSERT_EQ(CacheSize(), 2);
  EXPECT_EQ(CacheKey(1), "7");
  EXPECT_EQ(CacheKey(2), "7");
  EXPECT_EQ(CacheMaterial(1), material);
  EXPECT_EQ(CacheMaterial(2), material);
  EXPECT_EQ(material->GetReferenceNumber(), 2);

  // A failing second build is the call's result; the first build's material
  // is still cached once more and handed out.
  FlushCache();
  // Without the flush above, key 7 would be answered from the cache and this archive would never
  // be read.
  Import(SimpleArchive(7, {Feature(BasicProps("0.1")), Feature({})}));
  material = nullptr;
  EXPECT_EQ(Resolve("urn:qor:ref#7", material), E_FAIL);
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(CacheSize(), 2);

  // And the reverse: a failing first feature does not hide a later success.
  FlushCache();
  Import(SimpleArchive(7, {Feature({}), Feature(BasicProps("0.3"))}));
  material = nullptr;
  EXPECT_EQ(Resolve("urn:qor:ref#7", material), S_OK);
  ASSERT_NE(material, nullptr);
  // The empty first feature left no material and so no entry; only the second one counts.
  EXPECT_EQ(CacheSize(), 1);
}

TEST_F(MaterialReaderTest, EveryMatchingReferenceAndDomainIsRead) {
  Entries entries = RepImageEntries();
  entries.push_back(qortest::TextEntry(
      "QORMaterialRef.zeph",
      MaterialRefRoot({MaterialRef({MatReference(7), DomainLink("a.zeph")}),
                       "<Unrelated/>",
                       MaterialRef({MatReference(7), DomainLink("missing.zeph"), DomainLink("b.zeph"),
                                    DomainLink("b.zeph")})})));
  entries.push_back(qortest::TextEntry("a.zeph", Domain({Feature(BasicProps("0.1"))})));
  entries.push_back(qortest::TextEntry("b.zeph", Domain({Feature(BasicProps("0.3"))})));
  Import(entries);
  QORGraphicMaterial* material = nullptr;
  // Both matching elements are read in document order: a.zeph gives 0.1, then b.zeph gives 0.3
  // twice. Stopping at the first match would leave 0.1 and a single entry.
  ASSERT_EQ(Resolve("7", material), S_OK);
  ASSERT_NE(material, nullptr);
  EXPECT_FLOAT_EQ(Coefficient(*material, QORDiffuseCoefficient), 0.3f);
  EXPECT_EQ(CacheSize(), 3);  // a once, b twice; the missing domain skipped
}

// ---- the match flag ---------------------------------------------------------

struct MatchCase {
  const char* name;
  std::vector<std::string> references;  // "QORMaterialRef" elements
  // Zero also stands for the expected failure: the test derives the result code and the null
  // pointer from it.
  int builds;                           // cache entries after the call
};
void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class MatchFlagTest : public ReaderFixture, public ::testing::WithParamInterface<MatchCase> {};

// The reader goes through the children in order, and each reference sets or clears the flag for
// the links after it. With 7, link, 8, link the first link is read and the second skipped, which
// makes one build.
TEST_P(MatchFlagTest, DomainsAreReadOnlyWhileTheLastReferenceMatches) {
  const MatchCase& c = GetParam();
  Entries entries = RepImageEntries();
  entries.push_back(qortest::TextEntry("QORMaterialRef.zeph", MaterialRefRoot(c.references)));
  entries.push_back(qortest::TextEntry("dom.zeph", Domain({Feature(BasicProps())})));
  Import(entries);
  QORGraphicMaterial* material = nullptr;
  const HRESULT result = Resolve("urn:qor:ref#7", material);
  EXPECT_EQ(CacheSize(), c.builds);
  if (c.builds == 0) {
    EXPECT_EQ(result, E_FAIL);
    EXPECT_EQ(material, nullptr);
  } else {
    EXPECT_EQ(result, S_OK);
    EXPECT_NE(material, nullptr);
  }
}

// Has to name the entry the test body adds; a link to an absent domain is skipped, and rows
// expecting builds would then see none.
const std::string kDom = DomainLink("dom.zeph");
// FlagClearInEveryMaterialRef puts a link first in its second element: a flag carried over from
// the first would give 2 builds instead of 1. FlagStaysForFollowingSiblings reads two links after
// one match, with a foreign element in between. "007" matches 7 because the number is compared,
// not the text.
INSTANTIATE_TEST_SUITE_P(
    Rules, MatchFlagTest,
    ::testing::Values(
        MatchCase{"Matching", {MaterialRef({MatReference(7), kDom})}, 1},
        MatchCase{"NotMatching", {MaterialRef({MatReference(8), kDom})}, 0},
        MatchCase{"DomainBeforeAnyReference", {MaterialRef({kDom, MatReference(7)})}, 0},
        MatchCase{"LaterNonMatchingReferenceClears", {MaterialRef({MatReference(7), kDom, MatReference(8), kDom})}, 1},
        MatchCase{"LaterMatchingReferenceSets", {MaterialRef({MatReference(8), kDom, MatReference(7), kDom})}, 1},
        MatchCase{"FlagStaysForFollowingSiblings", {MaterialRef({MatReference(7), "<Other/>", kDom, kDom})}, 2},
        MatchCase{"FlagClearInEveryMaterialRef",
                  {MaterialRef({MatReference(7), kDom}), MaterialRef({kDom, MatReference(8)})},
                  1},
        MatchCase{"ReferenceNumberReadAsNumber", {MaterialRef({MatReference("007"), kDom})}, 1},
        MatchCase{"MalformedReferenceNumber", {MaterialRef({MatReference("x7"), kDom})}, 0},
        MatchCase{"MissingIdAttribute", {MaterialRef({"<QORMatReference/>", kDom})}, 0},
        MatchCase{"WrongTagCase", {"<qormaterialref>" + MatReference(7) + kDom + "</qormaterialref>"}, 0},
        MatchCase{"WrongReferenceTag", {MaterialRef({"<QORMatRef id=\"7\"/>", kDom})}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- cache ------------------------------------------------------------------

TEST_F(MaterialReaderTest, KeysCompareAsTextReferencesAsNumbers) {
  Import(SimpleArchive(7, {Feature(BasicProps())}));
  QORGraphicMaterial* first = nullptr;
  QORGraphicMaterial* second = nullptr;
  // "07" matches reference 7 in the archive as a number but is cached under its own text, so the
  // next call with "7" misses and builds a second material.
  ASSERT_EQ(Resolve("urn:qor:ref#07", first), S_OK);
  ASSERT_EQ(Resolve("urn:qor:ref#7", second), S_OK);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  ASSERT_EQ(CacheSize(), 2);
  EXPECT_EQ(CacheKey(1), "07");
  EXPECT_EQ(CacheKey(2), "7");
}

TEST_F(MaterialReaderTest, CacheHitReturnsTheFirstBuildWhateverTheMapping) {
  Import(SimpleArchive(7, {Feature(With(BasicProps(), TextureProps()))}));
  QORMathTransformation placement;
  QORGraphicMaterial* plain = nullptr;
  ASSERT_EQ(Resolve("urn:qor:ref#7", plain, 0), S_OK);
  ASSERT_NE(plain, nullptr);

  // The archive is gone; only the cache can answer.
  Import({});
  QORGraphicMaterial* mapped = nullptr;
  // Only the text after the # forms the key, so another prefix still hits. Flag and placement play
  // no part in the lookup, and the unmapped material comes back although mapping was asked for.
  ASSERT_EQ(Resolve("urn:other:ref#7", mapped, 1, &placement), S_OK);
  EXPECT_EQ(mapped, plain);
  EXPECT_EQ(mapped->GetMappingOperator(), nullptr);
  EXPECT_EQ(CacheSize(), 1);
  // A hit adds no reference, just as the first build did not.
  EXPECT_EQ(plain->GetReferenceNumber(), 1);

  // And the reverse: a mapped first build stays mapped.
  FlushCache();
  Import(SimpleArchive(7, {Feature(With(BasicProps(), TextureProps()))}));
  QORGraphicMaterial* first = nullptr;
  ASSERT_EQ(Resolve("7", first, 1, &placement), S_OK);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->GetMappingOperator(), nullptr);
  QORGraphicMaterial* later = nullptr;
  ASSERT_EQ(Resolve("7", later, 0), S_OK);
  EXPECT_EQ(later, first);
}

TEST_F(MaterialReaderTest, AfterTheIdleFlushTheArchiveIsReadAgain) {
  Import(SimpleArchive(7, {Feature(BasicProps())}));
  QORGraphicMaterial* material = nullptr;
  ASSERT_EQ(Resolve("7", material), S_OK);
  FlushCache();
  EXPECT_EQ(CacheSize(), 0);
  // The count is back at the fixture's starting value, so the flush destroyed the material, whose
  // only reference was the cache's.
  EXPECT_EQ(QORGraphicMaterial::GetAliveCount(), _materials);
  // The old pointer dangles after the flush and has to be cleared, so that the null check below
  // speaks for the second call.
  material = nullptr;
  ASSERT_EQ(Resolve("7", material), S_OK);
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(CacheSize(), 1);
}

// ---- bad input --------------------------------------------------------------

TEST_F(MaterialReaderTest, ReferenceIdsNamingNothingFailWithoutReadingOrCaching) {
  Import(SimpleArchive(7, {Feature(BasicProps())}));
  // Cached keys that these ids would hit if the cache were consulted.
  auto* planted = new QORGraphicMaterial();
  // One material under two keys, covering the ids that read as 0 and those that are not numbers.
  QORRmaImportServices::CacheMaterial("0", planted);
  QORRmaImportServices::CacheMaterial("abc", planted);
  // None of these yields a non-zero number, with or without a prefix. A null pointer for "0" and
  // "abc" proves that the id is turned down before the cache is asked, since both keys are
  // present.
  for (const char* id : {"", "urn:qor:ref#0", "urn:qor:ref#", "urn:qor:ref#abc", "abc", "#", "0"}) {
    QORGraphicMaterial* material = nullptr;
    EXPECT_EQ(Resolve(id, material), E_FAIL) << id;
    EXPECT_EQ(material, nullptr) << id;
  }
  EXPECT_EQ(CacheSize(), 2);
}

TEST_F(MaterialReaderTest, MissingOrEmptyEntriesFail) {
  // The archives break the path from id to feature at successive points: the reference entry, its
  // children, its syntax, the linked domain, the domain's features and the link's file name.
  const std::vector<Entries> archives = {
      {},                                                                          // no reference entry
      {qortest::TextEntry("QORMaterialRef.zeph", "<MaterialRefs/>")},            // root without children
      {qortest::TextEntry("QORMaterialRef.zeph", "<MaterialRefs><QORMaterialRef>")},  // not well-formed
      {qortest::TextEntry("QORMaterialRef.zeph",
                          MaterialRefRoot({MaterialRef({MatReference(7), DomainLink("dom.zeph")})}))},  // no domain
      {qortest::TextEntry("QORMaterialRef.zeph",
                          MaterialRefRoot({MaterialRef({MatReference(7), DomainLink("dom.zeph")})})),
       qortest::TextEntry("dom.zeph", "<Empty/>")},  // domain without features
      {qortest::TextEntry("QORMaterialRef.zeph",
                          MaterialRefRoot({MaterialRef({MatReference(7), "<MaterialDomain/>"})}))},  // no file
  };
  for (size_t i = 0; i < archives.size(); ++i) {
    // No flush is needed between rows although all use key 7, because each failure leaves the
    // cache empty, which the last check confirms.
    Import(archives[i]);
    QORGraphicMaterial* material = nullptr;
    EXPECT_EQ(Resolve("7", material), E_FAIL) << "archive " << i;
    EXPECT_EQ(material, nullptr) << "archive " << i;
    EXPECT_EQ(CacheSize(), 0) << "archive " << i;
  }
}

TEST_F(MaterialReaderTest, WithoutImportManagerEverythingFails) {
  QORRmaImportServices services;  // constructed outside any archive scope
  // Guards the setup: with a manager present, the failures below would prove nothing.
  ASSERT_EQ(Access::ImportManager(services), nullptr);
  QORGraphicMaterial* material = nullptr;
  EXPECT_EQ(Access::UnStreamMaterial(services, "7", material, 0, nullptr), E_FAIL);
  EXPECT_EQ(material, nullptr);
  list<QORGraphicMaterial> materials;
  list<unsigned int> multiplicities;
  TestElement element("Element");
  // The element carries a usable id, so the failure comes from the absent manager and not from bad
  // input.
  element.Add("MaterialId")->Set("id", "7");
  EXPECT_EQ(services.UnStreamMaterial(element, materials, multiplicities), E_FAIL);
  // A failed material adds no element to the caller's list, not even a null one, which the list
  // would count.
  EXPECT_EQ(materials.Size(), 0);
}

}  // namespace
