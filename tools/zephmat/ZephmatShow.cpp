// The readable view of a zephmat report.
#include "ZephmatShow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "ZephmatImport.h"

using nlohmann::json;

namespace {

// Prints a report as indented text, with ANSI codes around words when colour is on and plain text
// otherwise. PrintShow first gathers which elements use which material, then has PrintMaterial
// write the chosen materials in numeric order, and lists keys that matched nothing or, when no
// keys were asked for, the elements without a material, the dropped connections and the damaged
// entries. The small helpers turn JSON values into text and mostly answer odd input with a
// placeholder such as "?", so a strange value still shows up in the output.
struct Style {
  bool on;
  std::string Paint(const char* code, const std::string& text) const {
    return on ? std::string("\033[") + code + "m" + text + "\033[0m" : text;
  }
  std::string Heading(const std::string& text) const { return Paint("1", text); }
  std::string Label(const std::string& text) const { return Paint("36", text); }
  std::string Bad(const std::string& text) const { return Paint("31", text); }
  std::string Dim(const std::string& text) const { return Paint("2", text); }
};

// JSON has no NaN or infinity and nlohmann writes them as null, hence the wording for null. Other
// values that are no numbers are dumped as JSON, so true prints as true. %g keeps six significant
// digits: 0.33333333 prints as 0.333333.
std::string Number(const json& value) {
  if (!value.is_number()) return value.is_null() ? "not a number" : value.dump();
  char text[32];
  std::snprintf(text, sizeof text, "%g", value.get<double>());
  return text;
}

// 0..1 to a byte, as a colour picker shows it.
int Byte(double value) {
  // A NaN would pass through clamp unchanged, and lround has no defined result for it. Infinity
  // takes this way too and gives 0, not 255.
  if (!std::isfinite(value)) return 0;
  // Rounds to nearest: 0.5 * 255 is 127.5, which becomes 128, or 80 in hex.
  return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

// Gives the floats and then their hex form: [1, 0.5, 0] becomes "1 0.5 0  #ff8000". A component
// that is no number counts as 0 in the hex part, while the float part still shows what Number
// makes of it.
std::string Colour(const json& rgb) {
  std::string floats, hex = "#";
  for (size_t i = 0; i < rgb.size(); ++i) {
    floats += (i ? " " : "") + Number(rgb[i]);
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02x", Byte(rgb[i].is_number() ? rgb[i].get<double>() : 0.0));
    hex += byte;
  }
  return floats + "  " + hex;
}

// A value that is no integer, or that the map lacks, gives "?". Callers rely on this when they
// pass -1 for an absent member.
const char* Name(const std::map<int, const char*>& names, const json& value) {
  if (!value.is_number_integer()) return "?";
  auto found = names.find(value.get<int>());
  return found == names.end() ? "?" : found->second;
}

const std::map<int, const char*> FormatNames = {{0, "none"}, {1, "grey"}, {2, "RGB"}, {3, "RGBA"}, {4, "grey+alpha"}};
const std::map<int, const char*> WrappingNames = {{0, "clamp"}, {1, "repeat"}};
const std::map<int, const char*> MappingFunctionNames = {{0, "texture projection"}, {3, "reflection mapping"}};
const std::map<int, const char*> TextureFunctionNames = {{0, "modulate"}, {1, "decal"}, {2, "blend"}, {3, "replace"}};
const std::map<int, const char*> MappingTypeNames = {
    {0, "planar"}, {1, "cylindrical"}, {2, "spherical"}, {3, "cubical"}};

// Joins an array of any length with spaces, not just two values; the placement matrix goes through
// here as well.
std::string Pair(const json& values) {
  std::string text;
  for (size_t i = 0; i < values.size(); ++i) text += (i ? " " : "") + Number(values[i]);
  return text;
}

std::string Reasons(const json& reasons);

// An element that was given the material: "ENTRY PATH", and its notes
// (what the material left out), empty for none.
struct User {
  std::string element;
  std::string notes;
};

void PrintMaterial(const std::string& id, const json& material, const std::vector<User>& usedBy, const Style& style,
                   std::ostream& out) {
  // The value call yields null for an absent key, so the indexing after it runs only when the
  // member exists; indexing a const json by a missing key is undefined.
  const std::string key = material.value("key", json()).is_string() ? material["key"].get<std::string>() : "-";
  out << style.Heading(material.value("kind", std::string("?")) + " material, key " + key) << " "
      << style.Dim("(" + id + ")") << "\n";
  // Values start in one column: "used by" has 7 characters and gets 13 spaces, and a label of 20
  // or more still gets one. The padding is counted on the bare label, since escape codes take no
  // room on the screen but would count in the string's size.
  auto line = [&](const std::string& label, const std::string& value) {
    out << "  " << style.Label(label) << std::string(label.size() < 20 ? 20 - label.size() : 1, ' ') << value
        << "\n";
  };
  for (const User& user : usedBy) {
    line("used by", user.element);
    if (!user.notes.empty()) out << "    " << style.Dim("note: " + user.notes) << "\n";
  }
  // From here on a section the material lacks prints nothing, so the contains tests must stay
  // ahead of the indexing.
  if (material.contains("colors"))
    for (const auto& [name, rgb] : material["colors"].items()) line(name + " colour", Colour(rgb));
  if (material.contains("coefficients"))
    for (const auto& [name, value] : material["coefficients"].items()) {
      // The builder's shininess is derived from the archive's specular
      // exponent (1 minus its cube root), not the exponent itself.
      std::string label = name == "specular_exponent" ? "derived shininess" : name;
      std::replace(label.begin(), label.end(), '_', ' ');
      line(label, Number(value));
    }
  if (material.contains("mapping_function"))
    line("mapping function", Name(MappingFunctionNames, material["mapping_function"]));
  if (material.contains("texture_function"))
    line("texture function", Name(TextureFunctionNames, material["texture_function"]));
  if (material.contains("texture_image")) {
    const json& image = material["texture_image"];
    std::string text = image.value("path", std::string());
    if (text.empty()) text = "(built in)";
    text += "  " + std::to_string(image.value("width", 0)) + "x" + std::to_string(image.value("height", 0)) + " " +
            Name(FormatNames, image.value("format", json(0)));
    if (image.contains("alpha")) text += ", alpha " + Pair(image["alpha"]);
    // Under reflection mapping the image is the environment the material
    // reflects, not a texture laid on it.
    const bool reflected = material.value("mapping_function", json(-1)) == json(3);
    line(reflected ? "reflection map" : "texture image", text);
  }
  if (material.contains("wrapping")) {
    const json& wrapping = material["wrapping"];
    std::string text;
    if (wrapping.contains("u")) text += std::string("u ") + Name(WrappingNames, wrapping["u"]);
    // The comma depends on whether u was written: both give "u repeat, v clamp", v alone gives "v
    // clamp".
    if (wrapping.contains("v")) text += std::string(text.empty() ? "" : ", ") + "v " + Name(WrappingNames, wrapping["v"]);
    line("wrapping", text);
  }
  if (material.contains("mapping_operator")) {
    const json& mapping = material["mapping_operator"];
    std::string text = Name(MappingTypeNames, mapping.value("type", json(-1)));
    if (mapping.contains("translation")) text += ", translation " + Pair(mapping["translation"]);
    if (mapping.contains("rotation")) text += ", rotation " + Number(mapping["rotation"]);
    if (mapping.contains("scale")) text += ", scale " + Pair(mapping["scale"]);
    if (mapping.contains("flip")) text += ", flip " + Pair(mapping["flip"]);
    line("mapping operator", text);
    if (mapping.contains("matrix")) line("placement", Pair(mapping["matrix"]));
  }
  if (material.contains("shader")) {
    const json& shader = material["shader"];
    // A shader without a "generated" member counts as not generated and gets the mark.
    line("shader file", shader.value("file", std::string("-")) +
                            (shader.value("generated", false) ? "" : "  " + style.Bad("(not generated)")));
    if (shader.contains("parameters"))
      for (const auto& [name, parameter] : shader["parameters"].items()) {
        std::string text = parameter.value("kind", std::string("?")) + " ";
        // The test for "value" must come first, as the branches below index it. Numbers, booleans
        // and null end in Number.
        if (!parameter.contains("value")) text += style.Dim("(shader default)");
        else if (parameter["value"].is_array()) text += Pair(parameter["value"]);
        else if (parameter["value"].is_string()) text += parameter["value"].get<std::string>();
        else text += Number(parameter["value"]);
        // The two spaces belong to the label, so they count towards its width and the value stays
        // in the common column.
        line("  " + name, text);
      }
  }
}

// Two reasons are joined as "A; B". An empty list gives an empty string, which PrintMaterial takes
// as having no note.
std::string Reasons(const json& reasons) {
  std::string text;
  for (const auto& reason : reasons) {
    if (!text.empty()) text += "; ";
    text += ReasonLine(reason.value("message", std::string()), reason.value("cause", std::string()));
  }
  return text;
}

}  // namespace

// The report must hold elements, materials, dropped and damaged_entries, and the element members
// indexed below: a const json is not extended by indexing, and a missing key is undefined.
void PrintShow(const json& report, const std::vector<std::string>& keys, bool colour, std::ostream& out) {
  const Style style{colour};
  const json& elements = report["elements"];
  const json& materials = report["materials"];

  // Gathered before any printing, so a material's users are at hand when its turn comes, in the
  // order of the elements.
  std::map<std::string, std::vector<User>> usedBy;
  for (const auto& element : elements)
    if (element["material"].is_string())
      usedBy[element["material"].get<std::string>()].push_back(
          {element["entry"].get<std::string>() + " " + element["path"].get<std::string>(),
           Reasons(element["reasons"])});

  // Materials in the order the report numbers them.
  std::vector<std::pair<int, std::string>> order;
  // The number after the "m" is the sort key, because as text "m10" would come before "m2". An id
  // without digits there makes stoi throw.
  for (const auto& [id, material] : materials.items()) order.push_back({std::stoi(id.substr(1)), id});
  std::sort(order.begin(), order.end());

  bool first = true;
  for (const auto& [number, id] : order) {
    const json& material = materials[id];
    const std::string key = material["key"].is_string() ? material["key"].get<std::string>() : "";
    if (!keys.empty() && std::find(keys.begin(), keys.end(), key) == keys.end()) continue;
    // The blank line goes before a block, not after it, so the output neither starts nor ends with
    // one on account of the materials.
    if (!first) out << "\n";
    first = false;
    // Indexing the map makes an empty list for a material that no element was given, so it prints
    // without "used by" lines.
    PrintMaterial(id, material, usedBy[id], style, out);
  }
  if (!keys.empty()) {
    for (const auto& key : keys) {
      bool found = false;
      for (const auto& [id, material] : materials.items())
        found = found || (material["key"].is_string() && material["key"] == key);
      if (!found) out << (first ? "" : "\n") << style.Bad("no material of key " + key) << "\n";
      // A found key had its material printed above, so first is already false by then. A missing
      // key clears it here, and the next message gets its blank line.
      first = first && found;
    }
    // With keys given, the report-wide lists below are left out.
    return;
  }

  bool failures = false;
  for (const auto& element : elements) {
    // An element that failed yet has a material is skipped too: its reasons already stand as a
    // note under that material. The result is compared as text, so success must be spelled exactly
    // like this.
    if (element["result"] == "0x00000000" || !element["material"].is_null()) continue;
    // The heading waits for the first element that qualifies, so a report without one shows no
    // empty section.
    if (!failures) out << (first ? "" : "\n") << style.Heading("elements that gave no material") << "\n";
    failures = true;
    out << "  " << element["entry"].get<std::string>() << " " << element["path"].get<std::string>() << "  "
        << style.Bad(element["result"].get<std::string>()) << "\n    " << Reasons(element["reasons"]) << "\n";
  }
  for (const auto& connection : report["dropped"])
    out << style.Dim(DroppedConnectionText(connection["entry"].get<std::string>(),
                                           connection["path"].get<std::string>(),
                                           connection["occurrence_ids"].get<std::string>()))
        << "\n";
  for (const auto& problem : report["damaged_entries"])
    out << style.Bad(DamagedEntryText(problem["entry"].get<std::string>(), problem["message"].get<std::string>(),
                                      problem.value("cause", std::string())))
        << "\n";
}
