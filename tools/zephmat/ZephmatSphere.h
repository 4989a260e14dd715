// A UV sphere: the shape on which every exported material is shown.
#pragma once

#include <cstdint>
#include <vector>

struct ZephmatSphere {
  std::vector<float> positions;  // x, y, z per vertex
  std::vector<float> normals;    // unit length, pointing out
  std::vector<float> uvs;        // u, v per vertex; v = 0 at the north pole
  std::vector<std::uint16_t> indices;  // triangles, counter-clockwise seen from outside
  float minimum[3] = {0, 0, 0};
  float maximum[3] = {0, 0, 0};
};

// A sphere of the radius around the origin, cut into segments around the
// axis and rings from pole to pole, its seam on the -Z side. The seam and
// the poles repeat their vertices so that each one carries its own texture
// coordinate.
ZephmatSphere MakeUVSphere(float radius, int segments, int rings);
