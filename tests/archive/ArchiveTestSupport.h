// Archives for the importer's tests, opened both ways in: from a zip file
// written on the spot and from entries held in memory.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QORLightXmlElementItf.h"
#include "QORTestSupport.h"
#include "QORZephArchive.h"

namespace arctest {

enum class Way { Zip, Memory };

inline std::string WayName(const testing::TestParamInfo<Way>& info) {
  return info.param == Way::Zip ? "Zip" : "Memory";
}

// Releases the managers it opened when the test ends.
class ArchiveFixture : public testing::TestWithParam<Way> {
protected:
  QORIZephImportManager* Open(const std::vector<QORZephArchive::Entry>& entries) {
    QORIZephImportManager* manager = nullptr;
    if (GetParam() == Way::Zip) {
      const std::string path = _dir.file("archive" + std::to_string(_opened.size()) + ".zip");
      qortest::WriteZip(path, entries);
      std::string reason;
      EXPECT_EQ(QORZephArchive::Open(path.c_str(), manager, &reason), S_OK) << reason;
    } else {
      EXPECT_EQ(QORZephArchive::FromEntries(entries, manager), S_OK);
    }
    if (manager) _opened.push_back(manager);
    return manager;
  }

  void TearDown() override {
    for (QORIZephImportManager* manager : _opened) manager->Release();
  }

  qortest::TempDir _dir;

private:
  std::vector<QORIZephImportManager*> _opened;
};

// The children of an element, walked the way the plug-in walks them.
inline std::vector<QORLightXmlElementItf*> Children(const QORLightXmlElementItf& element) {
  std::vector<QORLightXmlElementItf*> children;
  QORChildPosition position = element.GetFirstChildPosition();
  while (position != 0) children.push_back(element.GetNextChild(position));
  return children;
}

}  // namespace arctest
