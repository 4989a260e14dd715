// zephmat export on archives of every kind: the Khronos validator finds
// nothing to report, and tinygltf reads back the values the report shows.
#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <numbers>

#include "QORTestHostEnvironment.h"
#include "QORTestSupport.h"
#include "ZephmatArchives.h"

using nlohmann::json;

namespace {

// Turns an sRGB channel into linear light, which glTF's factors are given in: 0.5 becomes ((0.5 +
// 0.055) / 1.055)^2.4, about 0.214.
double Linear(double srgb) {
  // A colour times its coefficient can pass 1; clamping keeps the result in the 0 to 1 range that
  // a glTF colour factor must have.
  srgb = std::clamp(srgb, 0.0, 1.0);
  return srgb <= 0.04045 ? srgb / 12.92 : std::pow((srgb + 0.055) / 1.055, 2.4);
}

// The value that a setting of the report takes in glTF, as docs/gltf.md gives it.
struct Expected {
  // The coefficient scales the sRGB value before it is made linear, and the order matters: 0.5
  // with a coefficient of 0.5 gives Linear(0.25), about 0.051, while scaling afterwards would give
  // 0.107. Without a diffuse colour the factor stays white.
  static std::array<double, 4> BaseColor(const json& m) {
    std::array<double, 4> base = {1, 1, 1, 1};
    if (m.contains("colors") && m["colors"].contains("diffuse")) {
      const double k = m["coefficients"].value("diffuse", 1.0);
      for (int i = 0; i < 3; ++i) base[i] = Linear(m["colors"]["diffuse"][i].get<double>() * k);
    }
    // glTF multiplies the texture by this factor, so white leaves the texture's own colours as
    // they are. The default of -1 keeps a material that lacks either setting from matching.
    if (m.value("texture_function", -1) == 3 && m.value("mapping_function", -1) == 0) base = {1, 1, 1, base[3]};
    // Read after the white factor is set, so that transparency holds for textured materials too:
    // 0.3 gives an alpha of 0.7. The empty object stands in for missing coefficients.
    const double transparency = m.value("coefficients", json::object()).value("transparency", 0.0);
    if (transparency > 0) base[3] = 1 - transparency;
    return base;
  }
  // A transparency blends; else a projected texture's alpha below 255
  // blends, or masks where it is only 0 and 255.
  static std::string AlphaMode(const json& m) {
    // Tested first, so a transparent material blends whatever its texture's alpha holds.
    if (m.value("coefficients", json::object()).value("transparency", 0.0) > 0) return "BLEND";
    // The same condition under which ExpectMaterial expects no base colour texture; alpha that is
    // not exported cannot change the mode.
    if (m.value("mapping_function", -1) != 0 || !m.contains("texture_image")) return "OPAQUE";
    bool below = false, between = false;
    // Alpha values of 0 and 255 set only "below" and give MASK; 0, 128 and 255 set "between" as
    // well and give BLEND; 255 alone, or no list, gives OPAQUE.
    for (const json& alpha : m["texture_image"].value("alpha", json::array())) {
      below = below || alpha.get<int>() < 255;
      between = between || (alpha.get<int>() > 0 && alpha.get<int>() < 255);
    }
    return between ? "BLEND" : below ? "MASK" : "OPAQUE";
  }
  // Reads 128 * shininess as a Blinn-Phong exponent n: sqrt(2 / (n + 2)) is the squared roughness,
  // hence the fourth root. Shininess 0 gives 1, and 1 gives (2 / 130)^0.25, about 0.352.
  static double Roughness(double shininess) { return std::pow(2.0 / (128.0 * shininess + 2.0), 0.25); }
};

// The step before the element's own: "Face[2]" of /Representation/Face[2]/MaterialApplication.
std::string Place(const std::string& path) {
  // In the example above the last two slashes are at 23 and 15, so the 7 characters from 16 on are
  // taken. The second search starts one before the last slash, or it would find that slash again.
  const size_t last = path.rfind('/');
  const size_t before = path.rfind('/', last - 1);
  return path.substr(before + 1, last - before - 1);
}

// The names in the folder that start with the prefix and end with the suffix.
std::vector<std::string> FilesLike(const std::string& folder, const std::string& prefix, const std::string& suffix) {
  std::vector<std::string> names;
  // Does not descend into subfolders, and the order of the names is unspecified, so callers should
  // rely on the count and not on positions.
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(prefix) && name.ends_with(suffix)) names.push_back(name);
  }
  return names;
}

