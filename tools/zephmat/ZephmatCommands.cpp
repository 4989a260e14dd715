// Command-line parsing of export, preview and batch, and their dispatch.
#include "ZephmatCommands.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <unordered_map>

#include "ZephmatBatch.h"
#include "ZephmatBatchJob.h"
#include "ZephmatDescriptionTrees.h"
#include "ZephmatDomainNames.h"
#include "ZephmatGltfExport.h"
#include "ZephmatLeftOut.h"
#include "ZephmatOptions.h"
#include "ZephmatOutputFolder.h"
#include "ZephmatPreview.h"
#include "ZephmatReport.h"
#include "ZephmatSceneSource.h"

namespace fs = std::filesystem;

namespace {

// The status that Parse gives for every failed parse. Export, Preview, Batch and Job all parse
// through it, so a bad command line ends with the same 2 whichever command was named.
constexpr int kExitUsage = 2;
constexpr int kMaxJobs = 4096;

// Parses one command's arguments into the variables its options are bound to. Returns -1 when the
// command may go on, and otherwise the exit status to end with: callers test for code >= 0,
// because 0 (after --help) ends the run as well.
int Parse(CLI::App& app, int argc, char** argv) {
  SetUsageMessages(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // CLI11 reports --help as a ParseError too, with code 0. exit() prints the help or the error
    // message and returns the library's own code, and any code but 0 becomes 2 below, so that the
    // library's numbers never reach the shell.
    const int code = app.exit(error);
    return code == 0 ? 0 : kExitUsage;
  }
  return -1;
}

// What export and preview take in common, kept in one place so that both accept the same import
// settings. CLI11 keeps references to the fields of options and fills them during the parse, so
// options must outlive app.
void AddImportOptions(CLI::App& app, ZephmatOptions& options) {
  app.add_option("ARCHIVE", options.archive, "the Zeph archive (a zip file) to import")->required();
  AddSettingsOptions(app, options.settingsDir, options.occurrencesFile);
  app.add_flag("--strict", options.strict, "exit with status 3 when some element gave no material");
}

// Only parses: the import has to run before there is a report to write, so -1 sends the caller on
// to it and WriteScene does the writing afterwards.
int Export(int argc, char** argv, ZephmatOptions& options) {
  CLI::App app{"zephmat export: writes every material of a Zeph archive as glTF 2.0, one sphere each",
               "zephmat export"};
  AddImportOptions(app, options);
  app.add_option("--gltf", options.gltfFile, "the glTF file to write: OUT.gltf (files beside it) or OUT.glb (one file)")
      ->type_name("OUT")
      ->required();
  app.footer("Exit status as for the import: 0, 1 when the archive was not read in full (what was read is\n"
             "still written), 2 bad usage, 3 with --strict when some element gave no material.\n"
             "Example: zephmat export build/default/examples/sample.zeph --gltf sample.glb\n"
             "The conversion is described in docs/gltf.md.");
  if (int code = Parse(app, argc, argv); code >= 0) return code;
  // Set only after a successful parse. CheckSceneOutput and WriteScene compare this text to choose
  // their path, so the spelling must match theirs.
  options.command = "export";
  return -1;
}

int Preview(int argc, char** argv, ZephmatOptions& options) {
  CLI::App app{"zephmat preview: writes a page that shows every material of a Zeph archive on a lit sphere",
               "zephmat preview"};
  AddImportOptions(app, options);
  app.add_option("--out", options.previewDir, "the folder to write index.html and its files into (made when missing)")
      ->type_name("DIR")
      ->required();
  app.footer("Exit status as for export.\n"
             "Example: zephmat preview build/default/examples/sample.zeph --out sample-preview\n"
             "then open sample-preview/index.html in a browser (no server needed).");
  if (int code = Parse(app, argc, argv); code >= 0) return code;
  options.command = "preview";
  return -1;
}

// Unlike Export and Preview, this runs its command to the end here: the options are its own, the
// caller's ZephmatOptions is not involved, and what RunBatch returns is handed back as the result.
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
  // The option is kept in a variable because --transfer names it below as the one it depends on.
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

// The four positionals are filled in the order they are added here, so this order is the command
// line's: ARCHIVE REPORT ROW LOG, as ZephmatCommandsHelp shows it. Moving one changes what a
// caller's arguments mean.
int Job(int argc, char** argv) {
  CLI::App app{"zephmat job: imports one archive of a batch (run by zephmat batch, on whichever machine takes it)",
               "zephmat job"};
  ZephmatBatchJobOptions options;
  app.add_option("ARCHIVE", options.archive, "the archive to import")->required();
  app.add_option("REPORT", options.report, "the JSON report to write")->required();
  app.add_option("ROW", options.row, "its summary row, written when the import has ended")->required();
  app.add_option("LOG", options.log, "the import's standard output and error")->required();
  app.add_flag("--no-work-ahead", options.noWorkAhead, "import on one thread, without worker threads reading ahead");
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

// Only export has something to check here; for other commands it returns true at once and leaves
// error alone.
bool CheckSceneOutput(const ZephmatOptions& options, std::string& error) {
  if (options.command != "export") return true;
  // The extension is the last one of the file name, compared in lower case: "a.b.GLB" gives ".glb"
  // and passes, while a file named just ".glb" has no extension for std::filesystem and is
  // refused.
  std::string extension = fs::path(options.gltfFile).extension().string();
  // tolower is undefined for negative values other than EOF, which a plain char may hold for bytes
  // from 0x80 on, hence the cast.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension != ".gltf" && extension != ".glb") {
    error = "the glTF file name must end in .gltf or .glb: " + options.gltfFile;
    return false;
  }
  ZephmatOutputFolder folder;
  // The folder object is dropped on return; only whether it opens matters. WriteScene opens it
  // again with the same arguments once the import has run.
  return folder.Open(fs::path(options.gltfFile).parent_path().string(), false, error);
}

// Builds the scene, joins the trees' threads, then reports. Whatever command is not "export" is
// written as a preview, so call it only after one of the two was parsed.
bool WriteScene(const ZephmatOptions& options, const ZephmatReport& report, ZephmatDescriptionTrees& trees,
                QORIZephImportManager& archive, std::string& error) {
  const std::unordered_map<std::string, std::string> names = DomainNames(archive);
  std::vector<std::string> written;
  bool done = false;
  if (options.command == "export") {
    const fs::path path(options.gltfFile);
    ZephmatOutputFolder folder;
    // The && keeps ExportScene from running when the folder did not open, so error still holds the
    // folder's message. On success written lists the side files first and the glTF file last.
    done = folder.Open(path.parent_path().string(), false, error) &&
           ExportScene(ZephmatReportSceneSource(report, names, &trees), folder, path.filename().string(), written,
                       error);
  } else {
    done = WritePreview(report, names, options.previewDir, error, &trees);
    if (done) written.push_back((fs::path(options.previewDir) / "index.html").string());
  }
  // The trees' threads are joined before anything that may keep the run
  // waiting (an output nobody reads), where a signal would end it with
  // threads that are done but not joined.
  trees.Join();
  // Tested only after the join, so a failed write leaves no thread running either.
  if (!done) return false;
  for (const auto& file : written) std::cout << "wrote " << file << "\n";
  // Flushed before PrintLeftOut writes to standard error, so that the "wrote" lines come first
  // when both streams go to the same place.
  std::cout.flush();
  PrintLeftOut(report, std::cerr);
  return true;
}

int RunZephmatCommand(int argc, char** argv, ZephmatOptions& options) {
  if (argc < 2) return -1;
  // The command's own parser sees "zephmat export ..." with the command
  // word taken out.
  std::vector<char*> rest = {argv[0]};
  // Starts at 2 to skip the command word: "zephmat export a.zeph --gltf a.glb" has argc 5 and
  // leaves four entries, the program name and the three arguments after "export".
  for (int i = 2; i < argc; ++i) rest.push_back(argv[i]);
  const int count = static_cast<int>(rest.size());
  // Only argv[1] is compared, exactly and with case: "Export", or a command word after an option,
  // is no command and falls through to the -1 at the end.
  if (std::strcmp(argv[1], "export") == 0) return Export(count, rest.data(), options);
  if (std::strcmp(argv[1], "preview") == 0) return Preview(count, rest.data(), options);
  if (std::strcmp(argv[1], "batch") == 0) return Batch(count, rest.data());
  if (std::strcmp(argv[1], "job") == 0) return Job(count, rest.data());
  return -1;
}
