// The one trimming rule of the platform's text readers (settings files,
// QOR_TRACE) and of hosts that check the same texts.
#pragma once

#include <string>
#include <string_view>

// The blanks trimmed: space, tab, line feed, carriage return, vertical tab
// and form feed (the C locale's white space).
inline constexpr std::string_view kQORBlanks = " \t\n\r\v\f";

// text without its leading and trailing blanks.
inline std::string QORTrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(kQORBlanks);
  if (first == std::string_view::npos) return std::string();
  const size_t last = text.find_last_not_of(kQORBlanks);
  return std::string(text.substr(first, last - first + 1));
}
