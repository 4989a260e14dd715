// zephmat's walk against a plain recursive one over the same trees: the
// same material-bearing elements, in the same order, with the same paths
// (tags counted among their siblings by a map, the plain way).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "QORLightXmlElementItf.h"
#include "QORTestHostEnvironment.h"
#include "QORTestSupport.h"
#include "ZephmatGeneratedArchive.h"
#include "ZephmatGeneratedImport.h"
#include "ZephmatInProcess.h"

namespace {

using Visited = std::tuple<std::string, std::string, std::string>;  // entry, path, tag

// GetNextChild moves the position on, and the loop ends once it turns false. Null children are
// left out, so callers may dereference every pointer returned.
std::vector<const QORLightXmlElementItf*> ChildrenOf(const QORLightXmlElementItf& element) {
  std::vector<const QORLightXmlElementItf*> children;
  QORChildPosition position = element.GetFirstChildPosition();
  while (position)
    if (const QORLightXmlElementItf* child = element.GetNextChild(position)) children.push_back(child);
  return children;
}

void PlainWalk(const std::string& entry, const QORLightXmlElementItf& element, const std::string& path,
               std::vector<Visited>& visited) {
  const auto children = ChildrenOf(element);
  // The totals must be complete before the second loop builds any path, since the first of several
  // equal tags already needs its index: children a, b, a give a[1], b, a[2].
  std::map<std::string, int> total, seen;
  bool bearing = false;
  for (const auto* child : children) {
    const std::string tag = child->GetTagName().ToUTF8();
    ++total[tag];
    // Only direct children make an element bearing; a match deeper down counts for its own parent.
    bearing = bearing || tag == "MaterialId" || tag == "QORMatConnection";
  }
  // Recorded before the descent, so an element comes ahead of its descendants; the final
  // comparison depends on this order.
  if (bearing) visited.emplace_back(entry, path, element.GetTagName().ToUTF8());
  for (const auto* child : children) {
    const std::string tag = child->GetTagName().ToUTF8();
    const int index = ++seen[tag];
    PlainWalk(entry, *child, path + "/" + tag + (total[tag] > 1 ? "[" + std::to_string(index) + "]" : ""), visited);
  }
}

class ZephmatWalk : public qortest::GeneratedImportTest {};

TEST_P(ZephmatWalk, VisitsWhatAPlainRecursiveWalkVisits) {
  ASSERT_NO_FATAL_FAILURE(ImportGenerated());

  // Both lists own their strings, so comparing them after the flush needs neither the trees nor
  // the results.
  std::vector<Visited> walked;
  for (const ZephmatElementResult& element : import.result.elements)
    walked.emplace_back(element.entry, element.path, element.tag);
  // The trees asked for again: those let go are read again.
  std::vector<Visited> plain;
  for (int i = 0; i < import.manager->GetEntryCount(); ++i) {
    const QORUnicodeString name = import.manager->GetEntryName(i);
    QORLightXmlElementItf* root = nullptr;
    // An entry without a root adds nothing here, so the import must not list elements for it
    // either.
    if (import.manager->GetEntryRootElement(name, root) < 0 || !root) continue;
    // The root's path never carries an index, as it has no siblings.
    PlainWalk(name.ToUTF8(), *root, "/" + root->GetTagName().ToUTF8(), plain);
  }
  import.Flush();
  EXPECT_EQ(walked, plain);
}

INSTANTIATE_TEST_SUITE_P(GeneratedArchives, ZephmatWalk, ::testing::ValuesIn(qortest::GeneratedShapes()),
                         [](const ::testing::TestParamInfo<qortest::GeneratedShape>& info) { return info.param.name; });

}  // namespace