// Each test runs once per archive kind, with the kind as its parameter; the folder the tests write
// to comes from the host environment.
class ExportTest : public ::testing::TestWithParam<qortest::ArchiveKind>, protected qortest::HostEnvironment {};

// The size check guards the indexing below it. A failed ASSERT leaves just this helper, so the
// caller goes on to compare the material's other values.
void ExpectNear(const std::vector<double>& actual, const std::vector<double>& expected, const std::string& what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6) << what << "[" << i << "]";
}

// Integers are accepted as well as reals, since a JSON writer may put 1 for 1.0. A value that is
// not an array gives an empty vector, which the size check in ExpectNear then reports.
std::vector<double> Numbers(const tinygltf::Value& value) {
  std::vector<double> numbers;
  for (size_t i = 0; i < value.ArrayLen(); ++i) numbers.push_back(value.Get(static_cast<int>(i)).GetNumberAsDouble());
  return numbers;
}

// KHR_texture_transform's uv' = T R S uv, as the extension defines it.
std::array<double, 2> Transformed(const tinygltf::Value& transform, std::array<double, 2> uv) {
  // The extension lets each property be left out, and these are its defaults; together they leave
  // the coordinate unchanged.
  const auto offset = transform.Has("offset") ? Numbers(transform.Get("offset")) : std::vector<double>{0, 0};
  const auto scale = transform.Has("scale") ? Numbers(transform.Get("scale")) : std::vector<double>{1, 1};
  const double r = transform.Has("rotation") ? transform.Get("rotation").GetNumberAsDouble() : 0.0;
  const double x = uv[0] * scale[0], y = uv[1] * scale[1];
  return {std::cos(r) * x - std::sin(r) * y + offset[0], std::sin(r) * x + std::cos(r) * y + offset[1]};
}

// The mapping operator's own placement: flip within the unit square first,
// then scale, rotate (degrees, counter-clockwise) and translate.
std::array<double, 2> Placed(const json& op, std::array<double, 2> uv) {
  // A worked case: (1, 0) with scale 2, a rotation of 90 degrees and translation (0.5, 0) lands on
  // (0.5, 2). With u flipped it starts as (0, 0) and lands on (0.5, 0).
  if (op["flip"][0] == 1) uv[0] = 1 - uv[0];
  if (op["flip"][1] == 1) uv[1] = 1 - uv[1];
  // The report gives degrees, while the glTF transform's rotation is in radians and is used there
  // unconverted.
  const double r = op["rotation"].get<double>() * std::numbers::pi / 180;
  const double x = uv[0] * op["scale"][0].get<double>(), y = uv[1] * op["scale"][1].get<double>();
  return {std::cos(r) * x - std::sin(r) * y + op["translation"][0].get<double>(),
          std::sin(r) * x + std::cos(r) * y + op["translation"][1].get<double>()};
}

// The exported transform puts every texture coordinate where the operator does.
void ExpectSamePlacement(const tinygltf::Value& transform, const json& op) {
  // Positions are compared, not fields, because the extension has no flip: a flipped u scaled by 2
  // is 2 - 2u, which must be written as scale -2 and offset 2. Both mappings are affine, so (0,0),
  // (1,0) and (0,1) already fix them; the other points are a cross-check.
  for (std::array<double, 2> uv : {std::array<double, 2>{0, 0}, {1, 0}, {0, 1}, {0.25, 0.75}, {1, 1}}) {
    const auto expected = Placed(op, uv), actual = Transformed(transform, uv);
    EXPECT_NEAR(actual[0], expected[0], 1e-9) << "u at (" << uv[0] << ", " << uv[1] << ")";
    EXPECT_NEAR(actual[1], expected[1], 1e-9) << "v at (" << uv[0] << ", " << uv[1] << ")";
  }
}

