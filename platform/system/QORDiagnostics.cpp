// The process-wide collection of diagnostics.
#include "QORDiagnostics.h"

#include <cstring>

std::atomic<bool> QORDiagnostics::_enabled{false};

namespace {

// Main thread only, like the rest of the platform: nothing is locked.
std::vector<QORDiagnostic>& Collected() {
  static std::vector<QORDiagnostic> collected;
  return collected;
}

}  // namespace

const std::string& QORDiagnostic::Detail(const std::string& name) const {
  static const std::string none;
  for (const auto& [key, value] : details)
    if (key == name) return value;
  return none;
}

void QORDiagnostics::SetEnabled(bool enabled) {
  _enabled = enabled;
  if (!enabled) Collected().clear();
}

void QORDiagnostics::Report(QORDiagnostic diagnostic) {
  if (!IsEnabled()) return;
  // A diagnostic that cannot be stored is lost; the failure it tells of
  // still gives its result code.
  try {
    Collected().push_back(std::move(diagnostic));
  } catch (...) {
  }
}

std::vector<QORDiagnostic> QORDiagnostics::Take() {
  std::vector<QORDiagnostic> taken;
  taken.swap(Collected());
  return taken;
}

size_t QORDiagnostics::Count() {
  return Collected().size();
}

QORDiagnostic QORDiagnosticError(std::string rule, std::string message, std::string subject, std::string cause) {
  return {QORDiagnostic::Error, std::move(rule), std::move(message), std::move(subject), std::move(cause), {}};
}

QORDiagnostic QORDiagnosticNote(std::string rule, std::string message, std::string subject, std::string cause) {
  return {QORDiagnostic::Note, std::move(rule), std::move(message), std::move(subject), std::move(cause), {}};
}

std::string QORErrnoText(int error) {
  char buffer[256];
  // The GNU strerror_r returns the text, which may or may not be buffer.
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return text ? text : "error " + std::to_string(error);
}
