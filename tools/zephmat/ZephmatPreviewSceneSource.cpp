// The first element of each material, found in one pass over the elements.
#include "ZephmatPreviewSceneSource.h"

#include "ZephmatReport.h"

// The report is kept by reference and must outlive this object.
ZephmatPreviewSceneSource::ZephmatPreviewSceneSource(const ZephmatReport& report,
                                                     const std::unordered_map<std::string, std::string>& names,
                                                     const ZephmatDescriptionTrees* trees)
    : _materials(report, names, trees), _report(report) {
  _firstUse.assign(static_cast<size_t>(report.MaterialCount()), kNone);
  const size_t elements = report.Import().elements.size();
  for (size_t i = 0; i < elements; ++i) {
    const int material = report.ElementMaterial(i);
    if (material <= 0) continue;
    // Ordinals count from 1 and slots from 0. Elements are visited in ascending order, so the
    // first one to fill a slot is the earliest; with elements of materials 2, 1, 2 the slots
    // become 1 and 0.
    size_t& first = _firstUse[static_cast<size_t>(material) - 1];
    if (first == kNone) first = i;
  }
}

// The index must be below ElementCount(); index 0 stands for material 1.
ZephmatSceneElement ZephmatPreviewSceneSource::Element(size_t index) const {
  const int material = static_cast<int>(index) + 1;
  if (_firstUse[index] == kNone) return {"", "", material};
  const ZephmatElementResult& element = _report.Import().elements[_firstUse[index]];
  return {element.entry, element.path, material};
}