// Every glTF material against the report material it came from.
void ExpectMaterial(const tinygltf::Model& model, const tinygltf::Material& material, const json& m) {
  const auto& pbr = material.pbrMetallicRoughness;
  const auto base = Expected::BaseColor(m);
  ExpectNear(pbr.baseColorFactor, {base.begin(), base.end()}, "baseColorFactor");
  // The empty object lets the lookups below fall back to their defaults for a material without
  // coefficients.
  const json coefficients = m.value("coefficients", json::object());
  EXPECT_EQ(material.alphaMode, Expected::AlphaMode(m));
  // The cutoff has a meaning in MASK mode alone. With alpha values of just 0 and 255, one half
  // separates them.
  if (material.alphaMode == "MASK") {
    EXPECT_EQ(material.alphaCutoff, 0.5);
  }
  const double reflectivity = coefficients.value("reflectivity", 0.0);
  // A reflectivity of 0.6 is expected as metallic 0.6, one of 0.4 as 0. glTF's default is 1, so
  // the exporter has to write the 0 out for a non-metal.
  EXPECT_DOUBLE_EQ(pbr.metallicFactor, reflectivity >= 0.5 ? reflectivity : 0.0);
  // The null default makes a missing exponent and one that is present but not a number take the
  // same branch.
  if (coefficients.value("specular_exponent", json()).is_number())
    EXPECT_NEAR(pbr.roughnessFactor, Expected::Roughness(coefficients["specular_exponent"].get<double>()), 1e-9);
  else
    EXPECT_EQ(pbr.roughnessFactor, 1.0);  // glTF's default: nothing written

  const auto specular = material.extensions.find("KHR_materials_specular");
  if (coefficients.contains("specular")) {
    ASSERT_NE(specular, material.extensions.end());
    // Unlike the diffuse colour, the specular coefficient is not multiplied into the colour: it
    // goes into specularFactor unchanged, and the colour is made linear by itself.
    EXPECT_NEAR(specular->second.Get("specularFactor").GetNumberAsDouble(), coefficients["specular"].get<double>(), 1e-9);
    const json& color = m["colors"]["specular"];
    ExpectNear(Numbers(specular->second.Get("specularColorFactor")),
               {Linear(color[0].get<double>()), Linear(color[1].get<double>()), Linear(color[2].get<double>())},
               "specularColorFactor");
  } else {
    EXPECT_EQ(specular, material.extensions.end()) << "a specular extension for a material without specular";
  }

  const bool projected = m.value("mapping_function", -1) == 0 && m.contains("texture_image");
  // Holds in both directions: a projected texture must be there, and any other texture must not be
  // used as the base colour. tinygltf gives an absent texture the index -1.
  ASSERT_EQ(pbr.baseColorTexture.index >= 0, projected);
  if (projected) {
    // Follows glTF's indirection from material to texture to image. at() throws on a bad index, so
    // a broken reference fails the test instead of reading past the array.
    const tinygltf::Texture& texture = model.textures.at(pbr.baseColorTexture.index);
    const tinygltf::Image& image = model.images.at(texture.source);
    EXPECT_EQ(image.width, m["texture_image"]["width"]);
    EXPECT_EQ(image.height, m["texture_image"]["height"]);
    // An image stored in a buffer view must state its type, while one kept in a file of its own
    // may be known by its URI.
    EXPECT_TRUE(image.mimeType == "image/png" || image.mimeType == "image/jpeg" || !image.uri.empty());
    if (m.contains("wrapping")) {
      const tinygltf::Sampler& sampler = model.samplers.at(texture.sampler);
      // These are glTF's sampler constants: 33071 clamps to the edge and 10497 repeats. A report
      // value of 0 clamps, and any other repeats.
      EXPECT_EQ(sampler.wrapS, m["wrapping"]["u"] == 0 ? 33071 : 10497);
      EXPECT_EQ(sampler.wrapT, m["wrapping"]["v"] == 0 ? 33071 : 10497);
    } else {
      // tinygltf's index for a texture that names no sampler.
      EXPECT_EQ(texture.sampler, -1);
    }
    const auto transform = pbr.baseColorTexture.extensions.find("KHR_texture_transform");
    if (m.contains("mapping_operator")) {
      const json& op = m["mapping_operator"];
      // Required for every mapping operator, even one that moves nothing; the else branch wants no
      // extension where the report has no operator.
      ASSERT_NE(transform, pbr.baseColorTexture.extensions.end());
      ExpectSamePlacement(transform->second, op);    } else {
      EXPECT_EQ(transform, pbr.baseColorTexture.extensions.end());
    }
  }
  if (m.contains("shader") && m["shader"].contains("parameters")) {
    ASSERT_TRUE(material.extras.Has("shader"));
    const tinygltf::Value& parameters = material.extras.Get("shader").Get("parameters");
    // Driven by the report's parameters, so an additional one in the glTF file would not be
    // noticed here.
    for (const auto& [name, parameter] : m["shader"]["parameters"].items()) {
      ASSERT_TRUE(parameters.Has(name)) << name;
      EXPECT_EQ(parameters.Get(name).Get("kind").Get<std::string>(), parameter["kind"].get<std::string>());
      // Whether a value is present has to agree both ways: a parameter without a value must still
      // be exported with its kind, and must not be given an invented value.
      EXPECT_EQ(parameters.Get(name).Has("value"), parameter.contains("value")) << name;
      // Numbers are compared for floats alone; other kinds are checked by their kind and by
      // whether they have a value.
      if (parameter["kind"] == "float" && parameter.contains("value")) {
        EXPECT_NEAR(parameters.Get(name).Get("value").GetNumberAsDouble(), parameter["value"].get<double>(), 1e-9);
      }
    }
  }
}

