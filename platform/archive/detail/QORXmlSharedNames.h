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
// it. The string lives as long as the process. Like every registry of the
// platform, the table is the main thread's and takes no lock.
const QORUnicodeString* Find(std::string_view text);

}  // namespace QORXmlSharedNames
