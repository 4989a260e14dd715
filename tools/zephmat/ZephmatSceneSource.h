// What export makes its scene of: the archive's elements in order, each
// with its material, and the materials' descriptions. Read from the
// report's JSON tree or, without building that tree, from the report of an
// import that ran in this process.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class ZephmatDescriptionTrees;
class ZephmatReport;

struct ZephmatSceneElement {
  std::string_view entry;
  std::string_view path;
  int material;  // 1 for the first material, 0 for none
};

class ZephmatSceneSource {
public:
  virtual ~ZephmatSceneSource() = default;
  virtual std::string_view Archive() const = 0;
  virtual size_t ElementCount() const = 0;
  virtual ZephmatSceneElement Element(size_t index) const = 0;
  // A material's report id ("m1") and description, for 1 ... count.
  virtual std::string MaterialId(int material) const = 0;
  virtual const nlohmann::json& Description(int material) const = 0;
  // The name the archive gives the material, or "" when it gives none.
  virtual std::string Name(int material) const = 0;
};

// A report's JSON tree, which must outlive the source. Elements whose
// material the report does not describe have none.
class ZephmatJsonSceneSource : public ZephmatSceneSource {
public:
  explicit ZephmatJsonSceneSource(const nlohmann::json& report);
  std::string_view Archive() const override { return _archive; }
  size_t ElementCount() const override { return _elements.size(); }
  ZephmatSceneElement Element(size_t index) const override { return _elements[index]; }
  std::string MaterialId(int material) const override { return _ids[static_cast<size_t>(material) - 1]; }
  const nlohmann::json& Description(int material) const override {
    return *_descriptions[static_cast<size_t>(material) - 1];
  }
  // The description's "name".
  std::string Name(int material) const override;

private:
  std::string _archive;
  std::vector<ZephmatSceneElement> _elements;
  std::vector<std::string> _ids;
  std::vector<const nlohmann::json*> _descriptions;
};

// The report of an import in this process, read with its descriptions (the
// report's own, or the trees made of its recordings), and the archive's
// names by material key (reference number).
class ZephmatReportSceneSource : public ZephmatSceneSource {
public:
  ZephmatReportSceneSource(const ZephmatReport& report, const std::unordered_map<std::string, std::string>& names,
                           const ZephmatDescriptionTrees* trees = nullptr)
      : _report(report), _names(names), _trees(trees) {}
  std::string_view Archive() const override;
  size_t ElementCount() const override;
  ZephmatSceneElement Element(size_t index) const override;
  std::string MaterialId(int material) const override;
  const nlohmann::json& Description(int material) const override;
  std::string Name(int material) const override;

private:
  const ZephmatReport& _report;
  const std::unordered_map<std::string, std::string>& _names;
  const ZephmatDescriptionTrees* _trees;
};
