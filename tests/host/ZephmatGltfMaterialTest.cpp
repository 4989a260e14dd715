// The glTF material written as text against the tree the same conversion
// builds: every material of the sample and of generated archives, with the
// paths of the report and with a texture and shader files bound; and the
// shader files a material names, renamed or left out in the order given.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "QORTestHostEnvironment.h"
#include "QORTestSupport.h"
#include "ZephmatGeneratedImport.h"
#include "ZephmatGltfMaterial.h"
#include "ZephmatJsonTree.h"
#include "ZephmatJsonWriter.h"
#include "ZephmatReport.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string Compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

// Bindings that name the n-th shader file "beside-n" and leave out every
// third, with a texture and its transform bound when asked.
ZephmatGltfBindings Bound(int& next, bool texture) {
  ZephmatGltfBindings bindings;
  bindings.nextShaderFile = [&next]() -> std::optional<std::string> {
    const int n = next++;
    if (n % 3 == 2) return std::nullopt;
    return "beside-" + std::to_string(n);
  };
  if (texture) {
    bindings.texture = 7;
    bindings.textureTransform = {{"offset", {0.25, 0.5}}, {"rotation", 1.5}};
  }
  return bindings;
}

// Both sinks, with and without bindings, give the same value.
void ExpectSinksAlike(const json& description, const std::string& name) {
  SCOPED_TRACE(Compact(description));
  std::optional<ZephmatTextureRequest> texture;
  const json tree = ConvertMaterial(description, name, texture);
  ZephmatJsonWriter plain(0, ZephmatJsonWriter::Layout::Compact);
  WriteGltfMaterial(plain, description, name, ZephmatGltfBindings{});
  EXPECT_EQ(plain.Take(), Compact(tree));

  int treeNext = 0, textNext = 0;
  ZephmatJsonTree boundTree;
  const ZephmatGltfMaterialUses treeUses = WriteGltfMaterial(boundTree, description, name, Bound(treeNext, texture.has_value()));
  ZephmatJsonWriter boundText(0, ZephmatJsonWriter::Layout::Compact);
  const ZephmatGltfMaterialUses textUses = WriteGltfMaterial(boundText, description, name, Bound(textNext, texture.has_value()));
  const json bound = boundTree.Take();
  EXPECT_EQ(boundText.Take(), Compact(bound));
  EXPECT_EQ(treeNext, textNext);
  EXPECT_EQ(treeUses.specular, textUses.specular);
  EXPECT_EQ(textUses.specular, bound.contains("extensions"));
  EXPECT_EQ(textUses.textureTransform, texture.has_value());
  if (texture) {
    EXPECT_EQ(bound["pbrMetallicRoughness"]["baseColorTexture"]["index"], 7);
  }
}

// The number of materials compared.
int ExpectEveryMaterialAlike(qortest::InProcessImport& import, const std::string& archive) {
  const ZephmatReport report(ZephmatReportInput{archive, &import.result, import.plugin.CacheKeys(),
                                                import.plugin.CacheMaterials(), ZephmatReportInput::Descriptions});
  // The descriptions are the report's own: the cache may give its materials back.
  import.Flush();
  for (int ordinal = 1; ordinal <= report.MaterialCount(); ++ordinal)
    ExpectSinksAlike(report.Description(ordinal), "material \xe4\xb8\xad " + std::to_string(ordinal));
  return report.MaterialCount();
}

class ZephmatGltfMaterials : public qortest::GeneratedImportTest {};

TEST_P(ZephmatGltfMaterials, TextIsTheDumpOfTheTree) {
  ASSERT_NO_FATAL_FAILURE(ImportGenerated());
  ExpectEveryMaterialAlike(import, archive);
}

INSTANTIATE_TEST_SUITE_P(GeneratedArchives, ZephmatGltfMaterials, ::testing::ValuesIn(qortest::GeneratedShapes()),
                         [](const ::testing::TestParamInfo<qortest::GeneratedShape>& info) { return info.param.name; });

class ZephmatSampleGltfMaterials : public qortest::SampleImportTest {};

TEST_F(ZephmatSampleGltfMaterials, TextIsTheDumpOfTheTree) {
  ASSERT_NO_FATAL_FAILURE(ImportSample());
  EXPECT_GT(ExpectEveryMaterialAlike(import, archive), 3);
}

// The shader's file first, then its image parameters by name; a parameter
// of another kind, or without a text value, keeps what it has.
TEST(ZephmatGltfMaterialShader, FilesRenamedOrLeftOutInTheirOrder) {
  const json description = {
      {"kind", "shader"},
      {"key", nullptr},
      {"shader",
       {{"file", "/x/glow.glsl"},
        {"parameters",
         {{"b_map", {{"kind", "image"}, {"value", "/x/b.png"}}},
          {"a_map", {{"kind", "image"}, {"value", "/x/a.png"}}},
          {"c_map", {{"kind", "image"}, {"value", "/x/c.png"}}},
          {"gain", {{"kind", "float"}, {"value", 0.5}}},
          {"empty", {{"kind", "image"}, {"value", nullptr}}}}}}}};
  ExpectSinksAlike(description, "glow");
  int next = 0;
  ZephmatJsonTree tree;
  WriteGltfMaterial(tree, description, "glow", Bound(next, false));
  const json shader = tree.Take()["extras"]["shader"];
  EXPECT_EQ(next, 4);
  EXPECT_EQ(shader["file"], "beside-0");
  EXPECT_EQ(shader["parameters"]["a_map"]["value"], "beside-1");
  EXPECT_FALSE(shader["parameters"]["b_map"].contains("value"));  // the third: left out
  EXPECT_EQ(shader["parameters"]["b_map"]["kind"], "image");
  EXPECT_EQ(shader["parameters"]["c_map"]["value"], "beside-3");
  EXPECT_EQ(shader["parameters"]["gain"]["value"], 0.5);
  EXPECT_TRUE(shader["parameters"]["empty"]["value"].is_null());
}

}  // namespace
