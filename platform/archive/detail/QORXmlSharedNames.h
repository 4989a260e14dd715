// Tag and attribute names held once for the whole process, so that the many
// small documents of an archive, which repeat the same few names, neither
// make nor keep a copy of each.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "QORUnicodeString.h"

namespace QORXmlSharedNames {

// Names by their text, looked up by a view of it without making a string.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>()(text); }
};
using NameTable = std::unordered_map<std::string, std::unique_ptr<QORUnicodeString>, TextHash, std::equal_to<>>;

// The table takes names up to these bounds and no more, so that what it
// keeps stays small whatever archives the process reads; beyond them a
// document holds its own names.
constexpr size_t kMaxNames = 1024;
constexpr size_t kMaxNameBytes = 64;

// The process's one string for the name spelt by text (pugixml's UTF-8 as
// it comes, checked as any string), or null when the table has no room for
// it. The string lives as long as the process. Safe on any thread: the
// work ahead's workers parse entries too, so the table is filled in the
// order the parses of all threads come to new names, and which names it
// ends up holding may differ from run to run. No result shows it: a name
// the table lacks is held by its document with the same text, and
// attribute look-ups compare the text when the pointers differ.
const QORUnicodeString* Find(std::string_view text);

}  // namespace QORXmlSharedNames
