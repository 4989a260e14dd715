// What the command line asks of zephmat.
#pragma once

#include <string>
#include <vector>

struct ZephmatOptions {
  std::string command;  // "" imports and reports; "show" shows the materials; "export", "preview" write them
  std::string gltfFile;    // export: OUT.gltf or OUT.glb
  std::string previewDir;  // preview: the page's folder
  std::string archive;
  std::vector<std::string> keys;  // show: the material keys to show (none: all)
  std::string jsonFile;  // empty: print the table; "-": JSON to standard output
  std::string extractDir;
  std::string settingsDir;
  std::string occurrencesFile;
  bool trace = false;
  bool strict = false;  // exit 3 when some element gave no material
  // The import on the host's thread alone: no worker threads read entries
  // ahead (a batch runs as many imports at once as there are processors).
  bool noWorkAhead = false;
};

namespace CLI {
class App;
class Validator;
}  // namespace CLI

// A check of an option's value: a whole number from low to high; the
// message of any other value names the range.
CLI::Validator WholeNumberFrom(int low, int high);

// Usage errors said as zephmat's own messages ("zephmat: WHAT"), followed
// by where to read more.
void SetUsageMessages(CLI::App& app);

// The options of every command that imports: the settings folder and the
// occurrence multiplicities.
void AddSettingsOptions(CLI::App& app, std::string& settingsDir, std::string& occurrencesFile);

// Parses argv. Returns -1 when the import is to run, else the exit code
// (0 after --help or --version, 2 on bad usage, with the message printed).
int ParseZephmatOptions(int argc, char** argv, ZephmatOptions& options);
