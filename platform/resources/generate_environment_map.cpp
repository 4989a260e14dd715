// Draws the platform's default environment map: a 256x256 RGB
// latitude-longitude image, sky above the horizon (deep blue at the zenith,
// pale at the horizon, with a soft sun glow) and ground below (light near
// the horizon, darker toward the nadir). Reflections through it show a
// plausible surrounding without any scene.
//
// Usage: qor_generate_environment_map <output.png>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

#include "QORImageEncoder.h"

namespace {

constexpr int kSize = 256;
constexpr double kPi = 3.14159265358979323846;

struct Colour {
  double r, g, b;
};

Colour Mix(const Colour& a, const Colour& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

unsigned char ToByte(double value) {
  if (value <= 0.0) return 0;
  if (value >= 1.0) return 255;
  return static_cast<unsigned char>(std::lround(value * 255.0));
}

Colour Shade(int x, int y) {
  // Latitude from +pi/2 (top row) to -pi/2 (bottom row), longitude around.
  const double latitude = kPi / 2.0 - (y + 0.5) / kSize * kPi;
  const double longitude = (x + 0.5) / kSize * 2.0 * kPi;
  const Colour zenith{0.16, 0.34, 0.72}, horizonSky{0.78, 0.86, 0.95};
  const Colour horizonGround{0.52, 0.48, 0.42}, nadir{0.18, 0.16, 0.14};
  if (latitude >= 0.0) {
    const double height = std::sin(latitude);
    Colour sky = Mix(horizonSky, zenith, std::pow(height, 0.6));
    // Sun glow at 40 degrees of elevation, longitude pi/3.
    const double sunLatitude = 40.0 * kPi / 180.0, sunLongitude = kPi / 3.0;
    const double cosine = std::sin(latitude) * std::sin(sunLatitude) +
                          std::cos(latitude) * std::cos(sunLatitude) * std::cos(longitude - sunLongitude);
    const double glow = std::pow(std::fmax(cosine, 0.0), 64.0);
    return Mix(sky, Colour{1.0, 0.97, 0.88}, glow);
  }
  const double depth = std::sin(-latitude);
  return Mix(horizonGround, nadir, std::pow(depth, 0.5));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output.png>\n", argc > 0 ? argv[0] : "qor_generate_environment_map");
    return 2;
  }
  std::vector<unsigned char> pixels(static_cast<size_t>(kSize) * kSize * 3);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      const Colour colour = Shade(x, y);
      unsigned char* p = &pixels[(static_cast<size_t>(y) * kSize + x) * 3];
      p[0] = ToByte(colour.r);
      p[1] = ToByte(colour.g);
      p[2] = ToByte(colour.b);
    }
  const std::vector<unsigned char> png = QOREncodePNG(kSize, kSize, 3, pixels);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  out.close();
  if (png.empty() || !out) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
