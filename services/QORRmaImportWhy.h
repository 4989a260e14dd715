// How the import services tell the platform's diagnostics why a material
// could not be made. The message is composed only while a host collects
// diagnostics; otherwise a failure point costs one flag test.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "QORDiagnostics.h"
#include "QORUnicodeString.h"

namespace QORRmaWhy {

// make() returns the message (a std::string).
template <class Make>
void Error(const char* rule, Make&& make) {
  if (QORDiagnostics::IsEnabled()) QORDiagnostics::Report(QORDiagnosticError(rule, make()));
}

template <class Make>
void Note(const char* rule, Make&& make) {
  if (QORDiagnostics::IsEnabled()) QORDiagnostics::Report(QORDiagnosticNote(rule, make()));
}

// The names whose flag is set, in the order given and joined by ", ": what
// a message says is missing.
inline std::string Listed(std::initializer_list<std::pair<bool, const char*>> names) {
  std::string text;
  for (const auto& [listed, name] : names) {
    if (!listed) continue;
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

// Text in single quotes, for names and ids inside a message.
inline std::string Quote(const QORUnicodeString& text) { return "'" + text.ToUTF8() + "'"; }
inline std::string Quote(const std::string& text) { return "'" + text + "'"; }

}  // namespace QORRmaWhy