// The floats of a float accessor, read from its buffer.
std::vector<float> Floats(const tinygltf::Model& model, int index) {
  // Expects float components packed without gaps, as the view's stride is not looked at. Any type
  // other than VEC3 is read as two floats per element, which suits the positions and texture
  // coordinates it is called with.
  const tinygltf::Accessor& accessor = model.accessors.at(index);
  const tinygltf::BufferView& view = model.bufferViews.at(accessor.bufferView);
  const auto& data = model.buffers.at(view.buffer).data;
  const size_t count = accessor.count * (accessor.type == TINYGLTF_TYPE_VEC3 ? 3 : 2);
  std::vector<float> floats(count);
  // The two offsets add up: the view's counts from the start of the buffer, the accessor's from
  // the start of the view. The count is in floats, so 100 VEC3 elements copy 300 floats, or 1200
  // bytes.
  std::memcpy(floats.data(), data.data() + view.byteOffset + accessor.byteOffset, count * sizeof(float));
  return floats;
}

// The texture's seam (u = 0 and u = 1) lies on the far side of the sphere
// from a camera on +Z, apart from the poles it runs to.
void ExpectSeamAway(const tinygltf::Model& model, const tinygltf::Primitive& primitive) {
  const std::vector<float> positions = Floats(model, primitive.attributes.at("POSITION"));
  const std::vector<float> uvs = Floats(model, primitive.attributes.at("TEXCOORD_0"));
  int seam = 0;
  for (size_t v = 0; v < uvs.size() / 2; ++v) {
    // Vertex v has two floats in uvs and three in positions, so vertex 4 has its u at 8 and its y
    // and z at 13 and 14.
    const float u = uvs[2 * v], y = positions[3 * v + 1], z = positions[3 * v + 2];
    // On a sphere of radius 1 a vertex at y = 0.999 has z within about 0.045 of 0, so near the
    // poles no seam vertex could pass the test for z below -0.05.
    if ((u == 0.0f || u == 1.0f) && std::abs(y) < 0.999f) {
      EXPECT_LT(z, -0.05f) << "seam vertex " << v << " faces the camera";
      ++seam;
    }
  }
  // Without this a mesh with no vertex at u = 0 or u = 1 would pass with nothing tested.
  EXPECT_GT(seam, 0);
}

