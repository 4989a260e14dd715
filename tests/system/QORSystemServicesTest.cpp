// Tests of the environment, real path and file services.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "QORSystemServices.h"
#include "QORTestSupport.h"

namespace {

using qortest::ReadFile;
using qortest::ScopedEnv;
using qortest::TempDir;
using qortest::WriteFile;

// Checks the file, real path and environment services against the real file system. Most file
// tests go through WriteText, which opens, writes and closes with the QORF calls, and then look at
// the result with Contents or stat, so that the writing side is not judged by its own reading
// side. Outcomes that appear only once a file is closed, such as cutting off old bytes or removing
// a partly written file, are checked after QORFClose. Tests that need a second process fork a
// child and judge it by its exit status.
std::string Contents(const std::string& path) {
  const auto bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// Opens, writes text and closes; the result of the first step that failed.
HRESULT WriteText(const std::string& path, const char* mode, const std::string& text) {
  // An arbitrary number other than -1, so that the check after a failed open proves that QORFOpen
  // itself set fd to -1.
  int fd = 12345;
  HRESULT hr = QORFOpen(QORUnicodeString(path), mode, fd);
  if (FAILED(hr)) {
    EXPECT_EQ(fd, -1);
    return hr;
  }
  int written = -1;
  hr = QORFWrite(fd, text.data(), static_cast<int>(text.size()), written);
  EXPECT_EQ(written, static_cast<int>(text.size()));
  EXPECT_EQ(QORFClose(fd), S_OK);
  return hr;
}

TEST(Files, WriteReadRoundTrip) {
  TempDir dir;
  const std::string path = dir.file("caf\xC3\xA9.bin");
  std::string data(100000, '\0');
  // The cast keeps the low 8 bits, and as 7 is odd the pattern runs through all 256 byte values
  // before it repeats. Zero bytes and line feeds are thus included, and a lost or shifted byte
  // changes the comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  ASSERT_EQ(WriteText(path, "wb", data), S_OK);
  EXPECT_EQ(Contents(path), data);

  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask can be read with umask only by setting one, so it is set to 0 and put back at once.
  // With a mask of 077, for example, the expected mode is 0644 & ~077 = 0600.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0644u & ~mask);

  int fd = -1;
  ASSERT_EQ(QORFOpen(QORUnicodeString(path), "rb", fd), S_OK);
  EXPECT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  // Ten bytes more than the file holds: a read that meets the end early is still S_OK and reports
  // the 100000 bytes it got.
  std::string back(data.size() + 10, 'x');
  int read = -1;
  EXPECT_EQ(QORFRead(fd, back.data(), static_cast<int>(back.size()), read), S_OK);
  EXPECT_EQ(read, static_cast<int>(data.size()));
  EXPECT_EQ(back.substr(0, data.size()), data);
  // At the end of the file the result is success with a count of 0, so callers have to look at the
  // count to know when to stop.
  EXPECT_EQ(QORFRead(fd, back.data(), 10, read), S_OK);
  EXPECT_EQ(read, 0);  // at the end
  EXPECT_EQ(QORFClose(fd), S_OK);
}

TEST(Files, ModesTruncateAndAppend) {
  TempDir dir;
  const std::string path = dir.file("f.txt");
  ASSERT_EQ(WriteText(path, "wb", "a long first text"), S_OK);
  ASSERT_EQ(WriteText(path, "wb", "short"), S_OK);
  EXPECT_EQ(Contents(path), "short");
  ASSERT_EQ(WriteText(path, "w", "again"), S_OK);
  EXPECT_EQ(Contents(path), "again");
  ASSERT_EQ(WriteText(path, "ab", "+1"), S_OK);
  ASSERT_EQ(WriteText(path, "a", "+2"), S_OK);
  EXPECT_EQ(Contents(path), "again+1+2");
  // Append mode also creates a file that is not there yet.
  ASSERT_EQ(WriteText(dir.file("new.txt"), "a", "fresh"), S_OK);
  EXPECT_EQ(Contents(dir.file("new.txt")), "fresh");
  int fd = -1;
  ASSERT_EQ(QORFOpen(QORUnicodeString(path), "r", fd), S_OK);
  int written = 0;
  EXPECT_TRUE(FAILED(QORFWrite(fd, "x", 1, written)));  // read-only
  EXPECT_EQ(written, 0);
  EXPECT_EQ(QORFClose(fd), S_OK);
}

// A file opened with "w" over one that has bytes is cut to what was written
// when it is closed: the outcome is that of emptying it at the open.
struct Rewrite {
  const char* name;
  std::string before;
  std::vector<std::string> pieces;  // written one QORFWrite each
};

// Test names show the case, not its bytes.
void PrintTo(const Rewrite& c, std::ostream* out) { *out << c.name; }

class RewriteOverBytes : public testing::TestWithParam<Rewrite> {};

TEST_P(RewriteOverBytes, LeavesExactlyTheBytesWritten) {
  TempDir dir;
  const std::string path = dir.file("f.bin");
  WriteFile(path, GetParam().before);
  int fd = -1;
  ASSERT_EQ(QORFOpen(QORUnicodeString(path), "wb", fd), S_OK);
  std::string expected;
  for (const std::string& piece : GetParam().pieces) {
    // Starts at 0 for each piece; the empty piece in the InPieces case must succeed too.
    int written = 0;
    ASSERT_EQ(QORFWrite(fd, piece.data(), static_cast<int>(piece.size()), written), S_OK);
    expected += piece;
  }
  ASSERT_EQ(QORFClose(fd), S_OK);
  EXPECT_EQ(Contents(path), expected);
}

// Covers new contents shorter than, as long as and longer than the old. InPieces leaves "abcd", 4
// bytes, where 17 stood, and NothingWritten must leave an empty file although no write ever takes
// place.
INSTANTIATE_TEST_SUITE_P(
    Cases, RewriteOverBytes,
    testing::Values(Rewrite{"Shorter", "a long first text", {"short"}},
                    Rewrite{"SameLength", "0123456789", {"abcdefghij"}},
                    Rewrite{"Longer", "abc", {"a much longer text"}},
                    Rewrite{"InPieces", "a long first text", {"ab", "", "cd"}},
                    Rewrite{"NothingWritten", "a long first text", {}},
                    Rewrite{"OverAnEmptyFile", "", {"text"}}),
    [](const testing::TestParamInfo<Rewrite>& info) { return std::string(info.param.name); });

TEST(Files, SymbolicLinkAtTheNameIsNotFollowedForWriting) {
  TempDir dir;
  const std::string target = dir.file("victim.txt");
  const std::string link = dir.file("entry.png");
  WriteFile(target, "keep");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  // All four writing modes run before the target is looked at, so one comparison afterwards covers
  // truncation and appending alike.
  for (const char* mode : {"wb", "w", "ab", "a"}) EXPECT_TRUE(FAILED(WriteText(link, mode, "attack"))) << mode;
  EXPECT_EQ(Contents(target), "keep");

  // The link's target does not exist here. An open that followed the link would create it, so the
  // test also checks that no such file appeared.
  const std::string dangling = dir.file("dangling.png");
  ASSERT_EQ(::symlink(dir.file("created-by-link").c_str(), dangling.c_str()), 0);
  EXPECT_TRUE(FAILED(WriteText(dangling, "wb", "attack")));
  EXPECT_FALSE(qortest::FileExists(dir.file("created-by-link")));

  int fd = -1;  // reading through a link is fine
  ASSERT_EQ(QORFOpen(QORUnicodeString(link), "rb", fd), S_OK);
  EXPECT_EQ(QORFClose(fd), S_OK);
}

// A hard link is an ordinary file to lstat, and only its link count tells that it has another
// name. Here that other name lies in a different folder, and its bytes must survive every writing
// mode.
TEST(Files, HardLinkAtTheNameIsNotWrittenThrough) {
  TempDir outside;
  TempDir dir;
  const std::string target = outside.file("victim.txt");
  const std::string link = dir.file("entry.png");
  WriteFile(target, "keep");
  ASSERT_EQ(::link(target.c_str(), link.c_str()), 0);
  for (const char* mode : {"wb", "w", "ab", "a"}) EXPECT_TRUE(FAILED(WriteText(link, mode, "attack"))) << mode;
  EXPECT_EQ(Contents(target), "keep");

  // A file of one name is still truncated and written.
  const std::string plain = dir.file("plain.png");
  WriteFile(plain, "older and longer");
  EXPECT_EQ(WriteText(plain, "wb", "new"), S_OK);
  EXPECT_EQ(Contents(plain), "new");
}

TEST(Files, SomethingOtherThanAFileAtTheNameIsRefusedForWriting) {
  TempDir dir;
  const std::string fifo = dir.file("pipe");
  // Opening a pipe for writing normally waits until a reader opens it. There is none here, so a
  // blocking open would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_TRUE(FAILED(WriteText(fifo, "wb", "x")));  // and does not block
  ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0700), 0);
  EXPECT_TRUE(FAILED(WriteText(dir.file("folder"), "wb", "x")));
}

