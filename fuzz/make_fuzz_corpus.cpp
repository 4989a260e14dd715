// Starting corpora for the fuzz targets, made from the sample archive:
//   make_fuzz_corpus SAMPLE.zeph OUT_DIR
// writes OUT_DIR/archive (the sample, each material domain alone with what
// it needs, a stored copy, a connection), OUT_DIR/xml (every XML entry),
// OUT_DIR/mat (each domain behind a reference entry that names it "D.zeph",
// as fuzz_material_import holds it) and OUT_DIR/img (the sample's images
// and tiny images of every format and channel count). The archive corpus
// also holds the sample with its texture replaced by each of those images,
// so that the whole-archive target decodes every format.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "QORImageEncoder.h"
#include "ZipEntries.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

void Write(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool IsXml(const std::string& name) { return EndsWith(name, ".zeph") || EndsWith(name, ".xml"); }

// Writes the tiny images into the folder; returns them by name.
std::vector<std::pair<std::string, Bytes>> WriteTinyImages(const fs::path& folder) {
  std::vector<std::pair<std::string, Bytes>> images;
  for (int channels = 1; channels <= 4; ++channels) {
    Bytes pixels(2 * 2 * static_cast<size_t>(channels));
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 + 11);
    const std::string stem = "tiny" + std::to_string(channels);
    const Bytes png = QOREncodePNG(2, 2, channels, pixels);
    const Bytes bmp = QOREncodeBMP(2, 2, channels, pixels);
    const Bytes tga = QOREncodeTGA(2, 2, channels, pixels);
    const Bytes jpg = QOREncodeJPEG(2, 2, channels, pixels, 90);
    Write(folder / (stem + ".png"), png);
    Write(folder / (stem + ".bmp"), bmp);
    Write(folder / (stem + ".tga"), tga);
    Write(folder / (stem + ".jpg"), jpg);
    images.insert(images.end(), {{stem + ".png", png}, {stem + ".bmp", bmp}, {stem + ".tga", tga}, {stem + ".jpg", jpg}});
  }
  return images;
}

// A bitmap with a 40-byte header; palette entries of four bytes.
Bytes Bitmap(int32_t width, int32_t height, uint16_t bits, uint32_t compression, const Bytes& extra,
             const Bytes& pixels) {
  return QOREncodeBMPLayout(width, height, bits, compression, 0, extra, pixels);
}

