// zephmat's import run in the test's own process, as zephmat runs it: the
// plug-in loaded by name, every entry walked, the report made before the
// idle flush.
#pragma once

#include <string>

#include "QORApplication.h"
#include "QORIZephImportManager.h"
#include "QORRefPtr.h"
#include "ZephmatImport.h"
#include "ZephmatPlugin.h"

namespace qortest {

class InProcessImport {
public:
  // Imports the archive (extracted files go where QORTemp says). false
  // with error set when the plug-in or the archive cannot be opened.
  bool Run(const std::string& archive, std::string& error);
  // The platform's idle moment: the cache gives its materials back.
  // Returns how many materials went.
  int Flush();

  QORApplication application{"test_host"};
  ZephmatPlugin plugin;
  QORRefPtr<QORIZephImportManager> manager;
  ZephmatImportResult result;
};

}  // namespace qortest
