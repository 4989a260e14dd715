#include "ZephmatOptions.h"

#include <CLI/CLI.hpp>

int ParseZephmatOptions(int argc, char** argv, ZephmatOptions& options) {
  CLI::App app{"zephmat: imports the rendering materials of a Zeph archive and reports what they hold", "zephmat"};
  app.set_version_flag("--version", std::string("zephmat ") + ZEPHMAT_VERSION);
  app.add_option("ARCHIVE", options.archive, "the Zeph archive (a zip file) to import")->required();
  app.add_option("--json", options.jsonFile, "write the whole report as JSON to FILE ('-' for standard output)")
      ->type_name("FILE");
  app.add_option("--extract-dir", options.extractDir,
                 "extract image and shader files into DIR and keep them (sets QORTemp)")
      ->type_name("DIR");
  app.add_option("--settings", options.settingsDir, "read settings repositories from DIR")->type_name("DIR");
  app.add_option("--occurrences", options.occurrencesFile,
                 "occurrence multiplicities: lines of occurrence ids, a tab, a count")
      ->type_name("FILE");
  app.add_flag("--trace", options.trace, "turn the QORRmaImport trace channel on (to standard error)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error);
    return code == 0 ? 0 : 2;
  }
  return -1;
}