// The glTF material names by material key: the archive's names, where it
// gives them.
using Names = std::map<std::string, std::string>;

// Exports the archive, has the result validated, loads it with tinygltf and compares it with the
// report, which must come from the same archive. A material key missing from names is expected
// under its fallback name, "material " and the key.
void ExpectExport(const std::string& archive, const std::string& out, const json& report, const Names& names = {}) {
  const qortest::Run run = qortest::Zephmat({"export", archive, "--gltf", out});
  ASSERT_EQ(run.exitCode, 0) << run.out;

  // The validator first: it reads the files beside a .gltf as a viewer does.
  const qortest::Run validator =
      qortest::Shell(qortest::Quote(NODE_EXECUTABLE) + " " + qortest::Quote(WEB_DIR "/validate-gltf.mjs") + " " +
                      qortest::Quote(out));
  // Not an ASSERT, so that the comparison below still runs and can show which value lies behind
  // the validator's complaint.
  EXPECT_EQ(validator.exitCode, 0) << validator.out;

  tinygltf::TinyGLTF loader;
  tinygltf::Model model;
  std::string error, warning;
  // The extension picks the loader, as tinygltf has separate calls for the binary and the JSON
  // form.
  const bool binary = out.ends_with(".glb");
  const bool loaded = binary ? loader.LoadBinaryFromFile(&model, &error, &warning, out)
                             : loader.LoadASCIIFromFile(&model, &error, &warning, out);
  ASSERT_TRUE(loaded) << error;

  // Elements without a material get no node, so node i belongs to placed[i] and not to the
  // report's element i: the sample archive has 5 elements, one failing, and so 4 nodes. The
  // pointers refer into report, which must stay unchanged meanwhile.
  std::vector<const json*> placed;
  for (const json& element : report["elements"])
    if (element["material"].is_string()) placed.push_back(&element);
  ASSERT_EQ(model.nodes.size(), placed.size());
  ASSERT_EQ(model.scenes.size(), 1u);
  EXPECT_EQ(model.scenes[0].nodes.size(), placed.size());
  for (size_t i = 0; i < placed.size(); ++i) {
    const json& element = *placed[i];
    const json& m = report["materials"][element["material"].get<std::string>()];
    const tinygltf::Node& node = model.nodes[i];
    // The extras tie a node back to its element in the report, so a node out of order fails here
    // even where two elements share a material.
    EXPECT_EQ(node.extras.Get("kind").Get<std::string>(), m["kind"].get<std::string>());
    EXPECT_EQ(node.extras.Get("entry").Get<std::string>(), element["entry"].get<std::string>());
    EXPECT_EQ(node.extras.Get("path").Get<std::string>(), element["path"].get<std::string>());
    const tinygltf::Mesh& mesh = model.meshes.at(node.mesh);
    ASSERT_EQ(mesh.primitives.size(), 1u);
    const auto& primitive = mesh.primitives[0];
    // The material's name from the archive, or its key; the node's says
    // where the element stands.
    const std::string& name = model.materials.at(primitive.material).name;
    const std::string key = m["key"].get<std::string>();
    EXPECT_EQ(name, names.count(key) ? names.at(key) : "material " + key);
    // A material named Gold whose element is in Face[2] gives "Gold on Face[2]".
    EXPECT_EQ(node.name, name + " on " + Place(element["path"].get<std::string>()));
    for (const char* attribute : {"POSITION", "NORMAL", "TEXCOORD_0"})
      EXPECT_TRUE(primitive.attributes.count(attribute)) << attribute;
    ExpectMaterial(model, model.materials.at(primitive.material), m);
    if (i == 0) ExpectSeamAway(model, primitive);
  }
  // One glTF material per report material, however many elements share it.
  std::set<std::string> distinct;
  // Counts the materials that placed elements use; three elements sharing one material add a
  // single entry.
  for (const json* element : placed) distinct.insert((*element)["material"].get<std::string>());
  EXPECT_EQ(model.materials.size(), distinct.size());
  std::set<std::string> names;
  for (const auto& material : model.materials) EXPECT_TRUE(names.insert(material.name).second) << material.name;
}

