// The diagnostics facility: off unless a host turns it on, collected in
// order, taken once, and separate from the trace channels.
#include <gtest/gtest.h>

#include "QORDiagnostics.h"
#include "QORSystemServices.h"
#include "QORTestSupport.h"

namespace {

// Leaves the facility as every other test expects it: off and empty.
class Diagnostics : public ::testing::Test {
protected:
  // gtest runs this even after a failed ASSERT has left the test body early, so collection cannot
  // stay on for the next test.
  void TearDown() override { QORDiagnostics::SetEnabled(false); }
};

TEST_F(Diagnostics, OffByDefaultAndThenNothingIsMade) {
  EXPECT_FALSE(QORDiagnostics::IsEnabled());
  bool made = false;
  // The callable form defers building the diagnostic. While the facility is off the lambda must
  // not run, which made records, so a report costs its caller no message building.
  QORDiagnostics::Report([&] {
    made = true;
    return QORDiagnosticError("rule", "message");
  });
  // Here the diagnostic is built before the call, so only the collecting can be skipped; Count
  // shows that it was.
  QORDiagnostics::Report(QORDiagnosticError("rule", "message"));
  EXPECT_FALSE(made);
  EXPECT_EQ(QORDiagnostics::Count(), 0u);
  EXPECT_TRUE(QORDiagnostics::Take().empty());
}

TEST_F(Diagnostics, CollectedInOrderAndTakenOnce) {
  QORDiagnostics::SetEnabled(true);
  QORDiagnostics::Report(QORDiagnosticError("first", "one", "entry.xml", "CRC error"));
  // Once the facility is on, the callable is run and its result takes its place after the
  // diagnostic reported by value.
  QORDiagnostics::Report([] { return QORDiagnosticNote("second", "two"); });
  const auto taken = QORDiagnostics::Take();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[0].rule, "first");
  EXPECT_EQ(taken[0].severity, QORDiagnostic::Error);
  EXPECT_EQ(taken[0].subject, "entry.xml");
  EXPECT_EQ(taken[0].cause, "CRC error");
  EXPECT_EQ(taken[1].severity, QORDiagnostic::Note);
  EXPECT_TRUE(QORDiagnostics::Take().empty());
}

TEST_F(Diagnostics, TurningOffDropsWhatWasCollected) {
  QORDiagnostics::SetEnabled(true);
  QORDiagnostics::Report(QORDiagnosticError("rule", "message"));
  QORDiagnostics::SetEnabled(false);
  // Collection is turned on again before looking, so the empty result shows that the earlier entry
  // was dropped and not merely hidden while the facility was off.
  QORDiagnostics::SetEnabled(true);
  EXPECT_TRUE(QORDiagnostics::Take().empty());
}

// Warnings are about the configuration, met by every operation alike: they
// stay out of the reasons, and each is kept once.
TEST_F(Diagnostics, WarningsStandApartOnceEach) {
  QORDiagnostics::SetEnabled(true);
  QORDiagnostics::Report(QORDiagnosticError("first", "one"));
  // Six reports carry two distinct messages under one rule. Two warnings must remain, in order of
  // first report, so the rule alone does not make a duplicate.
  for (int i = 0; i < 3; ++i) {
    QORDiagnostics::Report(QORDiagnosticWarning("setting", "the same"));
    QORDiagnostics::Report(QORDiagnosticWarning("setting", "another"));
  }
  QORDiagnostics::Report(QORDiagnosticNote("second", "two"));
  // Take returns the error and the note without the warnings reported between them, and leaves
  // those warnings for TakeWarnings.
  const auto reasons = QORDiagnostics::Take();
  ASSERT_EQ(reasons.size(), 2u);
  EXPECT_EQ(reasons[1].rule, "second");
  const auto warnings = QORDiagnostics::TakeWarnings();
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0].message, "the same");
  EXPECT_EQ(warnings[1].message, "another");
  EXPECT_TRUE(QORDiagnostics::TakeWarnings().empty());
}

TEST_F(Diagnostics, TakeSinceLeavesWhatCameBefore) {
  QORDiagnostics::SetEnabled(true);
  QORDiagnostics::Report(QORDiagnosticError("before", "kept"));
  // The mark is the number of entries collected so far, here 1, so TakeSince(mark) removes the
  // entries from the second one on. That brings the count back to the mark, and a second call
  // finds nothing.
  const size_t mark = QORDiagnostics::Count();
  QORDiagnostics::Report(QORDiagnosticError("after", "taken", "", "its cause"));
  const auto since = QORDiagnostics::TakeSince(mark);
  ASSERT_EQ(since.size(), 1u);
  EXPECT_EQ(since[0].cause, "its cause");
  EXPECT_TRUE(QORDiagnostics::TakeSince(mark).empty());
  const auto rest = QORDiagnostics::Take();
  ASSERT_EQ(rest.size(), 1u);
  EXPECT_EQ(rest[0].rule, "before");
}

TEST_F(Diagnostics, DetailsByName) {
  QORDiagnostic diagnostic = QORDiagnosticNote("rule", "message");
  diagnostic.details = {{"a", "1"}, {"b", "2"}};
  EXPECT_EQ(diagnostic.Detail("b"), "2");
  // An unknown name gives empty text, not a failure, so a caller cannot tell it from a detail
  // stored empty.
  EXPECT_EQ(diagnostic.Detail("c"), "");
}

// A platform failure point tells the system's reason.
TEST_F(Diagnostics, FileOpenTellsTheSystemsReason) {
  qortest::TempDir dir;
  QORDiagnostics::SetEnabled(true);
  int fd = -1;
  // Mode "wb" would create a missing file, but not its missing parent folder, so the open fails
  // with ENOENT whoever runs the test.
  EXPECT_TRUE(FAILED(QORFOpen(QORUnicodeString(dir.file("missing/x.bin")), "wb", fd)));
  const auto taken = QORDiagnostics::Take();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].rule, "file-open");
  EXPECT_EQ(taken[0].cause, QORErrnoText(ENOENT));
  EXPECT_NE(taken[0].message.find(dir.file("missing/x.bin")), std::string::npos);
}

}  // namespace
