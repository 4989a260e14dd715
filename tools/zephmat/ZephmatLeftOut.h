// What export and preview say about what did not reach the scene: each
// element that gave no material and each note on one that did, in the
// table's form, on standard error; and the exit code the import's rules
// give.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>

// Prints the elements without a material (with why) and the notes of those
// with one, the dropped connections, and a warning when the scene is empty.
void PrintLeftOut(const nlohmann::json& report, std::ostream& out);

// 1 when the archive was not read in full, 3 under strict when an element
// gave no material, else 0; the counts are printed for the strict case.
int LeftOutExitCode(const nlohmann::json& report, bool strict, std::ostream& out);
