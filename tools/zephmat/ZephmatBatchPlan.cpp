// The archives of a batch and its plan file.
#include "ZephmatBatchPlan.h"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Turns a folder or a list file into archive records, and keeps each archive's job number steady
// from run to run through a plan file of one JSON object per line. Listing marks names that cannot
// be passed on as unfit but keeps them, with number 0, so they still reach the summary. Matching
// then compares the fresh records with the earlier plan by path, size and modification time, and
// hands out new numbers for the rest. Listing has to come before matching, and matching before
// writing, because the writer leaves out records numbered 0.
bool IsArchiveName(const fs::path& path) {
  std::string extension = path.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".zeph" || extension == ".zip";
}

// The length of the UTF-8 sequence at text[at], 0 when none starts there
// (overlong forms, surrogates and values past U+10FFFF are not UTF-8).
size_t Utf8Length(const std::string& text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(at);
  if (first < 0x80) return 1;
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    if (first == 0xE0) low = 0xA0;
    // ED A0 would begin U+D800, the first surrogate, so the second byte stops at 9F.
    if (first == 0xED) high = 0x9F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    if (first == 0xF0) low = 0x90;
    // F4 90 would begin U+110000, one past the last code point.
    if (first == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused here, before the bytes after the first
  // are read.
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}

// When stat fails, the record keeps size -1 and time 0. A missing archive is thus still listed,
// and matches an earlier plan entry that was missing too.
void Stat(ZephmatBatchArchive& archive) {
  struct stat info {};
  if (stat(archive.path.c_str(), &info) != 0) return;
  archive.size = static_cast<long long>(info.st_size);
  // Seconds and nanoseconds are joined in one number: 2 s and 5 ns give 2000000005.
  archive.mtimeNs = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
}

void Add(const std::string& path, std::vector<ZephmatBatchArchive>& archives) {
  ZephmatBatchArchive archive;
  archive.path = path;
  if (!IsUtf8(path))
    archive.unfit = "the name is not UTF-8, which the summary and GNU parallel's job log cannot carry";
  else if (path.find('\n') != std::string::npos)
    archive.unfit = "the name holds a line feed, which GNU parallel cannot carry";
  Stat(archive);
  archives.push_back(std::move(archive));
}

}  // namespace

bool IsUtf8(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    const size_t length = Utf8Length(text, at);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

// A bad byte is escaped alone and scanning resumes at the next one, so a lone E9 becomes the four
// characters \xE9. A backslash already in the name is not doubled, so the text alone does not tell
// whether anything was escaped; compare it with the path for that.
std::string EscapedBatchName(const std::string& path) {
  static const char digits[] = "0123456789ABCDEF";
  std::string escaped;
  for (size_t at = 0; at < path.size();) {
    const size_t length = Utf8Length(path, at);
    if (length == 0) {
      const auto byte = static_cast<unsigned char>(path[at]);
      escaped += "\\x";
      escaped += digits[byte >> 4];
      escaped += digits[byte & 15];
      ++at;
    } else {
      escaped.append(path, at, length);
      at += length;
    }
  }
  return escaped;
}

bool ListBatchArchives(const std::string& input, std::vector<ZephmatBatchArchive>& archives, std::string& error) {
  std::error_code ec;
  if (fs::is_directory(input, ec)) {
    std::vector<std::string> paths;
    for (const auto& entry : fs::directory_iterator(input, ec))
      if (entry.is_regular_file(ec) && IsArchiveName(entry.path())) paths.push_back(fs::absolute(entry.path()).string());
    if (ec) {
      error = "cannot list " + EscapedBatchName(input) + ": " + ec.message();
      return false;
    }
    // A directory is iterated in no specified order; sorting gives the same listing, and so the
    // same order of new job numbers, each time.
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) Add(path, archives);
    return true;
  }
  std::ifstream in;
  if (fs::is_regular_file(input, ec)) in.open(input);
  if (!in.is_open()) {
    error = "cannot read the archive list " + EscapedBatchName(input);
    return false;
  }
  // Relative names are taken from the list's folder, so a list works from
  // anywhere (and on other machines that share the files).
  const fs::path base = fs::absolute(fs::path(input)).parent_path();
  std::string line;
  while (std::getline(in, line)) {
    // Lists with CR LF line ends work too; without this the CR would become part of the name.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A file whose name starts with # can still be listed as ./#name, which the normalising below
    // turns back into the plain name.
    if (line.empty() || line[0] == '#') continue;
    const fs::path path(line);
    // Plan entries are matched by comparing path text, so ./a.zeph and a.zeph must come out as the
    // same string.
    Add((path.is_absolute() ? path : base / path).lexically_normal().string(), archives);
  }
  return true;
}

