// Archives of every material kind, written by the tests of zephmat's
// export, preview and batch, and zephmat run with arguments.
#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "QORTestProcess.h"
#include "QORTestSupport.h"
#include "QORZephArchive.h"

namespace qortest {

// One rendering feature's properties, by name, written as given.
using Properties = std::vector<std::pair<std::string, std::string>>;

// Colours, coefficients, exponent, transparency and reflectivity.
Properties Lighting(const std::string& diffuse, double transparency, double reflectivity);

struct ArchiveKind {
  std::string name;
  std::vector<QORZephArchive::Entry> entries;
};
// Test output names the kind, never its bytes.
inline void PrintTo(const ArchiveKind& kind, std::ostream* out) { *out << kind.name; }

// basic, transparent, metal, textured PNG / BMP / TGA / JPEG, mapped
// through a connection, shader, and one whose only element fails.
std::vector<ArchiveKind> ArchiveKinds();

// An archive whose element 1 is a basic material of the diffuse colour, with
// the same material applied again by element 2 when shared is set.
std::vector<QORZephArchive::Entry> BasicArchive(const std::string& diffuse, bool shared = false);

// Many materials in one archive, one element each: red and green plastic,
// blue glass, gold metal, a textured PNG, a mapped BMP, and one element
// that fails.
std::vector<QORZephArchive::Entry> MixedArchive();

// One textured material whose image entry has the name and bytes given.
std::vector<QORZephArchive::Entry> TexturedArchive(const std::string& imageName, const Bytes& image);

// count shader materials, one element each, all naming a shader file and
// an image of the same bytes; from the second on the shader file is an
// entry of its own name (a copy).
std::vector<QORZephArchive::Entry> ShaderArchive(int count);

// One basic material per name, its domain entry's root carrying the name
// (none when it is empty), each applied by one element.
std::vector<QORZephArchive::Entry> NamedArchive(const std::vector<std::string>& names);

// zephmat with the arguments.
Run Zephmat(const std::vector<std::string>& arguments, const std::string& errorFile = "/dev/null");

}  // namespace qortest
