// External shaders: parameter tables from GLSL-style files, the material's
// shader operations and the platform's shader mode switch.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QORGraphicMaterial.h"
#include "QORIShader.h"
#include "QORTestSupport.h"

namespace {

// Checks how a material turns a GLSL-style file into a table of shader parameters and how values
// are put into it. A test writes a source file, sets the external mode and the file name on a
// material, then calls GenerateShader, which builds the table in declaration order. Names are
// looked up to indices, and the setters take those indices and check both range and kind. When
// generation fails there is no shader, and look-ups answer -1. The last test covers the
// process-wide shader mode, where an override wins over the environment variable.
struct Expected {
  const char* name;
  QORShaderParameterKind kind;
};

// The label becomes part of the generated test name, so it has to be unique within its list and
// made of letters, digits or underscores.
struct TableCase {
  const char* label;
  const char* source;
  std::vector<Expected> parameters;  // in file order
};
// Test names show the case, not its bytes.
void PrintTo(const TableCase& c, std::ostream* out) { *out << c.label; }

// Both vec3 and vec4 become colours, while matrices, int, vec2, arrays and blocks get no entry. A
// skipped name does not take its neighbours with it: "uniform float p, q[2], r;" still gives p and
// r, so the last case ends as p 0, r 1, tail 2. The first entry is also used by index in a later
// test and must stay a source that yields a shader.
const TableCase kTableCases[] = {
    {"Kinds",
     "uniform float roughness;\nuniform vec3 tint;\nuniform vec4 glow;\nuniform sampler2D albedoMap;\n"
     "void main() { gl_FragColor = vec4(tint, roughness); }\n",
     {{"roughness", QORShaderParameterFloat},
      {"tint", QORShaderParameterColor},
      {"glow", QORShaderParameterColor},
      {"albedoMap", QORShaderParameterImage}}},
    {"Comments",
     "// uniform float lineHidden;\n"
     "/* uniform vec3 blockHidden;\n   uniform float alsoHidden; */\n"
     "uniform /* inside */ float shown; // uniform float trailing;\n"
     "/* unterminated uniform float never;",
     {{"shown", QORShaderParameterFloat}}},
    {"SeveralNamesAndQualifiers",
     "precision mediump float;\n"
     "uniform highp float a, b ,c;\n"
     "uniform lowp vec3 k = vec3(1.0, 2.0, 3.0), m;\n"
     "uniform float g = 0.5;\n",
     {{"a", QORShaderParameterFloat},
      {"b", QORShaderParameterFloat},
      {"c", QORShaderParameterFloat},
      {"k", QORShaderParameterColor},
      {"m", QORShaderParameterColor},
      {"g", QORShaderParameterFloat}}},
    {"SkippedDeclarations",
     "#version 120\n#define uniform_hidden uniform float viaMacro;\n"
     "uniform mat4 modelView;\nuniform int count;\nuniform float weights[4];\n"
     "uniform float p, q[2], r;\n"
     "uniform Lights { float inner; vec3 innerColor; };\n"
     "uniform float p;\n"  // a second declaration keeps the first entry
     "float uniformish;\nuniform vec2 offset;\n"
     "uniform ;\nuniform float tail;\n",
     {{"p", QORShaderParameterFloat}, {"r", QORShaderParameterFloat}, {"tail", QORShaderParameterFloat}}},
};

// Sources that declare no usable parameter.
const TableCase kNoShaderCases[] = {
    {"NoUniformAtAll", "void main() { gl_FragColor = vec4(1.0); }\n", {}},
    {"OnlyUnusableUniforms", "uniform mat3 m;\nuniform float arr[2];\nuniform bool flag;\n", {}},
    {"Empty", "", {}},
    {"IncompleteDeclaration", "uniform float dangling", {}},
};

// A material in external shader mode over the case's source.
class ShaderTableTest : public ::testing::TestWithParam<TableCase> {
protected:
  // Only prepares the material; each test body calls GenerateShader itself so that it can check
  // the result.
  void SetUp() override {
    qortest::WriteFile(_path, std::string(GetParam().source));
    _material.setShaderMode(QORShaderExternal);
    _material.setShaderFileName(QORString(_path.c_str()), nullptr);
  }