TEST(Files, OpenFailures) {
  TempDir dir;
  int fd = 7;
  EXPECT_TRUE(FAILED(QORFOpen(QORUnicodeString(dir.file("missing/x.bin")), "wb", fd)));
  EXPECT_EQ(fd, -1);
  // Set again before each open, because the previous failure left -1 there and would hide a call
  // that does not touch fd.
  fd = 7;
  EXPECT_TRUE(FAILED(QORFOpen(QORUnicodeString(dir.file("absent.bin")), "rb", fd)));
  EXPECT_EQ(fd, -1);
  EXPECT_FALSE(qortest::FileExists(dir.file("absent.bin")));
  fd = 7;
  EXPECT_TRUE(FAILED(QORFOpen(QORUnicodeString(), "wb", fd)));
  EXPECT_EQ(fd, -1);
  // A NUL inside the name would silently name another file.
  fd = 7;
  // The length 2 is needed: without it the string would end at the NUL. Cut at that NUL the name
  // would be the file "a", which is why the test then checks that "a" was not created.
  EXPECT_TRUE(FAILED(QORFOpen(QORUnicodeString(std::string(dir.file("a")) + std::string("\0b", 2)), "wb", fd)));
  EXPECT_EQ(fd, -1);
  EXPECT_FALSE(qortest::FileExists(dir.file("a")));
}

