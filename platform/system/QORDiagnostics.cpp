// The process-wide collection of diagnostics.
#include "QORDiagnostics.h"

#include <cstring>
#include <iterator>

// Keeps two process-wide lists, one for errors and notes and one for warnings; Report fills them
// while the flag is set, and the Take functions hand them over. A caller marks Count(), runs an
// operation and passes the mark to TakeSince to get only what that operation added. Warnings stay
// out of the count, so they never shift a mark.
std::atomic<bool> QORDiagnostics::_enabled{false};

namespace {

// Main thread only, like the rest of the platform: nothing is locked.
std::vector<QORDiagnostic>& Collected() {
  static std::vector<QORDiagnostic> collected;
  return collected;
}

std::vector<QORDiagnostic>& Warnings() {
  static std::vector<QORDiagnostic> warnings;
  return warnings;
}

// Compares rule and message only, so a repeat with another subject or cause still counts as known.
// Once TakeWarnings has emptied the list, the same warning can be stored again.
bool AlreadyWarned(const QORDiagnostic& warning) {
  for (const QORDiagnostic& known : Warnings())
    if (known.rule == warning.rule && known.message == warning.message) return true;
  return false;
}

}  // namespace

const std::string& QORDiagnostic::Detail(const std::string& name) const {
  // Static because the result is a reference that must outlive the call.
  static const std::string none;
  for (const auto& [key, value] : details)
    if (key == name) return value;
  return none;
}

void QORDiagnostics::SetEnabled(bool enabled) {
  _enabled = enabled;
  if (enabled) return;
  Collected().clear();
  Warnings().clear();
}

void QORDiagnostics::Report(QORDiagnostic diagnostic) {
  if (!IsEnabled()) return;
  // A diagnostic that cannot be stored is lost; the failure it tells of
  // still gives its result code.
  try {
    if (diagnostic.severity != QORDiagnostic::Warning)
      Collected().push_back(std::move(diagnostic));
    else if (!AlreadyWarned(diagnostic))
      Warnings().push_back(std::move(diagnostic));
  } catch (...) {
  }
}

std::vector<QORDiagnostic> QORDiagnostics::Take() {
  std::vector<QORDiagnostic> taken;
  // The swap empties the collection without copying, and it makes earlier Count() marks stale:
  // with a mark of 3 and only 2 reasons reported since, TakeSince(3) returns nothing.
  taken.swap(Collected());
  return taken;
}

size_t QORDiagnostics::Count() {
  return Collected().size();
}

std::vector<QORDiagnostic> QORDiagnostics::TakeSince(size_t count) {
  std::vector<QORDiagnostic>& collected = Collected();
  std::vector<QORDiagnostic> taken;
  if (count >= collected.size()) return taken;
  // With 5 collected and a count of 3, the items at 3 and 4 are moved out and the first three
  // stay.
  const auto first = collected.begin() + static_cast<std::ptrdiff_t>(count);
  taken.assign(std::make_move_iterator(first), std::make_move_iterator(collected.end()));
  // Moving leaves the emptied elements in place, so they still have to be erased.
  collected.erase(first, collected.end());
  return taken;
}

std::vector<QORDiagnostic> QORDiagnostics::TakeWarnings() {
  std::vector<QORDiagnostic> taken;
  taken.swap(Warnings());
  return taken;
}

QORDiagnostic QORDiagnosticError(std::string rule, std::string message, std::string subject, std::string cause) {
  return {QORDiagnostic::Error, std::move(rule), std::move(message), std::move(subject), std::move(cause), {}};
}

QORDiagnostic QORDiagnosticNote(std::string rule, std::string message, std::string subject, std::string cause) {
  return {QORDiagnostic::Note, std::move(rule), std::move(message), std::move(subject), std::move(cause), {}};
}

QORDiagnostic QORDiagnosticWarning(std::string rule, std::string message, std::string subject, std::string cause) {
  return {QORDiagnostic::Warning, std::move(rule), std::move(message), std::move(subject), std::move(cause), {}};
}

std::string QORErrnoText(int error) {
  char buffer[256];
  // The GNU strerror_r returns the text, which may or may not be buffer.
  const char* text = strerror_r(error, buffer, sizeof buffer);
  // The text may lie in the local buffer, so it is copied into the returned string.
  return text ? text : "error " + std::to_string(error);
}
