// Shader materials: preparation, the shader mode, extraction of the shader
// file and its images, generation, parameters set by name when their counts
// match, and the failures that destroy the material.
#include "BuilderTestSupport.h"

using namespace qortest;

namespace {

// The ids reach the builder as URNs made by Urn(). The fixture's list entry gives a file name to
// kShaderId, kImageA, kImageB and kNoParameters. kNotListed has no row there, and the tests rely
// on that to get a URN that does not extract.
constexpr unsigned kShaderId = 10;
constexpr unsigned kImageA = 11;
constexpr unsigned kImageB = 12;
constexpr unsigned kNotListed = 13;
constexpr unsigned kNoParameters = 14;

// The tests look these uniforms up by name, so their order is free, but their number is not:
// NewMaterialIsPreparedAndBound expects six parameters. There are two of each kind the builder can
// set (float, colour, image), with one vec3 and one vec4 as the colours.
const char* const kShaderSource =
    "uniform float gloss;\n"
    "uniform float bump;\n"
    "uniform vec3 tint;\n"
    "uniform vec4 glow;\n"
    "uniform sampler2D diffuseMap;\n"
    "uniform sampler2D normalMap;\n"
    "void main() {}\n";

QORListValQORUnicodeString Names(std::initializer_list<const char*> names) {
  QORListValQORUnicodeString list;
  for (const char* name : names) list.Append(QORUnicodeString(name));
  return list;
}

QORListValQORUnicodeString Urns(std::initializer_list<unsigned> ids) {
  QORListValQORUnicodeString list;
  for (unsigned id : ids) list.Append(Urn(id));
  return list;
}

// For colours the list is flat: three consecutive values belong to one name, so two names take six
// values.
QORRawCollfloat Values(std::initializer_list<float> values) {
  QORRawCollfloat list;
  for (float value : values) list.Append(value);
  return list;
}

// Restores the platform's shader mode when the test ends.
class ShaderModeGuard {
public:
  // The mode is set through a free function and would outlast the test. Undoing it in the
  // destructor also covers a test that an ASSERT ends early.
  explicit ShaderModeGuard(int mode) { QORSetShaderMode(mode); }
  ~ShaderModeGuard() { QORSetShaderMode(-1); }
};

// The members are the arguments of one build. A test fills those it needs and then calls Build.
// The lists start empty, so a plain Build asks for the shader file and no parameters.
class ShaderMaterialTest : public BuilderFixture {
protected:
  void SetUp() override {
    // The list entry ties each id to a file name, and the entries after it supply the contents
    // under the same names. A name changed in one place only would leave its URN without a file.
    _services = &Services({RepImageEntry({Listed(kShaderId, "shader.glsl"), Listed(kImageA, "a.png"), Listed(kImageB, "b.png"),
                                          Listed(kNoParameters, "plain.glsl")}),
                           TextEntry("shader.glsl", kShaderSource),
                           BinaryEntry("a.png", RgbaPNG(1)), BinaryEntry("b.png", RgbaPNG(2)),
                           TextEntry("plain.glsl", "void main() {}\n")});
    _file = Urn(kShaderId);
  }

  // The pointer goes in and out. Null asks for a new material, while a given one is used as it
  // stands. After a failure it may be null or unchanged, depending on how far the build got.
  HRESULT Build(QORGraphicMaterial*& material) {
    return Access::BuildShaderMaterial(*_services, _file, _imageNames, _imageUrns, _colorNames, _colorValues,
                                       _floatNames, _floatValues, material);
  }

  // The generated shader's parameter of that name, or null.
  static const QORIShader::Parameter* Param(const QORGraphicMaterial& material, const char* name) {
    const QORIShader* shader = material.GetShader();
    // A material without a shader answers null here, so IsSet reports false for it.
    if (!shader) return nullptr;
    return shader->GetParameter(shader->FindParameter(name));
  }
  static bool IsSet(const QORGraphicMaterial& material, const char* name) {
    // False has two causes: the shader has no such uniform, or it has one that was not set. The
    // parameter count of six in the first test is what shows that the uniforms exist.
    const QORIShader::Parameter* parameter = Param(material, name);
    return parameter && parameter->isSet;
  }

