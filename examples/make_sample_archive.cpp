// Assembles sample.zeph from the readable sources of examples/sample: the
// entries its MANIFEST lists, in that order, with the images drawn here so
// that no binary file is kept in the sources.
//
//   make_sample_archive SOURCE_DIR OUTPUT
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "QORImageEncoder.h"
#include "QORZipWriter.h"

namespace {

using Bytes = std::vector<unsigned char>;

// 32x32 wood grain: rings of brown around a point off the image.
Bytes Wood() {
  const int size = 32;
  Bytes pixels;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const double ring = 0.5 + 0.5 * std::sin(std::hypot(x + 40.0, y * 0.3) * 1.3);
      pixels.push_back(static_cast<unsigned char>(120 + 60 * ring));
      pixels.push_back(static_cast<unsigned char>(70 + 40 * ring));
      pixels.push_back(static_cast<unsigned char>(30 + 20 * ring));
    }
  return QOREncodePNG(size, size, 3, pixels);
}

// 32x32 tiles: light squares with grey joints.
Bytes Tiles() {
  const int size = 32;
  Bytes pixels;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const bool joint = x % 16 == 0 || y % 16 == 0;
      const unsigned char v = joint ? 110 : ((x / 16 + y / 16) % 2 ? 235 : 215);
      pixels.insert(pixels.end(), {v, v, static_cast<unsigned char>(joint ? 110 : v - 10)});
    }
  return QOREncodeJPEG(size, size, 3, pixels, 90);
}

// 16x16 value noise from a fixed linear congruential sequence.
Bytes Noise() {
  const int size = 16;
  Bytes pixels;
  unsigned state = 12345;
  for (int i = 0; i < size * size; ++i) {
    state = state * 1103515245u + 12345u;
    const unsigned char v = static_cast<unsigned char>((state >> 16) & 0xff);
    pixels.insert(pixels.end(), {v, v, v});
  }
  return QOREncodeBMP(size, size, 3, pixels);
}

bool ReadFile(const std::string& path, Bytes& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_sample_archive SOURCE_DIR OUTPUT\n";
    return 2;
  }
  const std::string sources = argv[1];
  std::ifstream manifest(sources + "/MANIFEST");
  if (!manifest) {
    std::cerr << "make_sample_archive: cannot read " << sources << "/MANIFEST\n";
    return 1;
  }
  std::vector<QORZipEntry> entries;
  std::string line;
  while (std::getline(manifest, line)) {
    if (line.empty() || line[0] == '#') continue;
    Bytes bytes;
    std::string name = line;
    const std::string generated = "generated:";
    if (line.rfind(generated, 0) == 0) {
      name = line.substr(generated.size());
      bytes = name == "wood.png" ? Wood() : name == "tiles.jpg" ? Tiles() : name == "noise.bmp" ? Noise() : Bytes();
      if (bytes.empty()) {
        std::cerr << "make_sample_archive: no image is drawn under the name " << name << "\n";
        return 1;
      }
    } else if (!ReadFile(sources + "/" + name, bytes)) {
      std::cerr << "make_sample_archive: cannot read " << sources << "/" << name << "\n";
      return 1;
    }
    entries.push_back(QORZipEntry{name, std::move(bytes), false});
  }
  std::string reason;
  if (!QORWriteZip(argv[2], entries, reason)) {
    std::cerr << "make_sample_archive: " << reason << "\n";
    return 1;
  }
  return 0;
}
