// Vertices and triangles of a UV sphere.
#include "ZephmatSphere.h"

#include <algorithm>
#include <cmath>
#include <numbers>

ZephmatSphere MakeUVSphere(float radius, int segments, int rings) {
  ZephmatSphere sphere;
  segments = std::max(segments, 3);
  rings = std::max(rings, 2);
  for (int ring = 0; ring <= rings; ++ring) {
    const double polar = std::numbers::pi * ring / rings;  // 0 at the north pole (+Y)
    for (int segment = 0; segment <= segments; ++segment) {
      // The seam (u = 0 and 1) at -Z, away from a camera on +Z, which sees
      // the texture's middle; u grows eastwards seen from outside, so
      // textures read unmirrored.
      const double azimuth = std::numbers::pi + 2.0 * std::numbers::pi * segment / segments;
      const float normal[3] = {static_cast<float>(std::sin(polar) * std::sin(azimuth)),
                               static_cast<float>(std::cos(polar)),
                               static_cast<float>(std::sin(polar) * std::cos(azimuth))};
      for (int axis = 0; axis < 3; ++axis) {
        const float position = radius * normal[axis];
        sphere.positions.push_back(position);
        sphere.normals.push_back(normal[axis]);
        sphere.minimum[axis] = std::min(sphere.minimum[axis], position);
        sphere.maximum[axis] = std::max(sphere.maximum[axis], position);
      }
      sphere.uvs.push_back(static_cast<float>(segment) / segments);
      sphere.uvs.push_back(static_cast<float>(ring) / rings);
    }
  }
  const int row = segments + 1;
  for (int ring = 0; ring < rings; ++ring) {
    for (int segment = 0; segment < segments; ++segment) {
      const auto a = static_cast<std::uint16_t>(ring * row + segment);
      const auto b = static_cast<std::uint16_t>(a + row);
      const auto c = static_cast<std::uint16_t>(a + 1);
      const auto d = static_cast<std::uint16_t>(b + 1);
      // The triangles at the poles would be degenerate: leave them out.
      if (ring != 0) sphere.indices.insert(sphere.indices.end(), {a, b, c});
      if (ring != rings - 1) sphere.indices.insert(sphere.indices.end(), {c, b, d});
    }
  }
  return sphere;
}