  // External shaders are available by default; the machine's own setting
  // must not decide.
  ScopedEnv _shaderModeEnv{"QOR_SHADER_MODE", nullptr};
  QORUnicodeString _file;
  QORListValQORUnicodeString _imageNames;
  QORListValQORUnicodeString _imageUrns;
  QORListValQORUnicodeString _colorNames;
  QORRawCollfloat _colorValues;
  QORListValQORUnicodeString _floatNames;
  QORRawCollfloat _floatValues;
  QORRmaImportServices* _services = nullptr;
};

TEST_F(ShaderMaterialTest, NewMaterialIsPreparedAndBound) {
  QORGraphicMaterial* material = nullptr;
  ASSERT_EQ(S_OK, Build(material));
  ASSERT_NE(nullptr, material);
  int value = 0;
  // The getters return 1 when the material has the value and write it through the argument, so
  // both the result and the value are checked.
  EXPECT_EQ(1, material->GetMaterialPropertiesActivation(value));
  EXPECT_EQ(1, value);
  EXPECT_EQ(1, material->getShaderMode(value));
  EXPECT_EQ(QORShaderExternal, value);
  QORString fileName;
  EXPECT_EQ(1, material->getShaderFileName(fileName));
  EXPECT_EQ(Out("shader.glsl"), fileName.str());
  ASSERT_NE(nullptr, material->GetShader());
  EXPECT_EQ(6, material->GetShader()->GetParameterCount());
  // Nothing asked for, nothing set.
  for (const char* name : {"gloss", "bump", "tint", "glow", "diffuseMap", "normalMap"})
    EXPECT_FALSE(IsSet(*material, name)) << name;
  // A new material is handed out with no reference counted, so the test ends it with Discard and
  // not with SubReference.
  EXPECT_EQ(0, material->GetReferenceNumber());
  Discard(material);
}

TEST_F(ShaderMaterialTest, EveryKindOfParameterIsSetByName) {
  _floatNames = Names({"gloss", "unknown", "bump"});
  // The undeclared name in the middle still uses up its value: bump must get the third value,
  // 0.75, and not the 0.5 that belongs to "unknown".
  _floatValues = Values({0.25f, 0.5f, 0.75f});
  _colorNames = Names({"tint", "glow"});
  // Seven values hold two whole triples, which matches the two names. The five values in the
  // mismatch test below hold only one, and there no colour is set.
  _colorValues = Values({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f});  // the seventh is not used
  _imageNames = Names({"diffuseMap", "normalMap"});
  // The URN that does not extract drops out; the names bind by position to
  // the paths produced.
  _imageUrns = Urns({kImageA, kNotListed, kImageB});

  QORGraphicMaterial* material = nullptr;
  ASSERT_EQ(S_OK, Build(material));
  ASSERT_NE(nullptr, material);

  ASSERT_TRUE(IsSet(*material, "gloss"));
  EXPECT_EQ(0.25f, Param(*material, "gloss")->values[0]);
  ASSERT_TRUE(IsSet(*material, "bump"));
  EXPECT_EQ(0.75f, Param(*material, "bump")->values[0]);

  ASSERT_TRUE(IsSet(*material, "tint"));
  const float* tint = Param(*material, "tint")->values;
  // Colours are stored as four floats for vec3 and vec4 alike, and the builder fills the fourth
  // with 1.0.
  EXPECT_EQ(std::vector<float>({0.1f, 0.2f, 0.3f, 1.0f}), std::vector<float>(tint, tint + 4));
  ASSERT_TRUE(IsSet(*material, "glow"));
  const float* glow = Param(*material, "glow")->values;
  EXPECT_EQ(std::vector<float>({0.4f, 0.5f, 0.6f, 1.0f}), std::vector<float>(glow, glow + 4));

  ASSERT_TRUE(IsSet(*material, "diffuseMap"));
  EXPECT_EQ(Out("a.png"), Param(*material, "diffuseMap")->text);
  EXPECT_EQ(0, Param(*material, "diffuseMap")->textFlag);
  ASSERT_TRUE(IsSet(*material, "normalMap"));
  EXPECT_EQ(Out("b.png"), Param(*material, "normalMap")->text);
  Discard(material);
}

// Each kind is set only when its own counts match; the others and the
// result are not affected.
TEST_F(ShaderMaterialTest, CountsThatDoNotMatchLeaveTheirParametersUnset) {
  struct Case {
    const char* name;
    std::vector<const char*> floatNames;
    std::vector<float> floats;
    std::vector<const char*> colorNames;
    std::vector<float> colors;
    std::vector<const char*> imageNames;
    std::vector<unsigned> urns;
    bool floatSet, colorSet, imageSet;
  };
  // A mismatch drops the whole kind, not just the surplus. In MoreNamesThanPaths one path is
  // produced for two names, and even diffuseMap, which could have been paired with it, stays
  // unset. The floats and colours of that row are false because none were asked for.
  const Case cases[] = {
      {"FloatCountsDiffer", {"gloss"}, {0.5f, 0.6f}, {"tint"}, {1, 2, 3}, {"diffuseMap"}, {kImageA},
       false, true, true},
      {"FiveColourValuesForTwoNames", {"gloss"}, {0.5f}, {"tint", "glow"}, {1, 2, 3, 4, 5}, {"diffuseMap"},
       {kImageA}, true, false, true},
      {"ImageNamesWithoutUrns", {"gloss"}, {0.5f}, {"tint"}, {1, 2, 3}, {"diffuseMap"}, {}, true, true, false},
      {"MoreNamesThanPaths", {}, {}, {}, {}, {"diffuseMap", "normalMap"}, {kImageA, kNotListed},
       false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one fixture and Append adds to what is there, so each list starts afresh.
    // Otherwise a row would carry the names and values of the rows before it.
    _floatNames = QORListValQORUnicodeString();
    for (const char* n : c.floatNames) _floatNames.Append(QORUnicodeString(n));
    _floatValues = QORRawCollfloat();
    for (float v : c.floats) _floatValues.Append(v);
    _colorNames = QORListValQORUnicodeString();
    for (const char* n : c.colorNames) _colorNames.Append(QORUnicodeString(n));
    _colorValues = QORRawCollfloat();
    for (float v : c.colors) _colorValues.Append(v);
    _imageNames = QORListValQORUnicodeString();
    for (const char* n : c.imageNames) _imageNames.Append(QORUnicodeString(n));
    _imageUrns = QORListValQORUnicodeString();
    for (unsigned id : c.urns) _imageUrns.Append(Urn(id));

    QORGraphicMaterial* material = nullptr;
    ASSERT_EQ(S_OK, Build(material));
    ASSERT_NE(nullptr, material);
    EXPECT_EQ(c.floatSet, IsSet(*material, "gloss"));
    EXPECT_EQ(c.colorSet, IsSet(*material, "tint"));
    EXPECT_FALSE(IsSet(*material, "glow"));
    EXPECT_EQ(c.imageSet, IsSet(*material, "diffuseMap"));
    EXPECT_FALSE(IsSet(*material, "normalMap"));
    Discard(material);
  }
}

TEST_F(ShaderMaterialTest, EmptyFileUrnFailsWithoutTouchingTheMaterial) {
  _file = QORUnicodeString();
  QORGraphicMaterial* material = nullptr;
  EXPECT_EQ(E_FAIL, Build(material));
  EXPECT_EQ(nullptr, material);

  QORGraphicMaterial* given = new QORGraphicMaterial();
  material = given;
  EXPECT_EQ(E_FAIL, Build(material));
  EXPECT_EQ(given, material);
  int mode = 0;
  // The 0 says that no shader mode was stored, so the empty URN is refused before the material is
  // worked on. The failures in ShaderFailureTest clear the pointer instead.
  EXPECT_EQ(0, given->getShaderMode(mode));
  Discard(material);
}

TEST_F(ShaderMaterialTest, MaterialPassedInIsNotPrepared) {
  QORGraphicMaterial* given = new QORGraphicMaterial();
  QORGraphicMaterial* material = given;
  _floatNames = Names({"gloss"});
  _floatValues = Values({0.5f});
  ASSERT_EQ(S_OK, Build(material));
  EXPECT_EQ(given, material);
  int value = 0;
  // Preparation belongs to materials the builder makes itself. A given one keeps its properties
  // inactive but still receives the shader mode, the shader and the parameters.
  EXPECT_EQ(0, given->GetMaterialPropertiesActivation(value));
  EXPECT_EQ(1, given->getShaderMode(value));
  EXPECT_EQ(QORShaderExternal, value);
  EXPECT_TRUE(IsSet(*given, "gloss"));
  Discard(material);
}

struct FailureCase {
  const char* name;
  int shaderMode;
  unsigned fileId;
};
// Test names show the case, not its bytes.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class ShaderFailureTest : public ShaderMaterialTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ShaderFailureTest, DestroysTheMaterialAndClearsThePointer) {
  ShaderModeGuard mode(GetParam().shaderMode);
  _file = Urn(GetParam().fileId);
  QORGraphicMaterial* material = nullptr;
  EXPECT_EQ(E_FAIL, Build(material));
  EXPECT_EQ(nullptr, material);  // the fixture sees it freed

  // Also a material passed in: one that someone holds stays alive.
  QORGraphicMaterial* held = new QORGraphicMaterial();
  // This reference is what keeps the material alive through the build's Destroy, so it can still
  // be inspected through held once material is null.
  held->AddReference();
  material = held;
  EXPECT_EQ(E_FAIL, Build(material));
  EXPECT_EQ(nullptr, material);
  EXPECT_EQ(1, held->GetReferenceNumber());
  held->SubReference();
}

// Each row has one cause. The two mode rows name a good file, and the two file rows use mode 1.
// The file of the last row is listed and present but declares no uniforms.
INSTANTIATE_TEST_SUITE_P(Failures, ShaderFailureTest,
                         ::testing::Values(FailureCase{"ShaderModeZero", 0, kShaderId},
                                           FailureCase{"ShaderModeTwo", 2, kShaderId},
                                           FailureCase{"FileNotExtracted", 1, kNotListed},
                                           FailureCase{"NoShaderGenerated", 1, kNoParameters}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShaderMaterialTest, NoTemporaryFolderFails) {
  // The variable is unset after SetUp has built the archive and the services, so the failure comes
  // from the build itself.
  ScopedEnv unset(QORRmaVocabulary::TempVariable, nullptr);
  QORGraphicMaterial* material = nullptr;
  EXPECT_EQ(E_FAIL, Build(material));
  EXPECT_EQ(nullptr, material);
}

}  // namespace
