// Archives for the importer's tests, opened both ways in: from a zip file
// written on the spot and from entries held in memory.
#pragma once

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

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
inline void PrintTo(Way way, std::ostream* out) { *out << (way == Way::Zip ? "zip file" : "memory"); }

// Like qortest::WriteZip, but an empty entry is written without a buffer
// (libzip does not take charge of a zero-length buffer, which would leak)
// and a name ending in '/' becomes a directory entry.
inline void WriteZipFile(const std::string& path, const std::vector<QORZephArchive::Entry>& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("zip_open failed for " + path);
  for (const auto& entry : entries) {
    zip_int64_t index = -1;
    if (!entry.name.empty() && entry.name.back() == '/') {
      index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      void* copy = nullptr;
      if (!entry.bytes.empty()) {
        copy = std::malloc(entry.bytes.size());
        std::memcpy(copy, entry.bytes.data(), entry.bytes.size());
      }
      zip_source_t* source = zip_source_buffer(archive, copy, entry.bytes.size(), copy ? 1 : 0);
      index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
      if (index < 0) zip_source_free(source);
    }
    if (index < 0) {
      zip_discard(archive);
      throw std::runtime_error("cannot add " + entry.name + " to " + path);
    }
  }
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    throw std::runtime_error("zip_close failed for " + path);
  }
}

// Releases the managers it opened when the test ends.
class ArchiveFixture : public testing::TestWithParam<Way> {
protected:
  QORIZephImportManager* Open(const std::vector<QORZephArchive::Entry>& entries) {
    QORIZephImportManager* manager = nullptr;
    if (GetParam() == Way::Zip) {
      const std::string path = _dir.file("archive" + std::to_string(_opened.size()) + ".zip");
      WriteZipFile(path, entries);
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
