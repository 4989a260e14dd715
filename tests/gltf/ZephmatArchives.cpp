// Generated archives of every material kind, and zephmat run on them.
#include "ZephmatArchives.h"

#include <cstdio>

#include "QORTestSupport.h"

using qortest::BinaryEntry;
using qortest::TextEntry;

namespace qortest {

namespace {

// Properties keep the order given and repeats are written again. Nothing is escaped, so names and
// values must already be fit for an XML attribute.
std::string Domain(const Properties& properties) {
  std::string xml = "<MaterialDomain><Feature Alias=\"RenderingFeature\">";
  for (const auto& [name, value] : properties) xml += "<Property Name=\"" + name + "\" Value=\"" + value + "\"/>";
  return xml + "</Feature></MaterialDomain>";
}

// Appends and never replaces: a name present in both lists stays twice, the later value last.
Properties With(Properties properties, const Properties& more) {
  properties.insert(properties.end(), more.begin(), more.end());
  return properties;
}

// The one reference a OneMaterial archive has: id 1, whose domain is the entry Domain.zeph. Both
// must match what OneMaterial writes and what MaterialId("1") asks for.
const char* const MaterialRef =
    "<QORMaterialRefs><QORMaterialRef><QORMatReference id=\"1\"/>"
    "<MaterialDomain associatedFile=\"urn:t:Domain.zeph\"/></QORMaterialRef></QORMaterialRefs>";

std::string Product(const std::string& applications) { return "<Product>" + applications + "</Product>"; }

// Before the # stands the entry that holds the references, after it the reference's id. The id is
// not checked, which lets Failing ask for 7 and MixedArchive for 99 where no such reference
// exists.
std::string MaterialId(const std::string& id) {
  return "<Face><MaterialApplication><MaterialId id=\"urn:t:QORMaterialRef.zeph#" + id +
         "\"/></MaterialApplication></Face>";
}

// One material built from the properties, applied by one element; files
// are listed in QORRepImage.zeph as ids 1, 2, ...
std::vector<QORZephArchive::Entry> OneMaterial(const Properties& properties,
                                               const std::vector<QORZephArchive::Entry>& files = {},
                                               const std::string& application = MaterialId("1")) {
  std::string images = "<QORRepImages><QORRepImage>";
  // Ids follow the order of files, so properties that point into this list depend on it. For the
  // Shader kind glow.glsl gets id 1 and pattern.bmp id 2, matching the #1 and #2 in its
  // properties.
  for (size_t i = 0; i < files.size(); ++i)
    images += "<QORRepresentationImage id=\"" + std::to_string(i + 1) + "\" associatedFile=\"urn:t:" +
              files[i].name + "\"/>";
  images += "</QORRepImage></QORRepImages>";
  // The urns refer to entries by name, so renaming one of the .zeph entries here needs the same
  // change in MaterialRef, MaterialId, Texture and the urns written out in ArchiveKinds.
  std::vector<QORZephArchive::Entry> entries = {TextEntry("QORMaterialRef.zeph", MaterialRef),
                                                TextEntry("QORRepImage.zeph", images),
                                                TextEntry("Domain.zeph", Domain(properties)),
                                                TextEntry("Product.xml", Product(application))};
  entries.insert(entries.end(), files.begin(), files.end());
  return entries;
}

// A 4x4 image of four coloured quarters, so that a textured sphere is not
// flat; with four channels the bottom right quarter has the alpha given.
qortest::Bytes Quarters(int channels, unsigned char alpha = 255) {
  // Row after row, the channels of a pixel side by side: 4 x 4 x 3 gives 48 bytes, four channels
  // give 64.
  qortest::Bytes pixels;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const bool right = x >= 2, bottom = y >= 2;
      // Works out to (20,30,40) top left, (230,30,220) top right, (20,200,220) bottom left and
      // (230,200,40) bottom right. No two quarters are alike, so a flipped or turned image differs
      // from the upright one.
      const unsigned char rgb[3] = {static_cast<unsigned char>(right ? 230 : 20),
                                    static_cast<unsigned char>(bottom ? 200 : 30),
                                    static_cast<unsigned char>(right == bottom ? 40 : 220)};
      // Quarters(4, 128) gives four pixels of alpha 128 and twelve of 255; Quarters(4) is opaque
      // throughout. With three channels alpha is not used.
      for (int c = 0; c < channels; ++c) pixels.push_back(c < 3 ? rgb[c] : right && bottom ? alpha : 255);
    }
  return pixels;
}

// Points at image id 1 whatever the arguments, so the image has to be the first of the files given
// to OneMaterial. MixedArchive spells these properties out for its second image.
Properties Texture(int wrapU, int wrapV, int function) {
  return {{"TextureImage", "urn:t:QORRepImage.zeph#1"},
          {"WrappingModeU", std::to_string(wrapU)},
          {"WrappingModeV", std::to_string(wrapV)},
          {"TextureFunction", std::to_string(function)}};
}

}  // namespace