TEST_P(ExportTest, ValidatorIsSilentAndValuesReadBack) {
  const std::string archive = qortest::WriteZip(dir.file(GetParam().name + ".zeph"), GetParam().entries);
  const qortest::Run reportRun = qortest::Zephmat({archive, "--json", "-"});
  ASSERT_EQ(reportRun.exitCode, 0);
  const json report = json::parse(reportRun.out);
  // Both forms are held against one report, so they have to carry the same values.
  for (const char* extension : {".gltf", ".glb"}) {
    SCOPED_TRACE(extension);
    ExpectExport(archive, dir.file(GetParam().name + extension), report);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ExportTest, ::testing::ValuesIn(qortest::ArchiveKinds()),
                         [](const auto& info) { return info.param.name; });

// Has no parameter: its tests use TEST_F, where GetParam() must not be called. It takes the host
// environment over from ExportTest.
class ExportSampleTest : public ExportTest {};

TEST_F(ExportSampleTest, SampleArchive) {
  const qortest::Run reportRun = qortest::Zephmat({QOR_SAMPLE_ARCHIVE, "--json", "-"});
  ASSERT_EQ(reportRun.exitCode, 0);
  const json report = json::parse(reportRun.out);
  // Keys and names as the sample archive has them; a change to that archive needs the same change
  // here and in NameWithBlanksGivesValidUris.
  const Names names = {{"1", "Chrome"}, {"2", "Wood"}, {"3", "Tiles"}, {"4", "Glow"}};
  for (const char* name : {"sample.gltf", "sample.glb"}) {
    SCOPED_TRACE(name);
    ExpectExport(QOR_SAMPLE_ARCHIVE, dir.file(name), report, names);
  }
  // BMP and TGA never reach a glTF file as such: the shader's BMP is copied
  // for the shader, the textures are PNG or JPEG.
  EXPECT_EQ(FilesLike(dir.path(), "sample-wood-", ".png").size(), 1u);
  // Both exports wrote to this folder with the stem "sample", so a second copy under another name
  // would make the count 2.
  EXPECT_EQ(FilesLike(dir.path(), "sample-glow-", ".glsl").size(), 1u);
}

TEST_F(ExportSampleTest, NamesFromTheArchiveMadeUnique) {
  // Two domains named Gold, one Wood, one without a name.
  const std::string archive = qortest::WriteZip(dir.file("named.zeph"), qortest::NamedArchive({"Gold", "Wood", "Gold", ""}));
  const qortest::Run reportRun = qortest::Zephmat({archive, "--json", "-"});
  ASSERT_EQ(reportRun.exitCode, 0);
  // The second Gold gets a number to keep the names distinct. The domain without a name is left
  // out of the map, so its fallback name is expected.
  ExpectExport(archive, dir.file("named.gltf"), json::parse(reportRun.out),
               {{"1", "Gold"}, {"2", "Wood"}, {"3", "Gold (2)"}});
}

TEST(ZephmatHelp, ListsExportPreviewAndBatch) {
  const qortest::Run run = qortest::Zephmat({"--help"});
  EXPECT_EQ(run.exitCode, 0);
  for (const char* command : {"zephmat export ARCHIVE --gltf", "zephmat preview ARCHIVE --out", "zephmat batch LIST|DIR"})
    EXPECT_NE(run.out.find(command), std::string::npos) << command << "\n" << run.out;
  // Help has to win over the check for required options: export without --gltf would otherwise end
  // with exit code 2.
  for (const char* command : {"export", "preview", "batch"})
    EXPECT_EQ(qortest::Zephmat({command, "--help"}).exitCode, 0) << command;
}

TEST_F(ExportSampleTest, NameWithBlanksGivesValidUris) {
  // The side files are named after the output as it is; their URIs are
  // percent-encoded, which the validator and tinygltf read back.
  const std::string out = dir.file("my sample.gltf");
  const qortest::Run reportRun = qortest::Zephmat({QOR_SAMPLE_ARCHIVE, "--json", "-"});
  ASSERT_EQ(reportRun.exitCode, 0);
  ExpectExport(QOR_SAMPLE_ARCHIVE, out, json::parse(reportRun.out),
               {{"1", "Chrome"}, {"2", "Wood"}, {"3", "Tiles"}, {"4", "Glow"}});
  // The blank stays a blank in the file's name; a file called "my%20sample-..." would not be
  // counted.
  EXPECT_EQ(FilesLike(dir.path(), "my sample-", ".bin").size(), 1u);
  EXPECT_EQ(FilesLike(dir.path(), "my sample-wood-", ".png").size(), 1u);
}

struct RefusedCase {
  std::string name;
  std::vector<std::string> arguments;  // {ARCHIVE} and {DIR} are replaced
  // 2 where the command line itself is incomplete, 1 where it is well formed but the export cannot
  // be done.
  int exitCode;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the type's namespace;
// failures then show the case's name.
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class ExportRefusedTest : public ::testing::TestWithParam<RefusedCase> {
protected:
  qortest::TempDir dir;
};

TEST_P(ExportRefusedTest, ClearMessageAndExitCode) {
  const std::string archive = qortest::WriteZip(dir.file("a.zeph"), qortest::BasicArchive("[0.5,0.5,0.5]"));
  std::vector<std::string> arguments = {"export"};
  // Taken by value because the placeholders are replaced in it; the parameter itself is const.
  for (std::string argument : GetParam().arguments) {
    if (argument == "{ARCHIVE}") argument = archive;
    // "{DIR}" is 5 characters long, so "{DIR}/out.gltf" becomes the folder's path followed by
    // "/out.gltf".
    if (argument.starts_with("{DIR}")) argument = dir.path() + argument.substr(5);
    arguments.push_back(argument);
  }
  // The DamagedArchive case names this same file as its archive; renaming it here would turn that
  // case into a second missing archive.
  const qortest::Run run = qortest::Zephmat(arguments, dir.file("stderr"));
  EXPECT_EQ(run.exitCode, GetParam().exitCode);
  const auto bytes = qortest::ReadFile(dir.file("stderr"));
  EXPECT_FALSE(bytes.empty()) << "no message";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExportRefusedTest,
    ::testing::Values(RefusedCase{"NoGltfOption", {"{ARCHIVE}"}, 2},
                      RefusedCase{"WrongExtension", {"{ARCHIVE}", "--gltf", "{DIR}/out.obj"}, 1},
                      RefusedCase{"MissingFolder", {"{ARCHIVE}", "--gltf", "{DIR}/none/out.gltf"}, 1},
                      RefusedCase{"MissingArchive", {"{DIR}/none.zeph", "--gltf", "{DIR}/out.gltf"}, 1},
                      RefusedCase{"DamagedArchive", {"{DIR}/stderr", "--gltf", "{DIR}/out.gltf"}, 1}),
    [](const auto& info) { return info.param.name; });

}  // namespace

namespace {

// What export and preview say about what did not reach the scene, and
// their exit codes, which follow the import's.
struct LeftOutCase {
  std::string name;
  std::string kind;  // an archive kind, "Sample", or "Unreadable" (a good element beside an unparsable entry)
  bool strict;
  int exitCode;
  std::vector<std::string> said;  // lines of standard error
};

void PrintTo(const LeftOutCase& c, std::ostream* out) { *out << c.name; }

class LeftOutTest : public ::testing::TestWithParam<LeftOutCase>, protected qortest::HostEnvironment {};

TEST_P(LeftOutTest, SaidOnStandardErrorAndWrittenAnyway) {
  const LeftOutCase& c = GetParam();
  // Stays as it is for "Sample". A kind that ArchiveKinds does not have would leave the sample
  // here too, so the names in the cases must match exactly.
  std::string archive = QOR_SAMPLE_ARCHIVE;
  if (c.kind == "Unreadable") {
    auto entries = qortest::BasicArchive("[0.5,0.5,0.5]");
    // The tags do not nest, so this entry cannot be parsed, while the basic archive's own element
    // remains good.
    entries.push_back(qortest::TextEntry("Broken.xml", "<a><b></a>"));
    archive = qortest::WriteZip(dir.file("unreadable.zeph"), entries);
  } else if (c.kind != "Sample") {
    for (const auto& kind : qortest::ArchiveKinds())
      if (kind.name == c.kind) archive = qortest::WriteZip(dir.file(kind.name + ".zeph"), kind.entries);
  }
  const std::vector<std::pair<std::vector<std::string>, std::string>> commands = {
      {{"export", archive, "--gltf", dir.file("out.glb")}, dir.file("out.glb")},
      {{"preview", archive, "--out", dir.file("page")}, dir.file("page/scene.glb")}};
  // Copied on purpose: --strict is appended to the arguments below, and the list itself is const.
  for (auto [arguments, written] : commands) {
    SCOPED_TRACE(arguments[0]);
    if (c.strict) arguments.push_back("--strict");
    const qortest::Run run = qortest::Zephmat(arguments, dir.file("stderr"));
    const auto bytes = qortest::ReadFile(dir.file("stderr"));
    const std::string said(bytes.begin(), bytes.end());
    EXPECT_EQ(run.exitCode, c.exitCode) << said;
    // The text must end its line but may begin anywhere in it. So "zephmat: 1 of 5 elements gave
    // no material" is not met by the longer heading that goes on with "and is not in the scene:".
    for (const std::string& line : c.said) EXPECT_NE(said.find(line + "\n"), std::string::npos) << line << "\n" << said;
    // Expected for every case, including those that end with exit code 1 or 3: the scene is
    // written with whatever could be imported.
    EXPECT_TRUE(qortest::FileExists(written));
    const qortest::Run validator = qortest::Shell(qortest::Quote(NODE_EXECUTABLE) + " " +
                                                  qortest::Quote(WEB_DIR "/validate-gltf.mjs") + " " + qortest::Quote(written));
    EXPECT_EQ(validator.exitCode, 0) << validator.out;
    // After export there is no such folder, and remove_all then does nothing.
    std::filesystem::remove_all(dir.file("page"));
  }
}

// One row of the failure listing, compared as text, so the two blanks between columns count.
const char* const SampleFailure = "Product.xml  /Representation/Face[5]/MaterialApplication  0x80004005  -";

// The failing element costs exit code 3 under --strict and nothing without it. A note is no
// failure, so it ends in 0 even when strict, while an unreadable entry gives 1 without --strict.
INSTANTIATE_TEST_SUITE_P(
    Cases, LeftOutTest,
    ::testing::Values(
        LeftOutCase{"FailingElementListed", "Sample", false, 0,
                    {"zephmat: 1 of 5 elements gave no material and is not in the scene:", SampleFailure,
                     "  why: no material reference 99 in QORMaterialRef.zeph"}},
        LeftOutCase{"StrictExitsThree", "Sample", true, 3, {SampleFailure, "zephmat: 1 of 5 elements gave no material"}},
        LeftOutCase{"NoteOnAMaterial", "TextureNotApplied", true, 0,
                    {"zephmat: notes on elements in the scene:",
                     "Product.xml  /Product/Face/MaterialApplication  0x00000000  basic (m1)",
                     "the texture is not applied"}},
        LeftOutCase{"EmptySceneWarns", "Failing", false, 0,
                    {"zephmat: warning: the scene is empty: no element of the archive gave a material"}},
        LeftOutCase{"UnreadableEntryStillWrites", "Unreadable", false, 1, {}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
