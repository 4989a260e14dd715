// Writes a Zeph archive of a chosen size for the whole-process benchmarks:
// materials of the three kinds, noisy PNG textures, product entries full of
// material ids and a few placed connections. Same arguments, same bytes.
//
//   generate_archive OUTPUT [--materials N] [--textures N] [--texture-size PX]
//                    [--ids N] [--id-entries N] [--connections N]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "QORImageEncoder.h"
#include "QORZipWriter.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The defaults give each of the 200 product entries 100 plain ids and one connection. ParseOptions
// may overwrite any field, and main stops when it rejects the arguments.
struct Options {
  std::string output;
  int materials = 2000;
  int textures = 500;
  int textureSize = 256;
  int ids = 20000;
  int idEntries = 200;
  int connections = 200;
};

// A fixed linear congruential sequence, so that every run draws the same.
struct Sequence {
  // Unsigned, so the multiplication in Next wraps modulo 2^32 by definition instead of
  // overflowing.
  uint32_t state;
  uint32_t Next() {
    state = state * 1103515245u + 12345u;
    // The low bits of such a sequence repeat after very few steps (the lowest one merely
    // alternates), so eight are dropped and 24 remain.
    return state >> 8;
  }
  // Zero or a negative n gives 0 and draws nothing, which also avoids a modulo by zero. The
  // largest count ParseOptions admits, 10000000, is below 2^24, so every value under n can be
  // reached.
  int Below(int n) { return n > 0 ? static_cast<int>(Next() % static_cast<uint32_t>(n)) : 0; }
};