class BadMode : public testing::TestWithParam<const char*> {};

TEST_P(BadMode, IsAnInvalidArgument) {
  TempDir dir;
  int fd = 7;
  EXPECT_EQ(QORFOpen(QORUnicodeString(dir.file("x")), GetParam(), fd), E_INVALIDARG);
  EXPECT_EQ(fd, -1);
  EXPECT_FALSE(qortest::FileExists(dir.file("x")));
}

// The modes used with success in this file are r, rb, w, wb, a and ab. The list holds near misses
// of these: an update sign, a wrong letter case, and a valid mode with a further letter.
INSTANTIATE_TEST_SUITE_P(Cases, BadMode, testing::Values(nullptr, "", "x", "r+", "wb+", "rw", "WB", "a+", "wbx"));

TEST(Files, ReadWriteCloseArguments) {
  TempDir dir;
  int fd = -1;
  ASSERT_EQ(QORFOpen(QORUnicodeString(dir.file("f")), "wb", fd), S_OK);
  // 99 shows that a refused write sets the count to 0 and does not leave the old number standing.
  int count = 99;
  EXPECT_EQ(QORFWrite(fd, "abc", -1, count), E_INVALIDARG);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(QORFWrite(fd, nullptr, 3, count), E_INVALIDARG);
  // A null buffer is refused only together with a count above 0; writing nothing from nowhere
  // succeeds.
  EXPECT_EQ(QORFWrite(fd, nullptr, 0, count), S_OK);
  EXPECT_EQ(count, 0);
  char buffer[4];
  EXPECT_EQ(QORFRead(fd, buffer, -1, count), E_INVALIDARG);
  EXPECT_EQ(QORFRead(fd, nullptr, 4, count), E_INVALIDARG);
  EXPECT_EQ(QORFClose(fd), S_OK);
  EXPECT_EQ(QORFClose(fd), E_FAIL);  // already closed
  EXPECT_EQ(QORFClose(-1), E_FAIL);
  EXPECT_TRUE(FAILED(QORFWrite(-1, "abc", 3, count)));
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(FAILED(QORFRead(-1, buffer, 4, count)));
  EXPECT_EQ(count, 0);
}

