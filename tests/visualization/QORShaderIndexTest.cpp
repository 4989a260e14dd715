// Parameter look-up through the shader's name index against a plain scan of
// its parameter table: on generated shaders (names repeated, of every kind,
// unknown names asked too) both give the same index.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "QORIShader.h"

namespace {

int PlainScan(const QORIShader& shader, const std::string& name) {
  for (int i = 0; i < shader.GetParameterCount(); ++i)
    if (shader.GetParameter(i)->name == name) return i;
  return -1;
}

TEST(ShaderParameterIndex, GivesWhatAPlainScanGives) {
  const char* const types[] = {"float", "vec3", "vec4", "sampler2D", "int"};
  std::minstd_rand random(7);
  for (int round = 0; round < 200; ++round) {
    std::string source;
    std::vector<std::string> names = {"", "missing", "u"};
    const int count = 1 + static_cast<int>(random() % 30);
    for (int i = 0; i < count; ++i) {
      const std::string name = "u" + std::to_string(random() % 12);  // repeats on purpose
      names.push_back(name);
      source += std::string("uniform ") + types[random() % 5] + " " + name + ";\n";
    }
    std::unique_ptr<QORIShader> shader(QORIShader::FromSource("generated.glsl", source));
    if (!shader) continue;  // only unusable kinds were declared
    for (const std::string& name : names)
      ASSERT_EQ(shader->FindParameter(name.c_str()), PlainScan(*shader, name)) << source << "name " << name;
  }
}

TEST(ShaderParameterIndex, ManyParametersAndManyNames) {
  std::string source;
  constexpr int kParameters = 45000;
  for (int i = 0; i < kParameters; ++i) source += "uniform float p" + std::to_string(i) + ";\n";
  std::unique_ptr<QORIShader> shader(QORIShader::FromSource("many.glsl", source));
  ASSERT_NE(shader, nullptr);
  ASSERT_EQ(shader->GetParameterCount(), kParameters);
  for (int i = 0; i < 2 * kParameters; ++i) {
    const int expected = i < kParameters ? i : -1;
    ASSERT_EQ(shader->FindParameter(("p" + std::to_string(i)).c_str()), expected);
  }
}

}  // namespace
