// Tests of the trace channels: QOR_TRACE, Enable, levels and destinations.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "QORTestSupport.h"
#include "QORTrace.h"

namespace {

using qortest::ScopedEnv;
using qortest::TempDir;

// Every test starts with QOR_TRACE unset, no Enable in force and output
// collected in a file, and leaves the process that way.
class Trace : public testing::Test {
protected:
  // The members are built before SetUp runs, so QOR_TRACE is already unset and the directory
  // exists here. An Enable left by an earlier test is dropped first, as it would override the
  // level of channels made in this one.
  void SetUp() override {
    QORTrace::ResetEnable();
    // O_APPEND makes each write land at the current end of the file.
    // DestinationsAreStandardStreams empties the file between rounds, and without the flag the
    // next write would start at the old offset and leave zero bytes before it.
    _fd = ::open(_dir.file("trace.txt").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(_fd, 0);
    QORTrace::RedirectAll(_fd);
  }
  void TearDown() override {
    // The redirection ends before the descriptor is closed, so no later trace can go to a number
    // the system may hand out again.
    QORTrace::RedirectAll(-1);
    QORTrace::ResetEnable();
    ::close(_fd);
  }
  // Reads the file by name, so the result does not depend on the offset of _fd.
  std::string Traced() const {
    const auto bytes = qortest::ReadFile(_dir.file("trace.txt"));
    return std::string(bytes.begin(), bytes.end());
  }
  // Takes ownership of the raw pointer from Create. The channel therefore dies with the test's
  // local variable, which the live count relies on.
  static std::unique_ptr<QORTrace> Make(const char* name) {
    return std::unique_ptr<QORTrace>(QORTrace::Create(name, "test channel", 0, "STDERR", 1024));
  }

  // A test that needs a value nests its own ScopedEnv inside this one.
  ScopedEnv _env{"QOR_TRACE", nullptr};
  TempDir _dir;
  int _fd = -1;
};

TEST_F(Trace, OffByDefault) {
  auto channel = Make("QORRmaImport");
  ASSERT_TRUE(channel);
  EXPECT_EQ(channel->GetName(), "QORRmaImport");
  ASSERT_NE(channel->GetActivationFlag(), nullptr);
  EXPECT_EQ(*channel->GetActivationFlag(), 0);
  EXPECT_FALSE(channel->IsActive());
  channel->TraPrint(2, "nothing\n");
  // Level 0 is silent too. A bare test of level against flag would let it through, since 0 is not
  // above 0.
  channel->TraPrint(0, "nothing\n");
  EXPECT_EQ(Traced(), "");
}

TEST_F(Trace, CreateReportsAbsentChannels) {
  EXPECT_EQ(QORTrace::Create(nullptr, "d", 0, "STDERR", 1024), nullptr);
  EXPECT_EQ(QORTrace::Create("", "d", 0, "STDERR", 1024), nullptr);
  // Only the name is required: a null description, a null destination and a size of 0 still give a
  // channel.
  auto channel = std::unique_ptr<QORTrace>(QORTrace::Create("X", nullptr, 0, nullptr, 0));
  EXPECT_TRUE(channel);
}

struct EnvCase {
  const char* value;
  const char* name;
  int level;
};
// Test names show the case, not its bytes.
void PrintTo(const EnvCase& c, std::ostream* out) { *out << "QOR_TRACE=" << ::testing::PrintToString(c.value); }

class TraceEnv : public Trace, public testing::WithParamInterface<EnvCase> {};

TEST_P(TraceEnv, SetsTheLevelAtConstruction) {
  const EnvCase& c = GetParam();
  // The variable must be set before Make, because a channel takes its level when it is made.
  ScopedEnv env("QOR_TRACE", c.value);
  auto channel = Make(c.name);
  ASSERT_TRUE(channel);
  EXPECT_EQ(*channel->GetActivationFlag(), c.level) << "QOR_TRACE=" << c.value << " channel " << c.name;
}

// An entry without a level, or with an empty one, means 9. The last matching entry wins, so
// "X:5,all:1" gives X level 1. Names match as a whole, and levels that are negative, too large or
// no number give 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, TraceEnv,
    testing::Values(EnvCase{"all", "X", 9}, EnvCase{"all:3", "X", 3}, EnvCase{"QORRmaImport", "QORRmaImport", 9},
                    EnvCase{"QORRmaImport", "Other", 0}, EnvCase{"QORRmaImport:2,Other", "QORRmaImport", 2},
                    EnvCase{"QORRmaImport:2,Other", "Other", 9}, EnvCase{" QORRmaImport : 4 ", "QORRmaImport", 4},
                    EnvCase{"QORRmaImportX", "QORRmaImport", 0}, EnvCase{"QORRmaImport:abc", "QORRmaImport", 0},
                    EnvCase{"QORRmaImport:", "QORRmaImport", 9}, EnvCase{"QORRmaImport:-3", "QORRmaImport", 0},
                    EnvCase{"", "X", 0}, EnvCase{",,", "X", 0}, EnvCase{"all:0", "X", 0},
                    EnvCase{"all,X:0", "X", 0}, EnvCase{"X:5,all:1", "X", 1}, EnvCase{"all:99999999999", "X", 0},
                    // The blanks of the settings files: vertical tab and form feed too.
                    EnvCase{"\v\fQORRmaImport\t:\v7\f", "QORRmaImport", 7}));

TEST_F(Trace, EnvironmentIsReadWhenTheChannelIsMade) {
  auto before = Make("QORRmaImport");
  ScopedEnv env("QOR_TRACE", "QORRmaImport:5");
  auto after = Make("QORRmaImport");
  EXPECT_EQ(*before->GetActivationFlag(), 0);
  EXPECT_EQ(*after->GetActivationFlag(), 5);
}

TEST_F(Trace, PrintsTextAsItIsUpToTheChannelLevel) {
  ScopedEnv env("QOR_TRACE", "QORRmaImport:2");
  auto channel = Make("QORRmaImport");
  channel->TraPrint(1, "one ");
  channel->TraPrint(2, "QORRmaImportServices::UnStreamMaterial() \n");
  channel->TraPrint(3, "three\n");
  channel->TraPrint(2, nullptr);
  channel->TraPrint(2, "");
  // With the level at 2, the messages of level 1 and 2 appear and the one of level 3 does not.
  // Null and empty texts add nothing, and neither a prefix nor a line end is put in.
  EXPECT_EQ(Traced(), "one QORRmaImportServices::UnStreamMaterial() \n");
}

TEST_F(Trace, EnableReachesExistingAndLaterChannelsAndOverridesTheEnvironment) {
  ScopedEnv env("QOR_TRACE", "all:1");
  auto a = Make("A");
  auto b = Make("B");
  QORTrace::Enable("A", 4);
  EXPECT_EQ(*a->GetActivationFlag(), 4);
  EXPECT_EQ(*b->GetActivationFlag(), 1);
  // The setting is remembered by name, so a channel made afterwards gets 4 rather than the 1 of
  // the environment.
  auto a2 = Make("A");
  EXPECT_EQ(*a2->GetActivationFlag(), 4);
  QORTrace::Enable("B", 0);
  EXPECT_FALSE(b->IsActive());
  EXPECT_FALSE(Make("B")->IsActive());
  // Without a level Enable means 9, and "all" replaces the earlier settings by name: A goes from 4
  // to 9 and B from 0 to 9.
  QORTrace::Enable("all");
  EXPECT_EQ(*a->GetActivationFlag(), 9);
  EXPECT_EQ(*b->GetActivationFlag(), 9);
  EXPECT_EQ(*Make("C")->GetActivationFlag(), 9);
  QORTrace::Enable("all", 0);
  EXPECT_FALSE(a->IsActive());
  EXPECT_FALSE(Make("A")->IsActive());
  QORTrace::ResetEnable();
  EXPECT_EQ(*a->GetActivationFlag(), 1);  // back to what QOR_TRACE says
}

TEST_F(Trace, FlagWrittenThroughThePointerTakesEffect) {
  auto channel = Make("X");
  *channel->GetActivationFlag() = 3;
  channel->TraPrint(3, "on\n");
  *channel->GetActivationFlag() = 0;
  channel->TraPrint(1, "off\n");
  EXPECT_EQ(Traced(), "on\n");
}

TEST_F(Trace, DestroyedChannelsLeaveTheRegistry) {
  // Counted relative to the start, since other channels may be alive in the process.
  const int before = QORTrace::GetLiveCount();
  auto channel = Make("X");
  auto other = Make("Y");
  EXPECT_EQ(QORTrace::GetLiveCount(), before + 2);
  channel.reset();
  EXPECT_EQ(QORTrace::GetLiveCount(), before + 1);
  // Enable walks the live channels only: the one left is reached.
  QORTrace::Enable("all", 2);
  EXPECT_EQ(*other->GetActivationFlag(), 2);
}

// Without a redirection a channel writes to its own destination.
TEST_F(Trace, DestinationsAreStandardStreams) {
  // Lifts the redirection made by SetUp, which would otherwise catch the output of all three
  // channels.
  QORTrace::RedirectAll(-1);
  QORTrace::Enable("all", 9);
  std::unique_ptr<QORTrace> out(QORTrace::Create("O", "", 0, "STDOUT", 1024));
  std::unique_ptr<QORTrace> err(QORTrace::Create("E", "", 0, "STDERR", 1024));
  std::unique_ptr<QORTrace> other(QORTrace::Create("D", "", 0, "elsewhere", 1024));
  for (int stream : {STDOUT_FILENO, STDERR_FILENO}) {
    // Empties the stdio buffers first, so that text the test runner still holds does not end up in
    // the trace file.
    fflush(nullptr);
    const int saved = ::dup(stream);
    ASSERT_GE(saved, 0);
    // Drops the text of the previous round, so each round sees its own output alone.
    ASSERT_EQ(::ftruncate(_fd, 0), 0);
    ASSERT_EQ(::dup2(_fd, stream), stream);
    out->TraPrint(1, "out;");
    err->TraPrint(1, "err;");
    other->TraPrint(1, "other;");
    ::dup2(saved, stream);
    ::close(saved);
    // Read once the real stream is back in place, so that a failure message reaches the console
    // and not the file.
    const std::string traced = Traced();
    // The unknown destination "elsewhere" falls back to standard error, hence "err;other;" there.
    EXPECT_EQ(traced, stream == STDOUT_FILENO ? "out;" : "err;other;") << stream;
  }
}

}  // namespace
