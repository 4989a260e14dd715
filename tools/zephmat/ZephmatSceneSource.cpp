// The scene's elements and materials from either form of the report.
#include "ZephmatSceneSource.h"

#include "ZephmatDescriptionTrees.h"
#include "ZephmatDomainNames.h"
#include "ZephmatJsonMember.h"
#include "ZephmatReport.h"

using nlohmann::json;

namespace {

// Serves export the same elements and materials from either form of report. The JSON form walks
// the tree once in its constructor and keeps views and pointers into it, so later calls index
// vectors; the in-process form asks the report at every call. Both count materials from 1, with 0
// for none, and a JSON value that is no string reads as empty text.
std::string_view Text(const json& value) {
  return value.is_string() ? std::string_view(value.get_ref<const std::string&>()) : std::string_view();
}

}  // namespace

ZephmatJsonSceneSource::ZephmatJsonSceneSource(const json& report) : _archive(Text(JsonMember(report, "archive"))) {
  const json& materials = JsonMember(report, "materials");
  const json& elements = JsonMember(report, "elements");
  // Ordinals in the order the elements first name the materials.
  std::unordered_map<std::string, int> ordinalOf;
  if (!elements.is_array()) return;
  _elements.reserve(elements.size());
  for (const json& element : elements) {
    const json& id = JsonMember(element, "material");
    int ordinal = 0;
    if (id.is_string() && materials.is_object()) {
      const std::string& text = id.get_ref<const std::string&>();
      const auto found = ordinalOf.find(text);
      if (found != ordinalOf.end()) {
        ordinal = found->second;
      } else if (const auto described = materials.find(text); described != materials.end()) {
        // Both vectors grow together, so ordinal - 1 indexes either. Elements naming "m7", "m2",
        // "m7" get 1, 2, 1; an id that materials lacks stays 0.
        _ids.push_back(text);
        _descriptions.push_back(&*described);
        ordinal = ordinalOf[text] = static_cast<int>(_ids.size());
      }
    }
    _elements.push_back({Text(JsonMember(element, "entry")), Text(JsonMember(element, "path")), ordinal});
  }
}

std::string_view ZephmatReportSceneSource::Archive() const { return _report.Archive(); }

size_t ZephmatReportSceneSource::ElementCount() const { return _report.Import().elements.size(); }

ZephmatSceneElement ZephmatReportSceneSource::Element(size_t index) const {
  const ZephmatElementResult& element = _report.Import().elements[index];
  return {element.entry, element.path, _report.ElementMaterial(index)};
}

// The leading :: picks the free function; without it the member would call itself without end.
std::string ZephmatReportSceneSource::MaterialId(int material) const { return ::MaterialId(material); }

// Trees win when given; without them the report must have been made with its descriptions kept.
const json& ZephmatReportSceneSource::Description(int material) const {
  return _trees ? _trees->Of(material) : _report.Description(material);
}

std::string ZephmatJsonSceneSource::Name(int material) const {
  return std::string(Text(JsonMember(Description(material), "name")));
}

std::string ZephmatReportSceneSource::Name(int material) const {
  const json& key = JsonMember(Description(material), "key");
  if (!key.is_string()) return "";
  const auto found = _names.find(ReferenceNumberText(key.get<std::string>()));
  return found == _names.end() ? "" : found->second;
}
