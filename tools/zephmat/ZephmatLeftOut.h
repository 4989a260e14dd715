// What export and preview say about what did not reach the scene: each
// element that gave no material and each note on one that did, in the
// table's form, on standard error.
#pragma once

#include <ostream>

class ZephmatReport;

// Prints the elements without a material (with why) and the notes of those
// with one, the dropped connections, and a warning when the scene is empty.
void PrintLeftOut(const ZephmatReport& report, std::ostream& out);
