// Archives generated from a few numbers for the tests that compare the
// host's report written two ways: every material kind, repeated and
// failing ids, dropped connections, many siblings of one tag, and names
// that need escaping in JSON.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "QORZephArchive.h"

namespace qortest {

struct GeneratedShape {
  std::string name;
  int materials = 0;  // basic, textured (RGBA), with a shader, basic again, in turn
  int ids = 0;        // MaterialId elements, one in seven naming no reference
  int products = 1;   // entries the ids are spread over
  int connections = 0;  // placed textures; every third on an occurrence without multiplicity
  int siblings = 1;   // faces put side by side under one parent
  int faceTags = 1;   // tags the faces take in turn (Face, Face1, Face2...)
  bool oddNames = false;  // entry names and tags with quotes, backslashes, control and non-ASCII characters
  bool damaged = false;   // an entry meant as XML that does not parse
};
// Test output names the shape, never its numbers.
inline void PrintTo(const GeneratedShape& shape, std::ostream* out) { *out << shape.name; }

// The same entries for the same shape.
std::vector<QORZephArchive::Entry> GeneratedArchive(const GeneratedShape& shape);

// Shapes that between them reach every part of the report.
std::vector<GeneratedShape> GeneratedShapes();

}  // namespace qortest
