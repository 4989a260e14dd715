// Diagnostics: why an operation failed, told by the place that failed, for
// a host that wants to show it to a person. Separate from the trace
// channels, off by default, and then costing one flag test per failure
// point: no text is composed unless a host listens.
#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include "QORPlatformExport.h"

// One reason. rule is a short stable code a program can match on
// ("no-material-reference", QORDiagnosticRules.h); message is one sentence
// for a person, naming the element, entry, id or file concerned; cause,
// when known, is the underlying error as its own library words it
// (libzip's, libpng's, the system's errno text).
//
// An error tells why something that was needed failed, a note what an
// operation did otherwise than asked. A warning tells of the configuration
// rather than of the operation at hand: a settings file or value, or a
// resource, that cannot be used, and what was done instead. Warnings are
// collected apart from the others and each only once, however many
// operations meet the same one.
struct QOR_PLATFORM_API QORDiagnostic {
  enum Severity { Error, Note, Warning };
  Severity severity = Error;
  std::string rule;
  std::string message;
  std::string subject;  // the entry, id or file concerned; may be empty
  std::string cause;
  // Further named values for programs (for example a dropped connection's
  // "reference_ids" and "occurrence_ids").
  std::vector<std::pair<std::string, std::string>> details;

  // The named detail, or empty.
  const std::string& Detail(const std::string& name) const;
};

class QOR_PLATFORM_API QORDiagnostics {
public:
  // Whether a host collects diagnostics. Failure points test this first.
  static bool IsEnabled() { return _enabled.load(std::memory_order_relaxed); }
  // Starts or stops collecting; stopping drops what was collected.
  static void SetEnabled(bool enabled);

  // Records a reason (ignored while disabled).
  static void Report(QORDiagnostic diagnostic);
  // Records a reason made only when collecting: make() returns a
  // QORDiagnostic and runs only while enabled.
  template <class Make>
  static void Report(Make&& make) {
    if (IsEnabled()) Report(QORDiagnostic(make()));
  }

  // Everything but the warnings collected since the last Take, in the
  // order reported; the collection is empty afterwards.
  static std::vector<QORDiagnostic> Take();
  // How many (warnings aside) are collected now.
  static size_t Count();
  // Those collected after the first count (warnings aside), taken out: a
  // caller that turns a failure it was told of into a reason of its own
  // takes what the failure reported since it marked Count().
  static std::vector<QORDiagnostic> TakeSince(size_t count);
  // The warnings collected since the last TakeWarnings, in the order first
  // reported, each once.
  static std::vector<QORDiagnostic> TakeWarnings();

private:
  // Atomic only so that the failure points of the work-ahead worker
  // (QORWorkAhead.h) may test it; collecting stays the main thread's.
  static std::atomic<bool> _enabled;
};

// Shorthands for the failure points.
QOR_PLATFORM_API QORDiagnostic QORDiagnosticError(std::string rule, std::string message, std::string subject = {},
                                                  std::string cause = {});
QOR_PLATFORM_API QORDiagnostic QORDiagnosticNote(std::string rule, std::string message, std::string subject = {},
                                                 std::string cause = {});
QOR_PLATFORM_API QORDiagnostic QORDiagnosticWarning(std::string rule, std::string message, std::string subject = {},
                                                    std::string cause = {});
// The system's text for an errno value ("No space left on device").
QOR_PLATFORM_API std::string QORErrnoText(int error);