  // Must be declared before _path, whose initialiser calls _dir.file(); members are initialised in
  // declaration order.
  qortest::TempDir _dir;
  const std::string _path = _dir.file("shader.glsl");
  QORGraphicMaterial _material;
};

// A fixture name of its own lets these tests run over a different list of cases while reusing the
// same set-up.
class ShaderWithoutParametersTest : public ShaderTableTest {};

}  // namespace

TEST_P(ShaderTableTest, ParameterTableFromFile) {
  const TableCase& c = GetParam();
  QORIShader* shader = _material.GenerateShader();
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(_material.GetShader(), shader);
  EXPECT_EQ(shader->GetFileName(), _path);
  // Stops here on a mismatch, because the loop below uses the expected positions as indices into
  // the table.
  ASSERT_EQ(shader->GetParameterCount(), static_cast<int>(c.parameters.size()));
  for (size_t i = 0; i < c.parameters.size(); ++i) {
    SCOPED_TRACE(c.parameters[i].name);
    EXPECT_EQ(_material.getParameter(c.parameters[i].name), static_cast<int>(i));
    const QORIShader::Parameter* parameter = shader->GetParameter(static_cast<int>(i));
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(parameter->kind, c.parameters[i].kind);
    // A default written in the source, such as "g = 0.5", does not count as a value that was set.
    EXPECT_FALSE(parameter->isSet);
  }
  // Nothing else is in the table: not the names the sources hide or skip.
  for (const char* unknown : {"lineHidden", "blockHidden", "trailing", "never", "weights", "q", "inner",
                              "modelView", "count", "offset", "viaMacro", "Roughness", ""})
    EXPECT_EQ(_material.getParameter(unknown), -1) << unknown;
  EXPECT_EQ(_material.getParameter(nullptr), -1);
  // Indices just below and just past the table give null, so callers can probe without knowing the
  // count.
  EXPECT_EQ(shader->GetParameter(-1), nullptr);
  EXPECT_EQ(shader->GetParameter(shader->GetParameterCount()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Sources, ShaderTableTest, ::testing::ValuesIn(kTableCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_P(ShaderWithoutParametersTest, GivesNoShader) {
  // The file exists and the mode is right; with no usable parameter there is no shader at all, not
  // one with an empty table.
  EXPECT_EQ(_material.GenerateShader(), nullptr);
  EXPECT_EQ(_material.GetShader(), nullptr);
  EXPECT_EQ(_material.getParameter("p"), -1);
}

INSTANTIATE_TEST_SUITE_P(Sources, ShaderWithoutParametersTest, ::testing::ValuesIn(kNoShaderCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Once generated, switching the mode answers the shader.
TEST(ShaderGenerated, SwitchingTheModeAgainAnswersIt) {
  qortest::TempDir dir;
  const std::string path = dir.file("shader.glsl");
  qortest::WriteFile(path, std::string(kTableCases[0].source));
  QORGraphicMaterial material;
  material.setShaderMode(QORShaderExternal);
  material.setShaderFileName(QORString(path.c_str()), nullptr);
  QORIShader* shader = material.GenerateShader();
  ASSERT_NE(shader, nullptr);
  // The call returns the shader the material already holds; before any generation it returns null,
  // as the next test checks.
  EXPECT_EQ(material.setShaderMode(QORShaderExternal), shader);
}


TEST(QORGraphicMaterialShader, NoShaderWithoutReadableFileOrOutsideShaderType5) {
  qortest::TempDir dir;
  const std::string good = dir.file("good.glsl");
  qortest::WriteFile(good, std::string("uniform float a;\n"));

  // With setMode false the mode field is ignored and the material's mode is never touched.
  struct Case {
    const char* label;
    bool setMode;
    QORShaderType mode;
    std::string file;
  };
  // One byte past the bound of 1024 * 1024 = 1048576.
  std::string big(1024 * 1024 + 1, ' ');
  // The declaration is 17 characters long, so replacing 17 spaces keeps the size unchanged. As it
  // stands at the front, reading only the first part of the file would still find "a"; getting no
  // shader shows that the file is refused whole.
  big.replace(0, 17, "uniform float a;\n");
  const std::string bigPath = dir.file("big.glsl");
  qortest::WriteFile(bigPath, big);
  // Nobody writes to it: opening it for reading must not wait for a writer.
  const std::string fifo = dir.file("pipe.glsl");
  // Must succeed, or the pipe case would merely repeat the missing file case.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  const Case cases[] = {
      {"mode never set", false, QORShaderNone, good},
      {"mode 0", true, QORShaderNone, good},
      {"missing file", true, QORShaderExternal, dir.file("missing.glsl")},
      {"empty name", true, QORShaderExternal, ""},
      {"a folder", true, QORShaderExternal, dir.path()},
      {"past the size bound", true, QORShaderExternal, bigPath},
      {"a pipe", true, QORShaderExternal, fifo},
      // Only the part before the NUL names a readable file.
      {"a NUL inside the name", true, QORShaderExternal, good + std::string(1, '\0') + "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    QORGraphicMaterial material;
    if (c.setMode) {
      EXPECT_EQ(material.setShaderMode(c.mode), nullptr);
    }
    // Passes the std::string itself and not c_str(), which would cut the name at the NUL and turn
    // that case into the readable good file.
    material.setShaderFileName(QORString(c.file), nullptr);
    EXPECT_EQ(material.GenerateShader(), nullptr);
    EXPECT_EQ(material.getParameter("a"), -1);
  }

  // A file exactly at the bound is still read.
  big.resize(1024 * 1024);
  // One trailing space was cut off, so the file now has 1048576 bytes and the same declaration at
  // its start. Size is all that separates it from the refused file.
  qortest::WriteFile(bigPath, big);
  QORGraphicMaterial material;
  material.setShaderMode(QORShaderExternal);
  material.setShaderFileName(QORString(bigPath.c_str()), nullptr);
  EXPECT_NE(material.GenerateShader(), nullptr);
  EXPECT_EQ(material.getParameter("a"), 0);
}

TEST(QORGraphicMaterialShader, GeneratingAgainReplacesTheShader) {
  qortest::TempDir dir;
  const std::string first = dir.file("first.glsl");
  const std::string second = dir.file("second.glsl");
  qortest::WriteFile(first, std::string("uniform float a;\n"));
  qortest::WriteFile(second, std::string("uniform vec3 b;\nuniform float a;\n"));

  QORGraphicMaterial material;
  material.setShaderMode(QORShaderExternal);
  material.setShaderFileName(QORString(first.c_str()), nullptr);
  ASSERT_NE(material.GenerateShader(), nullptr);
  EXPECT_EQ(material.getParameter("a"), 0);
  EXPECT_EQ(material.getParameter("b"), -1);

  material.setShaderFileName(QORString(second.c_str()), nullptr);
  QORIShader* shader = material.GenerateShader();
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(material.getParameter("b"), 0);
  // "a" was index 0 in the first file and is 1 here, because "b" is declared before it. Indices
  // belong to one generated shader and have to be looked up again after the next generation.
  EXPECT_EQ(material.getParameter("a"), 1);

  // A generation that fails leaves no shader from the earlier file behind.
  material.setShaderFileName(QORString(dir.file("gone.glsl").c_str()), nullptr);
  EXPECT_EQ(material.GenerateShader(), nullptr);
  EXPECT_EQ(material.GetShader(), nullptr);
  EXPECT_EQ(material.getParameter("a"), -1);
}

TEST(QORGraphicMaterialShader, ParameterSettersCheckIndexAndKind) {
  qortest::TempDir dir;
  const std::string path = dir.file("s.glsl");
  // Semicolons alone separate the declarations; no line breaks are needed, not even at the end.
  qortest::WriteFile(path, std::string("uniform float f; uniform vec4 c; uniform sampler2D img;"));

  QORGraphicMaterial material;
  // Without a shader every index is wrong.
  EXPECT_EQ(material.setParameterFloat(0, 1.0f), E_INVALIDARG);
  EXPECT_EQ(material.setParameterColor(0, 1, 1, 1, 1), E_INVALIDARG);
  EXPECT_EQ(material.setParameterString(0, "x", 0), E_INVALIDARG);

  material.setShaderMode(QORShaderExternal);
  material.setShaderFileName(QORString(path.c_str()), nullptr);
  QORIShader* shader = material.GenerateShader();
  ASSERT_NE(shader, nullptr);
  // The table holds f, c and img in that order, as 0, 1 and 2, so the 3 tried below is the first
  // index past the end.
  const int f = material.getParameter("f");
  const int c = material.getParameter("c");
  const int img = material.getParameter("img");

  // Wrong kinds and indices change nothing.
  EXPECT_EQ(material.setParameterColor(f, 1, 1, 1, 1), E_INVALIDARG);
  EXPECT_EQ(material.setParameterString(f, "x", 0), E_INVALIDARG);
  EXPECT_EQ(material.setParameterFloat(c, 1.0f), E_INVALIDARG);
  EXPECT_EQ(material.setParameterFloat(img, 1.0f), E_INVALIDARG);
  EXPECT_EQ(material.setParameterString(c, "x", 0), E_INVALIDARG);
  EXPECT_EQ(material.setParameterColor(img, 1, 1, 1, 1), E_INVALIDARG);
  // The kind is right here; it is the null text that is refused.
  EXPECT_EQ(material.setParameterString(img, nullptr, 0), E_INVALIDARG);
  for (int bad : {-1, 3, 1000}) {
    EXPECT_EQ(material.setParameterFloat(bad, 1.0f), E_INVALIDARG);
    EXPECT_EQ(material.setParameterColor(bad, 1, 1, 1, 1), E_INVALIDARG);
    EXPECT_EQ(material.setParameterString(bad, "x", 0), E_INVALIDARG);
  }
  // None of the refused calls may have marked a parameter as set.
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(shader->GetParameter(i)->isSet);

  EXPECT_EQ(material.setParameterFloat(f, 0.1f), S_OK);
  EXPECT_EQ(material.setParameterColor(c, 0.2f, 0.4f, 0.6f, 1.0f), S_OK);
  // The test creates no such image: the setter takes the path as text, space included, and returns
  // S_OK.
  EXPECT_EQ(material.setParameterString(img, "/tmp/some image.png", 0), S_OK);

  // Read from the shader although the values were set through the material: both work on the same
  // table.
  const QORIShader::Parameter* pf = shader->GetParameter(f);
  const QORIShader::Parameter* pc = shader->GetParameter(c);
  const QORIShader::Parameter* pi = shader->GetParameter(img);
  EXPECT_TRUE(pf->isSet);
  EXPECT_EQ(pf->values[0], 0.1f);
  EXPECT_TRUE(pc->isSet);
  EXPECT_EQ(pc->values[0], 0.2f);
  EXPECT_EQ(pc->values[1], 0.4f);
  EXPECT_EQ(pc->values[2], 0.6f);
  EXPECT_EQ(pc->values[3], 1.0f);
  EXPECT_TRUE(pi->isSet);
  EXPECT_EQ(pi->text, "/tmp/some image.png");
  // The last argument of setParameterString is kept next to the text.
  EXPECT_EQ(pi->textFlag, 0);
}

TEST(QORShaderMode, DefaultEnvironmentAndOverride) {
  // A negative mode removes any override, so the environment decides in the checks below.
  QORSetShaderMode(-1);
  {
    // Null stands for a variable that is not set at all, which gives the default of 1.
    qortest::ScopedEnv unset("QOR_SHADER_MODE", nullptr);
    EXPECT_EQ(QORGetShaderMode(), 1);
  }
  struct Case {
    const char* value;
    int expected;
  };
  // The whole value has to be one integer, with blanks allowed around it. "on", "1x", an empty
  // value and a number too large to hold fall back to 1. A negative number is accepted from the
  // environment, unlike in QORSetShaderMode, where it means no override.
  const Case cases[] = {{"0", 0}, {"2", 2}, {" 1 ", 1}, {"-3", -3}, {"", 1}, {"on", 1}, {"1x", 1},
                        {"99999999999999999999", 1}};
  for (const Case& c : cases) {
    // The variable changes on each round, so the mode has to be worked out again on every call and
    // not remembered from the first.
    qortest::ScopedEnv env("QOR_SHADER_MODE", c.value);
    EXPECT_EQ(QORGetShaderMode(), c.expected) << '"' << c.value << '"';
  }

  // Set to 0, unlike the default of 1, so the last check can tell the environment's answer from
  // the fallback.
  qortest::ScopedEnv env("QOR_SHADER_MODE", "0");
  QORSetShaderMode(1);
  EXPECT_EQ(QORGetShaderMode(), 1);
  QORSetShaderMode(4);
  EXPECT_EQ(QORGetShaderMode(), 4);
  QORSetShaderMode(-7);  // back to the environment's answer
  EXPECT_EQ(QORGetShaderMode(), 0);
  // The override is process-wide, so it is cleared again for tests that run later.
  QORSetShaderMode(-1);
}