// The diffuse colour goes in as text and has to be a bracketed list such as [0.8,0.1,0.1].
// std::to_string writes six decimals, so a transparency of 0.6 becomes 0.600000.
Properties Lighting(const std::string& diffuse, double transparency, double reflectivity) {
  return {{"AmbientCoef", "0.2"},        {"AmbientColor", "[0.2,0.2,0.2]"},
          {"DiffuseCoef", "0.9"},        {"DiffuseColor", diffuse},
          {"SpecularCoef", "0.6"},       {"SpecularColor", "[1,0.9,0.8]"},
          {"SpecularExponent", "0.3"},   {"Transparency", std::to_string(transparency)},
          {"Reflectivity", std::to_string(reflectivity)}};
}

// Sharing repeats the element, not the material: both ask for reference 1, and the archive still
// holds one domain.
std::vector<QORZephArchive::Entry> BasicArchive(const std::string& diffuse, bool shared) {
  return OneMaterial(Lighting(diffuse, 0, 0.1), {}, MaterialId("1") + (shared ? MaterialId("1") : ""));
}

std::vector<ArchiveKind> ArchiveKinds() {
  // Takes the place of MaterialId in the Mapped kind, naming the material by the same urn inside
  // its first relation.
  const std::string connection =
      "<Face><MaterialApplication><QORMatConnection>"
      "<PLMRelation><C_Role>QORMaterialToReferenceLink</C_Role><Ids><id>urn:t:QORMaterialRef.zeph#1</id></Ids></PLMRelation>"
      "<PLMRelation><C_Role>QORMaterialDressByLink</C_Role><Ids><id>1</id></Ids></PLMRelation>"
      "<V_Matrix_1>2</V_Matrix_1><V_Matrix_10>3</V_Matrix_10>"
      "</QORMatConnection></MaterialApplication></Face>";
  // The uniform names gain, tint and pattern are repeated in the Shader kind's properties below,
  // so a rename has to be made in both places.
  const std::string shader =
      "uniform float gain;\nuniform vec3 tint;\nuniform sampler2D pattern;\n"
      "void main() { gl_FragColor = vec4(tint * gain, 1.0); }\n";
  // Plastic is the plain case. Glass raises transparency to 0.6 and Metal reflectivity to 0.8;
  // TextureNotApplied has reflectivity 0.5 where the other textured kinds have 0.1. NoShininess
  // holds SpecularExponent twice, 0.3 from Lighting and then -0.5, since With appends. Failing
  // asks for reference 7 while its archive has only 1.
  return {
      {"Plastic", OneMaterial(Lighting("[0.8,0.1,0.1]", 0, 0.1))},
      {"Glass", OneMaterial(Lighting("[0.2,0.5,0.9]", 0.6, 0.1))},
      {"Metal", OneMaterial(Lighting("[0.9,0.8,0.3]", 0, 0.8))},
      {"TexturedPng", OneMaterial(With(Lighting("[1,1,1]", 0, 0.1), Texture(0, 1, 0)),
                                  {BinaryEntry("quarters.png", qortest::EncodePNG(4, 4, 3, Quarters(3)))})},
      {"TexturedBmp", OneMaterial(With(Lighting("[1,1,1]", 0, 0.1), Texture(1, 1, 0)),
                                  {BinaryEntry("quarters.bmp", qortest::EncodeBMP(4, 4, 3, Quarters(3)))})},
      {"TexturedTga", OneMaterial(With(Lighting("[1,1,1]", 0.25, 0.1), Texture(1, 0, 2)),
                                  {BinaryEntry("quarters.tga", qortest::EncodeTGA(4, 4, 4, Quarters(4)))})},
      // A texture's own alpha: partly translucent blends, only 0 and 255 masks.
      {"TexturedAlphaBlend", OneMaterial(With(Lighting("[1,1,1]", 0, 0.1), Texture(1, 1, 0)),
                                         {BinaryEntry("quarters.png", qortest::EncodePNG(4, 4, 4, Quarters(4, 128)))})},
      {"TexturedAlphaMask", OneMaterial(With(Lighting("[1,1,1]", 0, 0.1), Texture(1, 1, 0)),
                                        {BinaryEntry("quarters.png", qortest::EncodePNG(4, 4, 4, Quarters(4, 0)))})},
      {"TexturedJpeg", OneMaterial(With(Lighting("[0.5,0.5,0.5]", 0, 0.1), Texture(0, 0, 3)),
                                   {BinaryEntry("quarters.jpg", qortest::EncodeJPEG(4, 4, 3, Quarters(3)))})},
      {"Mapped", OneMaterial(With(With(Lighting("[1,1,1]", 0, 0.1), Texture(1, 1, 0)),
                                  {{"PreviewType", "0"},
                                   {"TranslationU", "0.25"},
                                   {"TranslationV", "-0.5"},
                                   {"Rotation", "30"},
                                   {"ScaleU", "2"},
                                   {"ScaleV", "3"},
                                   {"FlipU", "1"},
                                   {"FlipV", "1"}}),
                             {BinaryEntry("quarters.png", qortest::EncodePNG(4, 4, 3, Quarters(3)))}, connection)},
      {"Shader", OneMaterial({{"ExternalShaderFileLink", "urn:t:QORRepImage.zeph#1"},
                              {"ExternalShaderImageLink", "[urn:t:QORRepImage.zeph#2]"},
                              {"ExternalShaderImageParamName", "['pattern']"},
                              {"ISLShaderColorName", "['tint']"},
                              {"ISLShaderColorValue", "[0.1,0.8,0.3]"},
                              {"ISLShaderFloatName", "['gain']"},
                              {"ISLShaderFloatValue", "[1.5]"}},
                             {TextEntry("glow.glsl", shader),
                              BinaryEntry("pattern.bmp", qortest::EncodeBMP(4, 4, 3, Quarters(3)))})},
      // A negative exponent gives a not-a-number shininess: the report
      // writes null, glTF gets no roughness.
      // Too reflective for its texture: the material comes with a note.
      {"TextureNotApplied", OneMaterial(With(Lighting("[1,1,1]", 0, 0.5), Texture(1, 1, 0)),
                                        {BinaryEntry("quarters.png", qortest::EncodePNG(4, 4, 3, Quarters(3)))})},
      {"NoShininess", OneMaterial(With(Lighting("[0.3,0.6,0.9]", 0, 0.1), {{"SpecularExponent", "-0.5"}}))},
      {"Failing", OneMaterial(Lighting("[0.5,0.5,0.5]", 0, 0.1), {}, MaterialId("7"))},
      {"Shared", BasicArchive("[0.1,0.7,0.2]", true)},
  };
}