// The bitmap layouts that need more than the plain reader: run-length 8
// and 4 bits, top-down, 16 and 24 bits with a palette present, a palette
// shorter than the indices, and a 12-byte (core) header.
std::vector<std::pair<std::string, Bytes>> SpecialBitmaps() {
  Bytes palette;
  for (int i = 0; i < 16; ++i) palette.insert(palette.end(), {uint8_t(i * 16), uint8_t(255 - i * 8), uint8_t(i * 4), 0});
  return {
      {"rle8.bmp", Bitmap(4, 2, 8, 1, palette, {2, 1, 2, 2, 0, 0, 0, 3, 0, 1, 2, 0, 1, 3, 0, 1})},
      {"rle4.bmp", Bitmap(5, 2, 4, 2, palette, {0, 2, 2, 0, 3, 0x34, 0, 0, 0, 5, 0x12, 0x34, 0x50, 0, 0, 1})},
      {"topdown24.bmp", Bitmap(2, -2, 24, 0, {}, {3, 2, 1, 6, 5, 4, 0, 0, 9, 8, 7, 12, 11, 10, 0, 0})},
      {"rgb16-565-pal.bmp",
       Bitmap(2, 1, 16, 3, {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0, 1, 2, 3, 0}, {0x00, 0xF8, 0xE0, 0x07})},
      {"rgb24-pal.bmp", Bitmap(1, 1, 24, 0, {1, 2, 3, 0, 4, 5, 6, 0}, {30, 20, 10, 0})},
      {"short-palette8.bmp", Bitmap(4, 1, 8, 0, {1, 2, 3, 0, 4, 5, 6, 0}, {0, 1, 5, 200})},
      // 2x1, 8 bits, two three-byte entries, pixels 1 and 9.
      {"core8.bmp", {'B', 'M', 36, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0, 12, 0, 0, 0, 2, 0, 1, 0, 1, 0, 8, 0,
                     1, 2, 3, 4, 5, 6, 1, 9, 0, 0}},
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_fuzz_corpus SAMPLE.zeph OUT_DIR\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const Bytes sample((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<qorfuzz::ZipEntry> entries;
  if (sample.empty() || !qorfuzz::UnpackZip(sample.data(), sample.size(), 1 << 24, entries)) {
    std::cerr << "make_fuzz_corpus: cannot read " << argv[1] << "\n";
    return 1;
  }
  const fs::path out = argv[2];
  for (const char* kind : {"archive", "xml", "mat", "img"}) fs::create_directories(out / kind);

  Write(out / "archive" / "sample.zeph", sample);
  std::vector<qorfuzz::ZipEntry> stored = entries;
  for (auto& entry : stored) entry.stored = true;
  Write(out / "archive" / "sample-stored.zeph", qorfuzz::PackZip(stored));

  const std::string product = "<Product>"
                              "<Face><MaterialId id=\"urn:zeph:QORMaterialRef.zeph#1\"/></Face>"
                              "<Face><QORMatConnection><PLMRelation><C_Role>QORMaterialToReferenceLink</C_Role>"
                              "<Ids><id>urn:zeph:QORMaterialRef.zeph#1</id></Ids></PLMRelation>"
                              "<PLMRelation><C_Role>QORMaterialDressByLink</C_Role><Ids><id>1</id></Ids></PLMRelation>"
                              "<V_Matrix_1>1</V_Matrix_1><V_Matrix_5>1</V_Matrix_5><V_Matrix_9>1</V_Matrix_9>"
                              "<V_Matrix_10>2</V_Matrix_10></QORMatConnection></Face>"
                              "</Product>";
  for (const auto& entry : entries) {
    if (IsXml(entry.name)) {
      Write(out / "xml" / entry.name, entry.bytes);
    } else if (!EndsWith(entry.name, ".glsl")) {
      Write(out / "img" / entry.name, entry.bytes);
    }
    if (entry.name.rfind("Domain_", 0) != 0) continue;

    // Reference 1 names this domain alone.
    const std::string reference = "<Refs><QORMaterialRef><QORMatReference id=\"1\"/><MaterialDomain associatedFile=\"urn:zeph:" +
                                  entry.name + "\"/></QORMaterialRef></Refs>";
    std::vector<qorfuzz::ZipEntry> alone = {{"QORMaterialRef.zeph", Text(reference), false},
                                            {"Product.xml", Text(product), false}};
    for (const auto& other : entries)
      if (other.name == entry.name || !IsXml(other.name)) alone.push_back(other);
    for (const auto& other : entries)
      if (other.name == "QORRepImage.zeph") alone.push_back(other);
    Write(out / "archive" / ("alone-" + entry.name), qorfuzz::PackZip(alone));

    Bytes material = Text("<Refs><QORMaterialRef><QORMatReference id=\"1\"/>"
                          "<MaterialDomain associatedFile=\"urn:zeph:D.zeph\"/></QORMaterialRef></Refs>");
    material.push_back(0);
    material.insert(material.end(), entry.bytes.begin(), entry.bytes.end());
    Write(out / "mat" / entry.name, material);
  }
  std::vector<std::pair<std::string, Bytes>> images = WriteTinyImages(out / "img");
  // The sample with its bitmap in each layout that needs more than the
  // plain reader.
  for (const auto& [name, bitmap] : SpecialBitmaps()) {
    Write(out / "img" / name, bitmap);
    images.emplace_back(name, bitmap);
    std::vector<qorfuzz::ZipEntry> variant = entries;
    for (auto& entry : variant)
      if (EndsWith(entry.name, ".bmp")) entry.bytes = bitmap;
    Write(out / "archive" / ("sample-" + name + ".zeph"), qorfuzz::PackZip(variant));
  }
  // The sample's bitmap is a shader's image, extracted but never decoded;
  // its texture is decoded, and the readers find the format by the bytes,
  // whatever the name says.
  for (const auto& [name, image] : images) {
    std::vector<qorfuzz::ZipEntry> variant = entries;
    for (auto& entry : variant)
      if (entry.name == "wood.png") entry.bytes = image;
    Write(out / "archive" / ("sample-texture-" + name + ".zeph"), qorfuzz::PackZip(variant));
  }
  return 0;
}
