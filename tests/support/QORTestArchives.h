// Archives for the tests: the two ways in (a zip file written on the spot
// and entries held in memory), an archive made current for a scope, the
// representation-image entry, and the walk over an element's children.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "QORLightXmlElementItf.h"
#include "QORTestSupport.h"
#include "QORZephArchive.h"

namespace qortest {

using Entries = std::vector<QORZephArchive::Entry>;

enum class Way { Zip, Memory };

inline std::string WayName(const testing::TestParamInfo<Way>& info) {
  return info.param == Way::Zip ? "Zip" : "Memory";
}
inline void PrintTo(Way way, std::ostream* out) { *out << (way == Way::Zip ? "zip file" : "memory"); }

// A manager over the zip file at path, or null (a failure of the test,
// with the reason); the caller releases it.
inline QORIZephImportManager* OpenZipManager(const std::string& path) {
  QORIZephImportManager* manager = nullptr;
  std::string reason;
  EXPECT_EQ(QORZephArchive::Open(path.c_str(), manager, &reason), S_OK) << reason;
  return manager;
}

// Opens archives the way GetParam() names and releases them when the test
// ends.
class ArchiveFixture : public testing::TestWithParam<Way> {
protected:
  QORIZephImportManager* Open(const Entries& entries) {
    QORIZephImportManager* manager = nullptr;
    if (GetParam() == Way::Zip) {
      const std::string path = WriteZip(_dir.file("archive" + std::to_string(_opened.size()) + ".zip"), entries);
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

  TempDir _dir;

private:
  std::vector<QORIZephImportManager*> _opened;
};

// An archive that the factory hands out (the archive being imported) while
// the object lives.
class CurrentArchive {
public:
  // Over entries held in memory.
  explicit CurrentArchive(const Entries& entries) {
    QORIZephImportManager* manager = nullptr;
    if (FAILED(QORZephArchive::FromEntries(entries, manager)) || !manager) {
      ADD_FAILURE() << "no in-memory archive";
      return;
    }
    Adopt(manager);
  }
  // Over a manager that carries one reference for this object.
  explicit CurrentArchive(QORIZephImportManager* manager) { Adopt(manager); }
  ~CurrentArchive() {
    _scope.reset();
    if (_manager) _manager->Release();
  }
  CurrentArchive(const CurrentArchive&) = delete;
  CurrentArchive& operator=(const CurrentArchive&) = delete;

  QORIZephImportManager* manager() const { return _manager; }

private:
  void Adopt(QORIZephImportManager* manager) {
    _manager = manager;
    if (_manager) _scope = std::make_unique<QORZephImportScope>(_manager);
  }

  QORIZephImportManager* _manager = nullptr;
  std::unique_ptr<QORZephImportScope> _scope;
};

// Text made safe for an XML attribute value in double quotes.
inline std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '"')
      out += "&quot;";
    else if (c == '<')
      out += "&lt;";
    else
      out += c;
  }
  return out;
}

// One "QORRepresentationImage" of the representation-image entry.
struct RepImage {
  std::string id;
  std::string associatedFile;
};

// "QORRepImage.zeph" listing images in one "QORRepImage" group.
inline QORZephArchive::Entry RepImageEntry(const std::vector<RepImage>& images) {
  std::string xml = "<?xml version=\"1.0\"?><Root><QORRepImage>";
  for (const RepImage& image : images)
    xml += "<QORRepresentationImage id=\"" + Escape(image.id) + "\" associatedFile=\"" +
           Escape(image.associatedFile) + "\"/>";
  xml += "</QORRepImage></Root>";
  return TextEntry("QORRepImage.zeph", xml);
}

// The children of an element, walked the way the plug-in walks them.
inline std::vector<QORLightXmlElementItf*> Children(const QORLightXmlElementItf& element) {
  std::vector<QORLightXmlElementItf*> children;
  QORChildPosition position = element.GetFirstChildPosition();
  while (position != 0) children.push_back(element.GetNextChild(position));
  return children;
}

}  // namespace qortest
