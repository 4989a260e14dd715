// What the batch tests read back from a batch's folder, and a batch run in
// the background to be interrupted.
#pragma once

#include <sys/types.h>

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace qortest {

// OUT/summary.jsonl, a JSON value a line.
std::vector<nlohmann::json> BatchSummary(const std::string& out);

// How many times OUT/joblog.tsv shows each job number (the number in the
// job's rows/N.json) run to its end, whichever run it came from; a job cut
// off by a signal does not count.
std::map<int, int> BatchJobsRun(const std::string& out);

// The "archive" member of a report, "" when there is no such report.
std::string ReportArchive(const std::string& report);

// zephmat batch started with the arguments, its standard output into
// outputFile, in a process group of its own when ownGroup is set (as a
// shell starts a job); the caller waits for it.
pid_t StartZephmat(const std::vector<std::string>& arguments, const std::string& outputFile, bool ownGroup = false);
// Waits for the process; its exit code, or 128 + the signal that ended it.
int WaitFor(pid_t pid);

// The first child of the process (GNU parallel under zephmat batch), 0
// when it has none.
pid_t FirstChild(pid_t pid);
// Whether the process is still there (a zombie counts as gone).
bool Running(pid_t pid);

}  // namespace qortest