// Noise compresses badly, like photographs of materials do.
Bytes NoisePng(int size, uint32_t seed) {
  Sequence sequence{seed};
  // The cast comes first so that the whole product is computed in size_t; as int it would overflow
  // for large sizes.
  Bytes pixels(static_cast<size_t>(size) * size * 3);
  for (auto& byte : pixels) byte = static_cast<unsigned char>(sequence.Next());
  return QOREncodePNG(size, size, 3, pixels);
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

std::string Colour(Sequence& sequence) {
  return "[" + Number(sequence.Below(1000) / 1000.0) + "," + Number(sequence.Below(1000) / 1000.0) + "," +
         Number(sequence.Below(1000) / 1000.0) + "]";
}

// The value is inserted without XML escaping, so callers must not pass a double quote, an
// ampersand or a less-than sign. Single quotes, as in ['tint'], are fine.
std::string Property(const std::string& name, const std::string& value) {
  return "    <Property Name=\"" + name + "\" Value=\"" + value + "\"/>\n";
}

// Material m (from 1): every tenth has a shader, one in four of the others
// a texture, the rest are basic. Basic materials reflect the environment
// map with one of 52 reflectivities, so 52 distinct fills exist.
std::string Domain(int m, const Options& options, Sequence& sequence) {
  // Of materials 1 to 20, numbers 10 and 20 get the shader, 1, 5, 9, 13 and 17 a texture, and the
  // other 13 are basic.
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MaterialDomain name=\"M" + std::to_string(m) +
                    "\">\n  <Feature Alias=\"RenderingFeature\">\n";
  if (m % 10 == 0) {
    // main lists the shader right after the last texture, so its image id is textures + 1, 501 by
    // default. Both places must change together.
    xml += Property("ExternalShaderFileLink", "urn:zeph:QORRepImage.zeph#" + std::to_string(options.textures + 1));
    xml += Property("ISLShaderColorName", "['tint']");
    xml += Property("ISLShaderColorValue", Colour(sequence));
    xml += Property("ISLShaderFloatName", "['intensity']");
    xml += Property("ISLShaderFloatValue", "[" + Number(sequence.Below(100) / 10.0) + "]");
  } else {
    // Without textures these materials become basic. Otherwise Below(0) would give 0 and the
    // reference would be id 1, which is then the shader.
    const bool textured = m % 4 == 1 && options.textures > 0;
    xml += Property("AmbientCoef", Number(sequence.Below(100) / 100.0));
    xml += Property("AmbientColor", Colour(sequence));
    xml += Property("DiffuseCoef", Number(sequence.Below(100) / 100.0));
    xml += Property("DiffuseColor", Colour(sequence));
    xml += Property("SpecularCoef", Number(sequence.Below(100) / 100.0));
    xml += Property("SpecularColor", Colour(sequence));
    xml += Property("SpecularExponent", Number(sequence.Below(100) / 100.0));
    xml += Property("Transparency", "0");
    const int level = sequence.Below(52);
    // Levels 0 to 51 run from 0.2 to 0.965 in steps of 0.015, so three digits keep them all
    // distinct.
    xml += Property("Reflectivity", textured ? "0.1" : Number(0.2 + level * 0.015));
    if (textured) {
      xml += Property("TextureImage", "urn:zeph:QORRepImage.zeph#" + std::to_string(1 + sequence.Below(options.textures)));
      xml += Property("TextureFunction", "0");
      xml += Property("WrappingModeU", "1");
      xml += Property("WrappingModeV", "1");
    }
  }
  return xml + "  </Feature>\n</MaterialDomain>\n";
}

std::string Connection(int material, int occurrence) {
  return "    <QORMatConnection>\n"
         "      <PLMRelation><C_Role>QORMaterialToReferenceLink</C_Role><Ids><id>urn:zeph:QORMaterialRef.zeph#" +
         std::to_string(material) +
         "</id></Ids></PLMRelation>\n"
         "      <PLMRelation><C_Role>QORMaterialDressByLink</C_Role><Ids><id>" +
         std::to_string(occurrence) +
         "</id></Ids></PLMRelation>\n"
         "      <V_Matrix_1>1</V_Matrix_1><V_Matrix_5>1</V_Matrix_5><V_Matrix_9>1</V_Matrix_9>\n"
         "    </QORMatConnection>\n";
}

bool ParseOptions(int argc, char** argv, Options& options) {
  if (argc < 2) return false;
  options.output = argv[1];
  // Options come in pairs. A last name without a value is not visited here but makes argc odd,
  // which the final test rejects.
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    char* end = nullptr;
    const long value = std::strtol(argv[i + 1], &end, 10);
    // Trailing characters, as in "10x", are refused. A number too big for long comes back as
    // LONG_MAX and fails the upper bound, so the cast to int below loses nothing.
    if (*end != '\0' || value < 0 || value > 10000000) return false;
    const int v = static_cast<int>(value);
    if (name == "--materials") options.materials = v;
    else if (name == "--textures") options.textures = v;
    else if (name == "--texture-size") options.textureSize = v;
    else if (name == "--ids") options.ids = v;
    else if (name == "--id-entries") options.idEntries = v;
    else if (name == "--connections") options.connections = v;
    else return false;
  }
  // Product entries divide by idEntries and refer to at least one material, so neither may be
  // zero. Textures, ids and connections may be.
  return argc % 2 == 0 && options.materials > 0 && options.idEntries > 0 && options.textureSize > 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::cerr << "usage: generate_archive OUTPUT [--materials N] [--textures N] [--texture-size PX] [--ids N]\n"
                 "                        [--id-entries N] [--connections N]\n";
    return 2;
  }
  // Domains and product entries draw from this one sequence in turn, so an added or moved draw
  // changes everything generated after it. Textures have seeds of their own.
  Sequence sequence{20261223u};
  std::vector<QORZipEntry> entries;
  // PNG is compressed already: deflating it again only costs time.
  auto add = [&](std::string name, Bytes bytes, bool store) {
    entries.push_back(QORZipEntry{std::move(name), std::move(bytes), store});
  };

  std::string references = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QORMaterialRefs>\n";
  for (int m = 1; m <= options.materials; ++m)
    references += "  <QORMaterialRef>\n    <QORMatReference id=\"" + std::to_string(m) +
                  "\"/>\n    <MaterialDomain associatedFile=\"urn:zeph:Domain_" + std::to_string(m) +
                  ".zeph\"/>\n  </QORMaterialRef>\n";
  add("QORMaterialRef.zeph", Text(references + "</QORMaterialRefs>\n"), false);

  std::string images = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QORRepImages>\n  <QORRepImage>\n";
  for (int t = 1; t <= options.textures; ++t)
    images += "    <QORRepresentationImage id=\"" + std::to_string(t) + "\" associatedFile=\"urn:zeph:texture_" +
              std::to_string(t) + ".png\"/>\n";
  images += "    <QORRepresentationImage id=\"" + std::to_string(options.textures + 1) +
            "\" associatedFile=\"urn:zeph:shader.glsl\"/>\n";
  add("QORRepImage.zeph", Text(images + "  </QORRepImage>\n</QORRepImages>\n"), false);

  for (int m = 1; m <= options.materials; ++m)
    add("Domain_" + std::to_string(m) + ".zeph", Text(Domain(m, options, sequence)), false);

  // Ids spread evenly over the product entries; the connections go to the
  // first entries, one face each, after the plain ids.
  for (int e = 0; e < options.idEntries; ++e) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Representation name=\"P" + std::to_string(e) + "\">\n";
    // Each range ends where the next begins, so no id is lost or doubled: 10 ids over 3 entries
    // split at 0, 3, 6 and 10. The product can reach 10^14, hence long long.
    const int first = static_cast<int>(static_cast<long long>(options.ids) * e / options.idEntries);
    const int last = static_cast<int>(static_cast<long long>(options.ids) * (e + 1) / options.idEntries);
    for (int i = first; i < last; ++i)
      xml += "  <Face><MaterialId id=\"urn:zeph:QORMaterialRef.zeph#" +
             std::to_string(1 + sequence.Below(options.materials)) + "\"/></Face>\n";
    // Connections are dealt out in turn: with 5 connections and 3 entries, entry 0 takes numbers 0
    // and 3, entry 1 takes 1 and 4, entry 2 takes 2.
    for (int c = e; c < options.connections; c += options.idEntries)
      xml += "  <Face>\n" + Connection(1 + sequence.Below(options.materials), 1) + "  </Face>\n";
    add("Product_" + std::to_string(e) + ".xml", Text(xml + "</Representation>\n"), false);
  }

  // The uniform names must match those that Domain writes for shader materials.
  add("shader.glsl", Text("uniform vec4 tint;\nuniform float intensity;\nvoid main() { gl_FragColor = tint * intensity; }\n"), false);
  // The factor is odd, so each texture number gives a different seed even when the product wraps.
  for (int t = 1; t <= options.textures; ++t)
    add("texture_" + std::to_string(t) + ".png", NoisePng(options.textureSize, 7919u * t), true);

  std::string reason;
  if (!QORWriteZip(options.output, entries, reason)) {
    std::cerr << "generate_archive: " << reason << "\n";
    return 1;
  }
  return 0;
}
