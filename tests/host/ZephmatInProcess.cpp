// zephmat's import in the test's own process.
#include "ZephmatInProcess.h"

#include "QORGraphicMaterial.h"
#include "QORZephArchive.h"

namespace qortest {

bool InProcessImport::Run(const std::string& archive, std::string& error) {
  if (!plugin.Load(error)) return false;
  // A manager that is still null counts as a failure too, since it is dereferenced below.
  if (QORZephArchive::Open(archive.c_str(), manager.out(), &error) < 0 || !manager) return false;
  QORZephImportScope scope(manager.get());
  ImportArchive(*manager, *plugin.Streaming(), result);
  return true;
}

// The result is the drop in living materials over one idle pass: 5 before and 2 after give 3.
int InProcessImport::Flush() {
  const int aliveBefore = QORGraphicMaterial::GetAliveCount();
  application.ProcessIdle();
  return aliveBefore - QORGraphicMaterial::GetAliveCount();
}

}  // namespace qortest
