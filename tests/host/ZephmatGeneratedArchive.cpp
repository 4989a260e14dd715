// Archives generated for the report comparisons.
#include "ZephmatGeneratedArchive.h"

#include <cstdint>

#include "QORTestSupport.h"

namespace qortest {

namespace {

// A fixed linear congruential sequence: the same archive every run.
struct Sequence {
  uint32_t state;
  int Below(int n) {
    // Unsigned arithmetic wraps modulo 2^32 by definition, so the sequence does not depend on
    // overflow behaviour. The state moves on even when n is zero or less.
    state = state * 1103515245u + 12345u;
    // The low eight bits are dropped because in such a generator they repeat after short periods.
    // An n of zero or less gives 0 instead of a division by zero.
    return n > 0 ? static_cast<int>((state >> 8) % static_cast<uint32_t>(n)) : 0;
  }
};

// Nothing is escaped here, so a value must not hold a double quote, an ampersand or a less-than
// sign. The lists passed in quote their names with single quotes for that reason.
std::string Property(const std::string& name, const std::string& value) {
  return "<P Name=\"" + name + "\" Value=\"" + value + "\"/>";
}

// The drawn number is not padded: 7 gives 0.7, not 0.007, and 70 gives 0.70. Values stay from 0 up
// to 0.999.
std::string Fraction(Sequence& sequence) { return "0." + std::to_string(sequence.Below(1000)); }

std::string Colour(Sequence& sequence) {
  return "[" + Fraction(sequence) + "," + Fraction(sequence) + "," + Fraction(sequence) + "]";
}

// Material m (from 1): basic, textured, shader, basic, in turn.
std::string Domain(int m, Sequence& sequence) {
  std::string xml = "<MaterialDomain><F Alias=\"RenderingFeature\">";
  // Materials 3, 7, 11 and so on. Image 2 is the shader's entry in QORRepImage.zeph, and tint and
  // intensity are the uniforms that shader.glsl declares; a name changed in one place must change
  // in the other.
  if (m % 4 == 3) {
    xml += Property("ExternalShaderFileLink", "urn:a:QORRepImage.zeph#2");
    xml += Property("ISLShaderColorName", "['tint']") + Property("ISLShaderColorValue", Colour(sequence));
    xml += Property("ISLShaderFloatName", "['intensity']") + Property("ISLShaderFloatValue", "[" + Fraction(sequence) + "]");
  } else {
    xml += Property("AmbientCoef", Fraction(sequence)) + Property("AmbientColor", Colour(sequence));
    xml += Property("DiffuseCoef", Fraction(sequence)) + Property("DiffuseColor", Colour(sequence));
    xml += Property("SpecularCoef", Fraction(sequence)) + Property("SpecularColor", Colour(sequence));
    xml += Property("SpecularExponent", Fraction(sequence)) + Property("Transparency", "0.25");
    // Materials 2, 6, 10 and so on. GeneratedArchive relies on this remainder when it picks the
    // materials its connections refer to.
    if (m % 4 == 2) {
      xml += Property("Reflectivity", "0.1") + Property("TextureImage", "urn:a:QORRepImage.zeph#1");
      xml += Property("TextureFunction", "0") + Property("WrappingModeU", "1") + Property("WrappingModeV", "0");
      xml += Property("PreviewType", "1") + Property("ScaleU", "2") + Property("FlipV", "1");
    } else {
      // From 0.2 to 0.8, so a basic material differs from the 0.1 of the textured ones.
      xml += Property("Reflectivity", "0." + std::to_string(2 + sequence.Below(7)));
    }
  }
  return xml + "</F></MaterialDomain>";
}

std::string Connection(int reference, const std::string& occurrence) {
  return "<QORMatConnection><PLMRelation><C_Role>QORMaterialToReferenceLink</C_Role><Ids><id>"
         "urn:a:QORMaterialRef.zeph#" +
         std::to_string(reference) +
         "</id></Ids></PLMRelation><PLMRelation><C_Role>QORMaterialDressByLink</C_Role><Ids><id>" + occurrence +
         "</id></Ids></PLMRelation><V_Matrix_10>2</V_Matrix_10></QORMatConnection>";
}

}  // namespace

std::vector<QORZephArchive::Entry> GeneratedArchive(const GeneratedShape& shape) {
  // One sequence serves the whole archive: first the domains, then the ids and connections of each
  // product. An extra draw in Domain therefore changes every draw after it.
  Sequence sequence{20261224u};
  std::vector<QORZephArchive::Entry> entries;
  std::string references = "<Refs>";
  // The file named here has to match the entry name given to the same material's domain below.
  for (int m = 1; m <= shape.materials; ++m)
    references += "<QORMaterialRef><QORMatReference id=\"" + std::to_string(m) +
                  "\"/><MaterialDomain associatedFile=\"urn:a:Domain_" + std::to_string(m) + ".zeph\"/></QORMaterialRef>";
  entries.push_back(TextEntry("QORMaterialRef.zeph", references + "</Refs>"));
  entries.push_back(TextEntry("QORRepImage.zeph",
                              "<R><QORRepImage>"
                              "<QORRepresentationImage id=\"1\" associatedFile=\"urn:a:texture.png\"/>"
                              "<QORRepresentationImage id=\"2\" associatedFile=\"urn:a:shader.glsl\"/>"
                              "</QORRepImage></R>"));
  for (int m = 1; m <= shape.materials; ++m)
    entries.push_back(TextEntry("Domain_" + std::to_string(m) + ".zeph", Domain(m, sequence)));

  const std::string root = shape.oddNames ? "Représentation" : "Representation";
  const std::string face = shape.oddNames ? "Fläche" : "Face";
  // Zero products would divide by zero when the ids are split, so at least one product entry is
  // written.
  const int products = shape.products > 0 ? shape.products : 1;
  const int siblings = shape.siblings > 0 ? shape.siblings : 1;
  for (int p = 0; p < products; ++p) {
    std::string name = "Product_" + std::to_string(p) + ".xml";
    // Even products get a space and a non-ASCII character, odd ones a tab and the DEL character;
    // all get a quote and a backslash.
    if (shape.oddNames) name = "Pro\"duct\\" + std::to_string(p) + (p % 2 ? "\t\x7f" : " 中") + ".xml";
    std::string xml = "<" + root + ">";
    // The first counts the elements in the open Group, the second all elements of this product;
    // both start again with the next product.
    int inGroup = 0, added = 0;
    // Faces and, one in five, edges side by side: tags that repeat among
    // others that do not.
    auto add = [&](const std::string& bearing) {
      if (inGroup == 0) xml += "<Group>";
      const int turn = added++;
      // With 20 tags the kinds run 0 to 19, but turns 4, 9, 14 and 19 become Edge, so Face4,
      // Face9, Face14 and Face19 do not occur.
      const int kind = shape.faceTags > 1 ? turn % shape.faceTags : 0;
      const std::string tag = turn % 5 == 4 ? "Edge" : kind > 0 ? face + std::to_string(kind) : face;
      xml += "<" + tag + ">" + bearing + "</" + tag + ">";
      if (++inGroup == siblings) {
        xml += "</Group>";
        inGroup = 0;
      }
    };
    // Consecutive half-open ranges, so each id falls in exactly one product even when the division
    // is uneven: 7 ids over 2 products give 0 to 2 and 3 to 6.
    for (int i = shape.ids * p / products; i < shape.ids * (p + 1) / products; ++i) {
      // Ids 6, 13, 20 and so on point past the last material: with 8 materials, id 6 names
      // reference 15. They take no draw from the sequence.
      const int reference = i % 7 == 6 ? shape.materials + 1 + i : 1 + sequence.Below(shape.materials);
      add("<MaterialId id=\"urn:a:QORMaterialRef.zeph#" + std::to_string(reference) + "\"/>");
    }
    // Connections are dealt out in turn: of 6 over 2 products, the first gets 0, 2, 4 and the
    // second 1, 3, 5. The reference is always of the form 2 + 4k, a textured material: with 12
    // materials, (12 + 2) / 4 = 3 choices give 2, 6 or 10.
    for (int c = p; c < shape.connections; c += products)
      add(Connection(2 + 4 * sequence.Below((shape.materials + 2) / 4), c % 3 == 2 ? "A B" : "1"));
    // Closes a last Group that did not fill up; without it the entry would not parse.
    if (inGroup > 0) xml += "</Group>";
    entries.push_back(TextEntry(name, xml + "</" + root + ">"));
  }
  if (shape.damaged) entries.push_back(TextEntry("Broken.xml", "<a><b></a>"));

  Bytes pixels;
  // Four RGBA pixels, 16 bytes as a 2 by 2 image needs: red 0, 60, 120, 180 and alpha 128, 255,
  // 128, 255, so the image has partly transparent and opaque pixels.
  for (int i = 0; i < 4; ++i) pixels.insert(pixels.end(), {static_cast<unsigned char>(60 * i), 90, 200, static_cast<unsigned char>(i % 2 ? 255 : 128)});
  entries.push_back(BinaryEntry("texture.png", EncodePNG(2, 2, 4, pixels)));
  entries.push_back(TextEntry("shader.glsl", "uniform vec4 tint;\nuniform float intensity;\nvoid main() { gl_FragColor = tint * intensity; }\n"));
  return entries;
}

// The names also serve as googletest parameter names, so each must be unique and made of letters,
// digits or underscores.
std::vector<GeneratedShape> GeneratedShapes() {
  std::vector<GeneratedShape> shapes;
  auto add = [&shapes](GeneratedShape shape) { shapes.push_back(std::move(shape)); };
  add({.name = "NoMaterialIds", .materials = 3});
  // Six ids stop just short of the first failing one, at index 6, so every MaterialId here names
  // an existing reference.
  add({.name = "OneOfEachKind", .materials = 4, .ids = 6, .connections = 3});
  // Each product gets 120 ids and 6 connections: 31 full groups of 4 and a last one of 2.
  add({.name = "ManyRepeats", .materials = 40, .ids = 600, .products = 5, .connections = 30, .siblings = 4});
  add({.name = "ManySiblings", .materials = 12, .ids = 90, .products = 2, .connections = 6, .siblings = 40});
  add({.name = "ManyTagsAmongSiblings", .materials = 12, .ids = 120, .products = 2, .connections = 6, .siblings = 60,
       .faceTags = 20});
  add({.name = "OddNames", .materials = 8, .ids = 40, .products = 2, .connections = 6, .siblings = 3, .oddNames = true});
  add({.name = "DamagedEntry", .materials = 8, .ids = 30, .products = 2, .connections = 3, .damaged = true});
  return shapes;
}

}  // namespace qortest
