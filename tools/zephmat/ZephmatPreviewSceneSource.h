// The preview page's scene, read from the report of an import in this
// process without building a tree of it.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ZephmatSceneSource.h"

// One element per material of the report, in its numbering, each the first
// element given that material (a material only the cache holds stands at no
// entry and no path), so that the scene has one sphere per material
// whatever the number of elements.
class ZephmatPreviewSceneSource : public ZephmatSceneSource {
public:
  ZephmatPreviewSceneSource(const ZephmatReport& report, const std::unordered_map<std::string, std::string>& names,
                            const ZephmatDescriptionTrees* trees = nullptr);
  std::string_view Archive() const override { return _materials.Archive(); }
  size_t ElementCount() const override { return _firstUse.size(); }
  ZephmatSceneElement Element(size_t index) const override;
  std::string MaterialId(int material) const override { return _materials.MaterialId(material); }
  const nlohmann::json& Description(int material) const override { return _materials.Description(material); }
  std::string Name(int material) const override { return _materials.Name(material); }

private:
  ZephmatReportSceneSource _materials;
  const ZephmatReport& _report;
  std::vector<size_t> _firstUse;  // by ordinal - 1: the element's index, or kNone
  static constexpr size_t kNone = static_cast<size_t>(-1);
};
