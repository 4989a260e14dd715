// The one reading of a budget given in whole MiB (the platform's
// QOR_..._BUDGET_MB variables), for the platform and for hosts that check
// the same texts.
#pragma once

#include <string_view>

#include "QORTrimBlanks.h"

enum class QORMiBText {
  Unset,       // null, empty or blanks only: the default applies, nothing to say
  Number,      // a whole number of MiB
  NotANumber,  // anything else: the default applies, and a host may say so
};

// text read as a whole number of MiB: the blanks around it are trimmed and
// what is left must be decimal digits alone, so that a sign, a fraction or
// a word never reads as some other budget. A count too large for unsigned
// long long reads as the largest. mib is set only for a number.
inline QORMiBText QORReadMiB(const char* text, unsigned long long& mib) {
  if (!text) return QORMiBText::Unset;
  std::string_view digits(text);
  const size_t first = digits.find_first_not_of(kQORBlanks);
  if (first == std::string_view::npos) return QORMiBText::Unset;
  digits = digits.substr(first, digits.find_last_not_of(kQORBlanks) - first + 1);
  unsigned long long value = 0;
  constexpr unsigned long long kLargest = ~0ULL;
  for (const char c : digits) {
    if (c < '0' || c > '9') return QORMiBText::NotANumber;
    const unsigned digit = static_cast<unsigned>(c - '0');
    value = value > (kLargest - digit) / 10 ? kLargest : value * 10 + digit;
  }
  mib = value;
  return QORMiBText::Number;
}