// Feature i gets id i + 1 and a domain entry of its own, so the first is id 1 in Domain1.zeph. Six
// materials and the element asking for 99 make seven elements.
std::vector<QORZephArchive::Entry> MixedArchive() {
  // Other lines depend on this order: the sixth feature, i == 5, is applied through the
  // connection, whose text names #6. A feature inserted before it needs both numbers changed.
  const std::vector<Properties> features = {
      Lighting("[0.85,0.1,0.1]", 0, 0.1),
      Lighting("[0.1,0.7,0.15]", 0, 0.05),
      Lighting("[0.15,0.35,0.95]", 0.5, 0.1),
      Lighting("[0.95,0.75,0.2]", 0, 0.8),
      With(Lighting("[1,1,1]", 0, 0.1), Texture(1, 1, 0)),
      With(With(Lighting("[1,1,1]", 0, 0.1), {{"TextureImage", "urn:t:QORRepImage.zeph#2"}, {"WrappingModeU", "1"},
                                             {"WrappingModeV", "1"}, {"TextureFunction", "0"}}),
           {{"PreviewType", "0"}, {"Rotation", "20"}, {"ScaleU", "2"}, {"ScaleV", "2"}}),
  };
  std::string refs = "<QORMaterialRefs>";
  std::string product = "<Product>";
  std::vector<QORZephArchive::Entry> entries;
  for (size_t i = 0; i < features.size(); ++i) {
    const std::string id = std::to_string(i + 1), domain = "Domain" + id + ".zeph";
    refs += "<QORMaterialRef><QORMatReference id=\"" + id + "\"/><MaterialDomain associatedFile=\"urn:t:" + domain +
            "\"/></QORMaterialRef>";
    entries.push_back(TextEntry(domain, Domain(features[i])));
    // The mapped one through a connection: a placement comes with it.
    product += i == 5 ? "<Face><MaterialApplication><QORMatConnection>"
                        "<PLMRelation><C_Role>QORMaterialToReferenceLink</C_Role><Ids><id>urn:t:QORMaterialRef.zeph#6</id></Ids></PLMRelation>"
                        "<PLMRelation><C_Role>QORMaterialDressByLink</C_Role><Ids><id>1</id></Ids></PLMRelation>"
                        "</QORMatConnection></MaterialApplication></Face>"
                      : MaterialId(id);
  }
  product += MaterialId("99") + "</Product>";
  refs += "</QORMaterialRefs>";
  entries.push_back(TextEntry("QORMaterialRef.zeph", refs));
  // Id 1 is the image the fifth feature uses, through Texture, and id 2 the one the sixth uses.
  // The file names must match the two image entries added last.
  entries.push_back(TextEntry("QORRepImage.zeph",
                              "<QORRepImages><QORRepImage>"
                              "<QORRepresentationImage id=\"1\" associatedFile=\"urn:t:quarters.png\"/>"
                              "<QORRepresentationImage id=\"2\" associatedFile=\"urn:t:quarters.bmp\"/>"
                              "</QORRepImage></QORRepImages>"));
  entries.push_back(TextEntry("Product.xml", product));
  entries.push_back(BinaryEntry("quarters.png", qortest::EncodePNG(4, 4, 3, Quarters(3))));
  entries.push_back(BinaryEntry("quarters.bmp", qortest::EncodeBMP(4, 4, 3, Quarters(3))));
  return entries;
}

