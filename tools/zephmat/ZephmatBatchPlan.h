// The plan of a batch: which archives it imports, each under a job number
// that is its own for as long as the archive stays unchanged, so that a
// report, a log and a summary row always belong to one archive.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// One archive as the listing found it.
struct ZephmatBatchArchive {
  std::string path;  // absolute, as the file system gives it (any bytes)
  // Why it cannot be handed to a job ("" when it can): a name that is not
  // UTF-8, or one that holds a line feed.
  std::string unfit;
  long long size = -1;    // -1: not found
  long long mtimeNs = 0;  // modification time, nanoseconds since the epoch
  int id = 0;             // the job number; 0 for an unfit name
  bool done = false;      // a result of this very archive is kept from an earlier run
};

// The archives of a list file (one path a line, relative ones taken from
// the list's folder) or the *.zeph and *.zip files of a folder, in name
// order; false with error when the input cannot be read.
bool ListBatchArchives(const std::string& input, std::vector<ZephmatBatchArchive>& archives, std::string& error);

// The name as UTF-8 text: a name that is UTF-8 as it is, otherwise each
// byte that is not part of a UTF-8 sequence written as \xHH.
std::string EscapedBatchName(const std::string& path);
bool IsUtf8(const std::string& text);

// OUT/plan.jsonl: the input, then one line per archive that a job imports
// (job number, path, size, modification time).
struct ZephmatBatchPlan {
  std::string input;
  std::vector<ZephmatBatchArchive> archives;
  int lastId = 0;  // the highest job number ever given in OUT
};

// Reads the plan; false with error when it is missing or cannot be
// understood line by line.
bool ReadBatchPlan(const std::filesystem::path& file, ZephmatBatchPlan& plan, std::string& error);
bool WriteBatchPlan(const std::filesystem::path& file, const ZephmatBatchPlan& plan, std::string& error);

// Gives every fit archive its job number: the earlier plan's number when
// the same path has the same size and modification time there (the archive
// is unchanged), a new one otherwise. An unchanged archive whose result is
// kept (isDone) is marked done.
void MatchBatchPlan(const ZephmatBatchPlan& earlier, std::vector<ZephmatBatchArchive>& archives, int& lastId,
                    const std::function<bool(int)>& isDone);
