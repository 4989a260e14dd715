// The import's elements and reasons, as the table writes them.
#include "ZephmatLeftOut.h"

#include <string>

#include "ZephmatImport.h"
#include "ZephmatReport.h"

namespace {

// The element's table line: entry, position, result and material.
std::string ElementLine(const ZephmatReport& report, size_t index) {
  const ZephmatElementResult& element = report.Import().elements[index];
  // Material 0 stands for none: the line then ends in "-" and neither Kind nor MaterialId is asked
  // about it.
  const int material = report.ElementMaterial(index);
  return std::string(element.entry) + "  " + std::string(element.path) + "  " + ResultText(element.result) + "  " +
         (material == 0 ? std::string("-") : report.Kind(material) + " (" + MaterialId(material) + ")");
}

}  // namespace

void PrintLeftOut(const ZephmatReport& report, std::ostream& out) {
  const auto& elements = report.Import().elements;
  size_t failed = 0;
  // Counted in a pass of its own, because the heading gives the number before the first failed
  // element is listed.
  for (size_t i = 0; i < elements.size(); ++i) failed += report.ElementMaterial(i) == 0 ? 1 : 0;
  std::string block;
  if (failed > 0) {
    block += "zephmat: " + std::to_string(failed) + " of " + std::to_string(elements.size()) +
             (elements.size() == 1 ? " element" : " elements") + " gave no material and " +
             (failed == 1 ? "is" : "are") + " not in the scene:\n";
    for (size_t i = 0; i < elements.size(); ++i) {
      if (report.ElementMaterial(i) != 0) continue;
      block += ElementLine(report, i) + "\n";
      if (!elements[i].reasons.empty()) block += "  why: " + ReasonText(elements[i].reasons) + "\n";
    }
  }
  // The heading waits for the first element that has both a material and reasons, so without notes
  // there is no bare heading. Reasons of failed elements already stand above as "why".
  bool headed = false;
  for (size_t i = 0; i < elements.size(); ++i) {
    if (report.ElementMaterial(i) == 0 || elements[i].reasons.empty()) continue;
    if (!headed) block += "zephmat: notes on elements in the scene:\n";
    headed = true;
    block += ElementLine(report, i) + "\n  note: " + ReasonText(elements[i].reasons) + "\n";
  }
  for (const auto& connection : report.Import().dropped)
    block += "zephmat: " + DroppedConnectionText(connection.entry, connection.path, connection.occurrenceIds) + "\n";
  // Holds for an import without elements too: 0 failed equals 0 elements, so the warning comes
  // without the list above it.
  if (failed == elements.size())
    block += "zephmat: warning: the scene is empty: no element of the archive gave a material\n";
  // With nothing left out and no notes, block is empty and nothing is printed.
  out << block;
}
