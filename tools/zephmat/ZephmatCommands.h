// zephmat's commands besides the import report: export, preview and batch.
#pragma once

#include <string>

struct ZephmatOptions;
class ZephmatDescriptionTrees;
class ZephmatReport;
class QORIZephImportManager;

// When argv[1] names a command: batch runs and its exit code is returned;
// export and preview are parsed into options (or their exit code returned
// after --help or bad usage), and -1 returned for the import to run and
// hand its report to WriteScene. Otherwise returns -1 with options
// untouched, and the import report runs as before.
int RunZephmatCommand(int argc, char** argv, ZephmatOptions& options);

// Checks that export and preview can deliver, before the import starts.
bool CheckSceneOutput(const ZephmatOptions& options, std::string& error);

// Writes what export or preview asked for from the import's report (its
// files must still exist), the trees of its recorded descriptions and the
// archive's names of its materials, prints what was written on standard
// output and what did not reach the scene on standard error; the trees'
// threads are joined once the scene is written. False with error when the
// files cannot be written.
bool WriteScene(const ZephmatOptions& options, const ZephmatReport& report, ZephmatDescriptionTrees& trees,
                QORIZephImportManager& archive, std::string& error);

// The lines that --help shows about the commands.
const char* ZephmatCommandsHelp();
