// Command-line parsing of export, preview and batch, and their dispatch.
#include "ZephmatCommands.h"

#include <CLI/CLI.hpp>
#include <cstring>
#include <iostream>

#include "ZephmatArchiveReport.h"
#include "ZephmatBatch.h"
#include "ZephmatBatchJob.h"
#include "ZephmatGltfExport.h"
#include "ZephmatLeftOut.h"
#include "ZephmatOptions.h"
#include "ZephmatPreview.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kMaxJobs = 4096;

int Parse(CLI::App& app, int argc, char** argv) {
  SetUsageMessages(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error);
    return code == 0 ? 0 : kExitUsage;
  }
  return -1;
}

void AddImportOptions(CLI::App& app, ZephmatImportOptions& options, bool& strict) {
  app.add_option("ARCHIVE", options.archive, "the Zeph archive (a zip file) to import")->required();
  AddSettingsOptions(app, options.settingsDir, options.occurrencesFile);
  app.add_flag("--strict", strict, "exit with status 3 when some element gave no material");
}

// What was written, then what did not reach it, and the exit code of the
// import's rules.
int Finish(const nlohmann::json& report, const std::vector<std::string>& written, bool strict) {
  for (const auto& file : written) std::cout << "wrote " << file << "\n";
  std::cout.flush();
  PrintLeftOut(report, std::cerr);
  return LeftOutExitCode(report, strict, std::cerr);
}

int Fail(const std::string& message) {
  std::cerr << "zephmat: " << message << "\n";
  return kExitFailure;
}

// Parses the command line and imports the archive that it names into
// report: -1 when the command goes on, else the exit code.
int ParseAndImport(CLI::App& app, int argc, char** argv, const ZephmatImportOptions& options,
                   ZephmatArchiveReport& report) {
  if (int code = Parse(app, argc, argv); code >= 0) return code;
  std::string error;
  if (int code = report.Run(options, error); code != 0) return error.empty() ? code : Fail(error);
  return -1;
}

int Export(int argc, char** argv) {
  CLI::App app{"zephmat export: writes every material of a Zeph archive as glTF 2.0, one sphere each",
               "zephmat export"};
  ZephmatImportOptions options;
  std::string out;
  bool strict = false;
  AddImportOptions(app, options, strict);
  app.add_option("--gltf", out, "the glTF file to write: OUT.gltf (files beside it) or OUT.glb (one file)")
      ->type_name("OUT")
      ->required();
  app.footer("Example: zephmat export build/default/examples/sample.zeph --gltf sample.glb\n"
             "The conversion is described in docs/gltf.md.");
  ZephmatArchiveReport report;
  if (int code = ParseAndImport(app, argc, argv, options, report); code >= 0) return code;
  std::string error;
  std::vector<std::string> written;
  if (!ExportGltf(report.Json(), out, written, error)) return Fail(error);
  return Finish(report.Json(), written, strict);
}

int Preview(int argc, char** argv) {
  CLI::App app{"zephmat preview: writes a page that shows every material of a Zeph archive on a lit sphere",
               "zephmat preview"};
  ZephmatImportOptions options;
  std::string out;
  bool strict = false;
  AddImportOptions(app, options, strict);
  app.add_option("--out", out, "the folder to write index.html and its files into (made when missing)")
      ->type_name("DIR")
      ->required();
  app.footer("Example: zephmat preview build/default/examples/sample.zeph --out sample-preview\n"
             "then open sample-preview/index.html in a browser (no server needed).");
  ZephmatArchiveReport report;
  if (int code = ParseAndImport(app, argc, argv, options, report); code >= 0) return code;
  std::string error;
  if (!WritePreview(report.Json(), out, error)) return Fail(error);
  return Finish(report.Json(), {out + "/index.html"}, strict);
}