// The bytes are passed on as given, neither encoded nor checked, so they need not fit the name's
// extension. The name also goes unescaped into the image list's XML.
std::vector<QORZephArchive::Entry> TexturedArchive(const std::string& imageName, const Bytes& image) {
  return OneMaterial(With(Lighting("[1,1,1]", 0, 0.1), Texture(1, 1, 0)), {BinaryEntry(imageName, image)});
}

std::vector<QORZephArchive::Entry> ShaderArchive(int count) {
  const std::string shader = "uniform sampler2D pattern;\nvoid main() { gl_FragColor = vec4(1.0); }\n";
  std::string refs = "<QORMaterialRefs>", product = "<Product>";
  std::string images = "<QORRepImages><QORRepImage>"
                       "<QORRepresentationImage id=\"1\" associatedFile=\"urn:t:pattern.bmp\"/>"
                       "<QORRepresentationImage id=\"2\" associatedFile=\"urn:t:glow.glsl\"/>"
                       "<QORRepresentationImage id=\"3\" associatedFile=\"urn:t:copy.glsl\"/>";
  std::vector<QORZephArchive::Entry> entries;
  for (int i = 1; i <= count; ++i) {
    const std::string id = std::to_string(i), domain = "Domain" + id + ".zeph";
    refs += "<QORMaterialRef><QORMatReference id=\"" + id + "\"/><MaterialDomain associatedFile=\"urn:t:" + domain +
            "\"/></QORMaterialRef>";
    // Material 1 uses id 2, glow.glsl, and later ones id 3, copy.glsl: with count 3 that is glow,
    // copy, copy. Both entries get the same text, so only their names differ.
    entries.push_back(TextEntry(domain, Domain({{"ExternalShaderFileLink", i == 1 ? "urn:t:QORRepImage.zeph#2"
                                                                                  : "urn:t:QORRepImage.zeph#3"},
                                                {"ExternalShaderImageLink", "[urn:t:QORRepImage.zeph#1]"},
                                                {"ExternalShaderImageParamName", "['pattern']"}})));
    product += MaterialId(id);
  }
  entries.push_back(TextEntry("QORMaterialRef.zeph", refs + "</QORMaterialRefs>"));
  entries.push_back(TextEntry("QORRepImage.zeph", images + "</QORRepImage></QORRepImages>"));
  entries.push_back(TextEntry("Product.xml", product + "</Product>"));
  entries.push_back(TextEntry("glow.glsl", shader));
  entries.push_back(TextEntry("copy.glsl", shader));
  entries.push_back(BinaryEntry("pattern.bmp", qortest::EncodeBMP(4, 4, 3, Quarters(3))));
  return entries;
}

// Ids come from the position and not the name, so equal names still make separate materials. No
// property names an image, and no QORRepImage.zeph is written.
std::vector<QORZephArchive::Entry> NamedArchive(const std::vector<std::string>& names) {
  std::string refs = "<QORMaterialRefs>", product = "<Product>";
  std::vector<QORZephArchive::Entry> entries;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string id = std::to_string(i + 1), domain = "Domain" + id + ".zeph";
    refs += "<QORMaterialRef><QORMatReference id=\"" + id + "\"/><MaterialDomain associatedFile=\"urn:t:" + domain +
            "\"/></QORMaterialRef>";
    std::string xml = Domain(Lighting("[0.5,0.5,0.5]", 0, 0.1));
    // Overwrites the 15 characters that open Domain's text, so Domain has to keep starting with
    // exactly that root element. For Steel the root gains name="Steel"; the name is not escaped.
    if (!names[i].empty()) xml.replace(0, std::string("<MaterialDomain").size(), "<MaterialDomain name=\"" + names[i] + "\"");
    entries.push_back(TextEntry(domain, xml));
    product += MaterialId(id);
  }
  entries.push_back(TextEntry("QORMaterialRef.zeph", refs + "</QORMaterialRefs>"));
  entries.push_back(TextEntry("Product.xml", product + "</Product>"));
  return entries;
}

Run Zephmat(const std::vector<std::string>& arguments, const std::string& errorFile) {
  return RunProgram(ZEPHMAT_FILE, arguments, errorFile);
}

}  // namespace qortest
