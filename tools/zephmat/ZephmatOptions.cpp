// zephmat's command line, parsed with CLI11.
#include "ZephmatOptions.h"

#include <CLI/CLI.hpp>
#include <iostream>

#include "ZephmatCommands.h"

namespace {

// The options every command shares.
void AddImportOptions(CLI::App& app, ZephmatOptions& options) {
  app.add_option("--extract-dir", options.extractDir,
                 "extract image and shader files into DIR and keep them (sets QORTemp)")
      ->type_name("DIR");
  // Shared with other importing commands, so these two write to plain strings rather than to a
  // ZephmatOptions.
  AddSettingsOptions(app, options.settingsDir, options.occurrencesFile);
  app.add_flag("--trace", options.trace, "turn the QORRmaImport trace channel on (to standard error)");
  app.add_flag("--strict", options.strict, "exit with 3 when some element gave no material");
  app.add_flag("--no-work-ahead", options.noWorkAhead,
               "import on one thread: no worker threads read entries and decode images ahead (the results are "
               "the same either way)");
}

}  // namespace

CLI::Validator WholeNumberFrom(int low, int high) {
  // Built once and captured by value, since the validator outlives this call.
  const std::string range = std::to_string(low) + " to " + std::to_string(high);
  return CLI::Validator(
      [low, high, range](std::string& value) -> std::string {
        // Stays 0 when nothing could be read, which the test below takes as a refusal.
        size_t used = 0;
        long long number = 0;
        try {
          // Throws on text without a leading number, such as "" or "x", and on one too large for
          // long long. The wide type lets a number beyond int be compared with the bounds without
          // wrapping.
          number = std::stoll(value, &used);
        } catch (const std::exception&) {
          used = 0;
        }
        // With a range of 1 to 8, "12x" is refused because stoll stops after 2 of its 3
        // characters, and "9" because it is above high.
        if (used == 0 || used != value.size() || number < low || number > high)
          return "\"" + value + "\" is not a whole number from " + range;
        // To CLI11 an empty string means the value is accepted; other text is the error message.
        return {};
      },
      "NUMBER " + range);
}

void SetUsageMessages(CLI::App& app) {
  app.failure_message([](const CLI::App* command, const CLI::Error& error) {
    return "zephmat: " + std::string(error.what()) + "\nRun '" + command->get_name() +
           " --help' for more information.\n";
  });
}

void AddSettingsOptions(CLI::App& app, std::string& settingsDir, std::string& occurrencesFile) {
  app.add_option("--settings", settingsDir, "read settings repositories from DIR")->type_name("DIR");
  app.add_option("--occurrences", occurrencesFile, "occurrence multiplicities: lines of occurrence ids, a tab, a count")
      ->type_name("FILE");
}

int ParseZephmatOptions(int argc, char** argv, ZephmatOptions& options) {
  CLI::App app{"zephmat: imports the rendering materials of a Zeph archive and reports what they hold.\n"
               "Exit status: 0 the archive was read in full, 1 unusable input (a damaged entry, an output\n"
               "or extraction folder that cannot be written, the plug-in not found), 2 bad usage,\n"
               "3 with --strict when some element gave no material.",
               "zephmat"};
  app.set_version_flag("--version", std::string("zephmat ") + ZEPHMAT_VERSION);
  app.footer(
      std::string(ZephmatCommandsHelp()) + "\n\n" +
      "Environment: QORTemp (the extraction folder; a private one when unset), QOR_PLUGIN_PATH (folders\n"
      "searched for the plug-in first), QOR_SETTINGS_DIR (the settings folder), QOR_RESOURCE_DIR (the\n"
      "resource folder), QOR_SHADER_MODE (1: external shaders available), QOR_TRACE (trace channels),\n"
      "NO_COLOR (show prints no colour). The JSON report is described in docs/report.md.");
  // Not marked required, because with show the archive goes to the subcommand's own ARCHIVE and
  // CLI11 would still demand this one. The empty check after parsing covers a run without any.
  app.add_option("ARCHIVE", options.archive, "the Zeph archive (a zip file) to import");
  app.add_option("--json", options.jsonFile, "write the whole report as JSON to FILE ('-' for standard output)")
      ->type_name("FILE");
  AddImportOptions(app, options);

  CLI::App* show = app.add_subcommand("show", "show what every material holds, and why failing elements failed");
  show->add_option("ARCHIVE", options.archive, "the Zeph archive (a zip file) to import")->required();
  show->add_option("KEY", options.keys, "show only the materials of these cache keys (reference numbers)");
  // Bound to the same fields as the main command's options, so --strict has the same effect before
  // or after the word show.
  AddImportOptions(*show, options);
  // Setting it on the main command is enough, as errors are reported through app.exit below.
  SetUsageMessages(app);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // --help and --version also arrive here as exceptions. exit prints their text or the error and
    // returns 0 only for success; CLI11's other codes all become 2.
    const int code = app.exit(error);
    return code == 0 ? 0 : 2;
  }
  if (show->parsed()) options.command = "show";
  // An archive named "" is a usage fault, not a file that cannot be read.
  if (options.archive.empty()) {
    std::cerr << "zephmat: no archive given (an empty name names no file)\n"
              << "Run with --help for more information.\n";
    return 2;
  }
  // No exit status is negative, so the caller can tell "go on" from a finished run.
  return -1;
}