TEST(Files, WriteLoopsOverPartialWrites) {
  // A pipe takes at most its capacity per write while the reader drains it.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // 1 MiB is more than a pipe holds by default on Linux (64 KiB), so the data can get through only
  // while the child reads.
  const std::string data(1 << 20, 'p');
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[1]);
    // The child closes its copy of the write end first, as its read loop would otherwise never see
    // the end. It leaves through _exit, so that neither the test framework's shutdown nor the
    // parent's destructors run a second time.
    char buffer[4096];
    ssize_t total = 0, n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) total += n;
    ::_exit(total == static_cast<ssize_t>(data.size()) ? 0 : 1);
  }
  ::close(fds[0]);
  int written = 0;
  EXPECT_EQ(QORFWrite(fds[1], data.data(), static_cast<int>(data.size()), written), S_OK);
  EXPECT_EQ(written, static_cast<int>(data.size()));
  ::close(fds[1]);
  // The write end has to be closed before the wait: the child reads until no write end is open,
  // and waiting first would block both processes.
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Writes under a file size limit, each in a child process of its own that
// leaves SIGXFSZ as it comes (ending the process): a write that would go
// past the limit fails instead, and a file written from its start that did
// not take all its bytes is gone once closed. Appending keeps what fitted.
struct SizeLimitCase {
  const char* name;
  const char* mode;
  int before;                // bytes in the file before the open; -1: no file
  rlim_t limit;              // the file size limit in bytes
  std::vector<int> writes;   // one QORFWrite of that many bytes each
  bool written;              // every write and the close succeeded
  long long after;           // the file's size afterwards; -1: no file
};
void PrintTo(const SizeLimitCase& c, std::ostream* os) { *os << c.name; }

class SizeLimit : public testing::TestWithParam<SizeLimitCase> {};

TEST_P(SizeLimit, WriteFailsWithoutASignalAndLeavesNoPartialFile) {
  const SizeLimitCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.file("f.bin");
  if (c.before >= 0) WriteFile(path, std::string(static_cast<size_t>(c.before), 'o'));
  // The size limit and the signal setting belong to a process, so a child takes them on and the
  // test program keeps its own.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_DFL);
    // The present limits are read first so that only the soft limit changes and the hard limit is
    // handed back as it was.
    struct rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = c.limit;
    // 100 and 101 mark a failed preparation and a failed open. They differ from the 0 and 1
    // compared below, so neither can pass for an expected write failure.
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(100);
    int fd = -1;
    if (FAILED(QORFOpen(QORUnicodeString(path), c.mode, fd))) ::_exit(101);
    bool ok = true;
    for (int size : c.writes) {
      const std::string bytes(static_cast<size_t>(size), 'n');
      int count = 0;
      // The old ok comes last in the chain, so every write is tried even after a failure and an
      // early failure is still remembered. The count matters as well as the result: a short write
      // is no success.
      ok = SUCCEEDED(QORFWrite(fd, bytes.data(), size, count)) && count == size && ok;
    }
    ok = SUCCEEDED(QORFClose(fd)) && ok;
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A write past the limit raises SIGXFSZ, whose default action ends the process. The child would
  // then not have exited normally, and the message names the signal.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), c.written ? 0 : 1);
  struct stat info {};
  const bool exists = ::lstat(path.c_str(), &info) == 0;
  EXPECT_EQ(exists ? static_cast<long long>(info.st_size) : -1, c.after);
}

