// zephmat show: what every material of a report holds, as a person reads
// it, and why the failing elements failed. Works from the JSON report, so
// any report (also one read back from a file) can be shown.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

// keys: the cache keys of the materials to show; empty shows all of them.
// colour: ANSI colours for a terminal.
void PrintShow(const nlohmann::json& report, const std::vector<std::string>& keys, bool colour, std::ostream& out);