// Appends to plan.archives, so pass an empty plan. When it returns false, the plan may already
// hold the lines read before the bad one.
bool ReadBatchPlan(const fs::path& file, ZephmatBatchPlan& plan, std::string& error) {
  std::ifstream in(file);
  if (!in.is_open()) {
    error = "cannot read " + file.string();
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // With exceptions off, text that does not parse gives a discarded value, which is no object; a
    // blank line is therefore refused as well.
    const json item = json::parse(line, nullptr, false);
    const auto unreadable = [&] {
      error = file.string() + ":" + std::to_string(number) + ": not a line of a batch plan";
      return false;
    };
    if (!item.is_object()) return unreadable();
    // The first line must be the header, because its last_id is the upper bound for the ids
    // checked below.
    if (number == 1) {
      if (!item.contains("input") || !item["input"].is_string() || !item.contains("last_id") ||
          !item["last_id"].is_number_integer())
        return unreadable();
      plan.input = item["input"].get<std::string>();
      plan.lastId = item["last_id"].get<int>();
      continue;
    }
    ZephmatBatchArchive archive;
    if (!item.contains("id") || !item["id"].is_number_integer() || !item.contains("path") ||
        !item["path"].is_string() || !item.contains("size") || !item["size"].is_number_integer() ||
        !item.contains("mtime_ns") || !item["mtime_ns"].is_number_integer())
      return unreadable();
    archive.id = item["id"].get<int>();
    archive.path = item["path"].get<std::string>();
    archive.size = item["size"].get<long long>();
    archive.mtimeNs = item["mtime_ns"].get<long long>();
    if (archive.id <= 0 || archive.id > plan.lastId) return unreadable();
    plan.archives.push_back(std::move(archive));
  }
  if (number == 0) {
    error = file.string() + " is empty";
    return false;
  }
  return true;
}

bool WriteBatchPlan(const fs::path& file, const ZephmatBatchPlan& plan, std::string& error) {
  // Written beside and renamed over, so that a run killed while writing
  // leaves the earlier plan whole.
  const fs::path written = file.string() + ".new";
  {
    std::ofstream out(written, std::ios::trunc);
    // The JSON dump throws on text that is not UTF-8, hence the escaped input. Archive paths go
    // out raw, which works because names that are not UTF-8 have id 0 and are skipped.
    out << json{{"input", EscapedBatchName(plan.input)}, {"last_id", plan.lastId}}.dump() << "\n";
    for (const ZephmatBatchArchive& archive : plan.archives) {
      if (archive.id == 0) continue;
      out << json{{"id", archive.id}, {"path", archive.path}, {"size", archive.size}, {"mtime_ns", archive.mtimeNs}}
                 .dump()
          << "\n";
    }
    // Closed before the test, since buffered data may fail to reach the disk only at this point.
    out.close();
    if (!out) {
      error = "cannot write " + written.string();
      return false;
    }
  }
  std::error_code ec;
  fs::rename(written, file, ec);
  if (ec) {
    error = "cannot write " + file.string() + ": " + ec.message();
    return false;
  }
  return true;
}

// New numbers count up from lastId, so it must come in no lower than any number already used. With
// lastId 7, an unchanged archive keeps its 3 and a changed one gets 8.
void MatchBatchPlan(const ZephmatBatchPlan& earlier, std::vector<ZephmatBatchArchive>& archives, int& lastId,
                    const std::function<bool(int)>& isDone) {
  // A path may be listed twice: each listing takes the first earlier entry
  // of that path not taken yet.
  std::vector<bool> taken(earlier.archives.size(), false);
  for (ZephmatBatchArchive& archive : archives) {
    if (!archive.unfit.empty()) continue;
    for (size_t i = 0; i < earlier.archives.size() && archive.id == 0; ++i) {
      const ZephmatBatchArchive& before = earlier.archives[i];
      if (taken[i] || before.path != archive.path || before.size != archive.size || before.mtimeNs != archive.mtimeNs)
        continue;
      // Without this mark, two listings of one path would both get the same number and share one
      // report, log and row.
      taken[i] = true;
      archive.id = before.id;
      archive.done = isDone(before.id);
    }
    if (archive.id == 0) archive.id = ++lastId;
  }
}
