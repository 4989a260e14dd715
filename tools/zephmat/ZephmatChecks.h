// Checks zephmat makes before an import starts, so that a run that cannot
// deliver fails at once and says why, and warnings about settings the
// library would silently go without.
#pragma once

#include <string>
#include <vector>

// A file the host is to write: its folder must exist and be writable, and
// the file, when it exists, must be a writable regular file. false with
// error set ("cannot write F: reason").
bool CheckOutputFile(const std::string& path, std::string& error);

// The archive must name an existing regular file. false with error set.
bool CheckArchivePath(const std::string& path, std::string& error);

// A folder that extracted files go into: made when missing, then it must be
// a folder the host can write. false with error set; what names the folder
// ("--extract-dir", "QORTemp") starts the message.
bool CheckExtractionFolder(const std::string& what, const std::string& path, bool create, std::string& error);

// Warnings about the platform's budget variables (QOR_..._BUDGET_MB) whose
// value is not a whole number of MiB: the platform goes on with the
// default budget, and whoever set the value meant something else.
std::vector<std::string> CheckBudgets();