int Batch(int argc, char** argv) {
  CLI::App app{"zephmat batch: imports many archives, one zephmat job each, through GNU parallel",
               "zephmat batch"};
  ZephmatBatchOptions options;
  app.add_option("LIST|DIR", options.input,
                 "a file listing archives (one path a line) or a folder whose *.zeph and *.zip files are imported")
      ->required();
  app.add_option("--out", options.out, "the folder for the reports, plan, job log and summary (made when missing)")
      ->type_name("DIR")
      ->required();
  app.add_option("--jobs", options.jobs, "archives imported at once on each machine (default: one per core)")
      ->type_name("N")
      ->check(WholeNumberFrom(1, kMaxJobs));
  app.add_flag("--resume", options.resume,
               "carry on in DIR: archives done and unchanged since are kept, new and changed ones run");
  CLI::Option* logins = app.add_option("--sshloginfile", options.sshLoginFile,
                                       "run on the machines that FILE lists (GNU parallel's --sshloginfile; \":\" is "
                                       "this machine)")
                            ->type_name("FILE");
  app.add_flag("--transfer", options.transfer,
               "send each archive to the machine that imports it and bring its results back, for machines that "
               "share no file system with this one (needs rsync there)")
      ->needs(logins);
  app.add_flag("--no-bar", options.noBar, "leave out the progress bar (shown only on a terminal anyway)");
  app.footer("Writes DIR/summary.jsonl (one line per archive), DIR/plan.jsonl, DIR/joblog.tsv, DIR/reports/N.json,\n"
             "DIR/rows/, DIR/logs/. SIGINT or SIGTERM: no new archive starts, the running ones finish, the summary\n"
             "is written; --resume carries on. Archive names are handed to GNU parallel as data, never as its\n"
             "replacement strings; a name that is not UTF-8 or holds a line feed fails alone.\n"
             "Exit status: 0 every archive imported, 1 one failed or did not run, 2 bad usage, 130 / 143\n"
             "interrupted by SIGINT / SIGTERM.\n"
             "Example: zephmat batch build/default/examples --out batch-out --jobs 4\n"
             "Described in docs/batch.md.");
  if (int code = Parse(app, argc, argv); code >= 0) return code;
  return RunBatch(options);
}

int Job(int argc, char** argv) {
  CLI::App app{"zephmat job: imports one archive of a batch (run by zephmat batch, on whichever machine takes it)",
               "zephmat job"};
  ZephmatBatchJobOptions options;
  app.add_option("ARCHIVE", options.archive, "the archive to import")->required();
  app.add_option("REPORT", options.report, "the JSON report to write")->required();
  app.add_option("ROW", options.row, "its summary row, written when the import has ended")->required();
  app.add_option("LOG", options.log, "the import's standard output and error")->required();
  app.footer("Exit status: the import's (128 + the signal that ended it), 1 when it could not be run.");
  if (int code = Parse(app, argc, argv); code >= 0) return code;
  return RunBatchJob(options);
}

}  // namespace

const char* ZephmatCommandsHelp() {
  return "Commands (each has its own --help):\n"
         "  zephmat export ARCHIVE --gltf OUT.gltf|OUT.glb   every material as glTF 2.0, one sphere each\n"
         "  zephmat preview ARCHIVE --out DIR                DIR/index.html shows the materials in a browser\n"
         "  zephmat batch LIST|DIR --out DIR [--jobs N]      many archives through GNU parallel, with a summary\n"
         "  zephmat job ARCHIVE REPORT ROW LOG              one archive of a batch (zephmat batch runs it)";
}

int RunZephmatCommand(int argc, char** argv) {
  if (argc < 2) return -1;
  // The command's own parser sees "zephmat export ..." with the command
  // word taken out.
  auto run = [&](int (*command)(int, char**)) {
    std::vector<char*> rest = {argv[0]};
    for (int i = 2; i < argc; ++i) rest.push_back(argv[i]);
    return command(static_cast<int>(rest.size()), rest.data());
  };
  if (std::strcmp(argv[1], "export") == 0) return run(Export);
  if (std::strcmp(argv[1], "preview") == 0) return run(Preview);
  if (std::strcmp(argv[1], "batch") == 0) return run(Batch);
  if (std::strcmp(argv[1], "job") == 0) return run(Job);
  return -1;
}
