// The report's elements and reasons, as the table writes them.
#include "ZephmatLeftOut.h"

#include <string>

#include "ZephmatImport.h"

using nlohmann::json;

namespace {

constexpr int kExitUnusableInput = 1;
constexpr int kExitSomeElementFailed = 3;

// Looked up in place: value() would copy every material once an element.
bool HasMaterial(const json& report, const json& element) {
  const auto id = element.find("material");
  if (id == element.end() || !id->is_string()) return false;
  const auto materials = report.find("materials");
  return materials != report.end() && materials->is_object() && materials->contains(id->get_ref<const std::string&>());
}

std::string Text(const json& object, const char* key) {
  const json& value = object.value(key, json());
  return value.is_string() ? value.get<std::string>() : std::string();
}

// The element's table line: entry, position, result and material.
std::string ElementLine(const json& report, const json& element) {
  std::string material = "-";
  if (HasMaterial(report, element)) {
    const std::string id = element["material"].get<std::string>();
    material = Text(report["materials"][id], "kind") + " (" + id + ")";
  }
  return Text(element, "entry") + "  " + Text(element, "path") + "  " + Text(element, "result") + "  " + material;
}

bool IsError(const json& reason) { return Text(reason, "severity") == "error"; }

}  // namespace

void PrintLeftOut(const json& report, std::ostream& out) {
  const json& elements = report.value("elements", json::array());
  size_t failed = 0, placed = 0;
  for (const json& element : elements) (HasMaterial(report, element) ? placed : failed) += 1;
  if (failed > 0) {
    out << "zephmat: " << failed << " of " << elements.size()
        << (elements.size() == 1 ? " element" : " elements") << " gave no material and " << (failed == 1 ? "is" : "are")
        << " not in the scene:\n";
    for (const json& element : elements) {
      if (HasMaterial(report, element)) continue;
      out << ElementLine(report, element) << "\n";
      std::string why;
      for (const json& reason : element.value("reasons", json::array())) {
        if (!why.empty()) why += "; ";
        why += ReasonLine(Text(reason, "message"), Text(reason, "cause"));
      }
      if (!why.empty()) out << "  why: " << why << "\n";
    }
  }
  bool headed = false;
  for (const json& element : elements) {
    if (!HasMaterial(report, element)) continue;
    bool first = true;
    for (const json& reason : element.value("reasons", json::array())) {
      if (IsError(reason)) continue;
      if (!headed) out << "zephmat: notes on elements in the scene:\n";
      if (first) out << ElementLine(report, element) << "\n";
      headed = true;
      first = false;
      out << "  note: " << ReasonLine(Text(reason, "message"), Text(reason, "cause")) << "\n";
    }
  }
  for (const json& connection : report.value("dropped", json::array()))
    out << "zephmat: " << DroppedConnectionText(Text(connection, "entry"), Text(connection, "path"),
                                                Text(connection, "occurrence_ids"))
        << "\n";
  if (placed == 0) out << "zephmat: warning: the scene is empty: no element of the archive gave a material\n";
}

int LeftOutExitCode(const json& report, bool strict, std::ostream& out) {
  if (!report.value("read_in_full", true)) return kExitUnusableInput;
  if (!strict) return 0;
  const json& elements = report.value("elements", json::array());
  size_t failed = 0;
  for (const json& element : elements) failed += HasMaterial(report, element) ? 0 : 1;
  if (failed == 0) return 0;
  out << "zephmat: " << failed << " of " << elements.size() << " elements gave no material\n";
  return kExitSomeElementFailed;
}
