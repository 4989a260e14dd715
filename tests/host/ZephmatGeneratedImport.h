// A generated archive of the parameter's shape imported in the test's own
// process, as zephmat imports it, its files extracted to a folder of the
// test's own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "QORTestHostEnvironment.h"
#include "QORTestSupport.h"
#include "ZephmatGeneratedArchive.h"
#include "ZephmatInProcess.h"

namespace qortest {

class GeneratedImportTest : protected HostEnvironment, public ::testing::TestWithParam<GeneratedShape> {
protected:
  // Writes the archive and imports it; a failure to do so fails the test.
  void ImportGenerated() {
    archive = WriteZip(dir.file("generated.zeph"), GeneratedArchive(GetParam()));
    extractDir = dir.file("out");
    std::filesystem::create_directory(extractDir);
    _temp = std::make_unique<ScopedEnv>("QORTemp", extractDir.c_str());
    std::string error;
    ASSERT_TRUE(import.Run(archive, error)) << error;
  }

  std::string archive;
  std::string extractDir;  // where QORTemp points
  InProcessImport import;

private:
  std::unique_ptr<ScopedEnv> _temp;
};

}  // namespace qortest