// In AppendKeepsWhatFitted 10 bytes are there and the limit is 50, so 40 of the 100 new bytes fit
// and the file stays at 50. In LaterWriteStartsAtTheLimit the first 100 bytes succeed and the
// single byte after them fails, which still removes the whole file.
INSTANTIATE_TEST_SUITE_P(
    Cases, SizeLimit,
    testing::Values(SizeLimitCase{"EverythingFits", "wb", -1, 1000, {768}, true, 768},
                    SizeLimitCase{"NothingFits", "wb", -1, 0, {100}, false, -1},
                    SizeLimitCase{"PartFits", "wb", -1, 100, {768}, false, -1},
                    SizeLimitCase{"PartFitsOverAnOlderFile", "wb", 300, 100, {768}, false, -1},
                    SizeLimitCase{"LaterWriteStartsAtTheLimit", "w", -1, 100, {100, 1}, false, -1},
                    SizeLimitCase{"AppendKeepsWhatFitted", "ab", 10, 50, {100}, false, 50}),
    [](const testing::TestParamInfo<SizeLimitCase>& info) { return std::string(info.param.name); });

TEST(RealPath, ResolvesLinksAndRelativeParts) {
  TempDir dir;
  ASSERT_EQ(::mkdir(dir.file("real").c_str(), 0700), 0);
  WriteFile(dir.file("real/image.png"), "x");
  ASSERT_EQ(::symlink(dir.file("real").c_str(), dir.file("link").c_str()), 0);
  // The temporary folder's own path may contain links, so the expected path is built on its
  // resolved form. realpath allocates the result when given a null buffer, hence the free.
  char* base = ::realpath(dir.path().c_str(), nullptr);
  ASSERT_NE(base, nullptr);
  const std::string expected = std::string(base) + "/real/image.png";
  std::free(base);

  QORUnicodeString* out = nullptr;
  EXPECT_EQ(QORGetRealPath(QORUnicodeString(dir.file("link/../real/./image.png")), out, 0), S_OK);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->ToUTF8(), expected);
  // The string is handed to the caller, who deletes it; out is set back to null so that the next
  // check sees a new result.
  delete out;
  out = nullptr;
  EXPECT_EQ(QORGetRealPath(QORUnicodeString(dir.file("link/image.png")), out, 0), S_OK);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->ToUTF8(), expected);
  delete out;

  // An absent file, an empty path and a path that goes on below a plain file: each gives E_FAIL
  // and leaves out null, so there is nothing to delete.
  for (const std::string& missing : {dir.file("nothing.png"), std::string(), dir.file("real/image.png/x")}) {
    out = nullptr;
    EXPECT_EQ(QORGetRealPath(QORUnicodeString(missing), out, 0), E_FAIL) << missing;
    EXPECT_EQ(out, nullptr);
  }
}

TEST(Environment, GetEnvAndSeparator) {
  {
    ScopedEnv set("QOR_SYSTEM_TEST_VARIABLE", "value \xC3\xA9");
    ASSERT_NE(QORGetEnv("QOR_SYSTEM_TEST_VARIABLE"), nullptr);
    EXPECT_STREQ(QORGetEnv("QOR_SYSTEM_TEST_VARIABLE"), "value \xC3\xA9");
  }
  // The inner scope has ended, but the variable might also be set outside the test, so it is
  // removed explicitly before null is expected.
  ScopedEnv unset("QOR_SYSTEM_TEST_VARIABLE", nullptr);
  EXPECT_EQ(QORGetEnv("QOR_SYSTEM_TEST_VARIABLE"), nullptr);
  EXPECT_EQ(QORGetEnv(nullptr), nullptr);
  EXPECT_STREQ(QORGetPathSeparator(), "/");
}

}  // namespace
