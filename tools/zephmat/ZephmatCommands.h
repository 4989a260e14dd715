// zephmat's commands besides the import report: export, preview and batch.
#pragma once

// When argv[1] names a command, runs it and returns its exit code;
// otherwise returns -1 and the import report runs as before.
int RunZephmatCommand(int argc, char** argv);

// The lines that --help shows about the commands.
const char* ZephmatCommandsHelp();
