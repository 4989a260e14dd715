// Tests of the settings repositories: folder choice, file parsing and re-
// reading.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "QORSettingRepository.h"
#include "QORTestSupport.h"

namespace {

using qortest::ScopedEnv;
using qortest::TempDir;
using qortest::WriteFile;

// Runs the settings repositories against small .conf files in a temporary folder that the fixture
// makes current for each test. A test writes a file under the path Conf gives, asks Get for the
// repository of the same name, then reads keys through it and compares result code and value. The
// folder is static state of QORSettingRepository, so it is set before and reset after every test.
// Several tests keep one repository pointer while the file is changed, removed or moved to another
// folder, since reads must follow what is on disk at the time of the call.
class Settings : public testing::Test {
protected:
  void SetUp() override { QORSettingRepository::SetSettingsDirectory(_dir.path().c_str()); }
  void TearDown() override { QORSettingRepository::SetSettingsDirectory(nullptr); }
  std::string Conf(const std::string& name) const { return _dir.file(name + ".conf"); }
  static QORSettingRepository* Get(const char* name) {
    return QORSettingRepository::GetRepository(name, 0, 1, nullptr);
  }

  TempDir _dir;
};

// Adjacent literals join into one text, so each line needs its own \n. Both tests that use it
// depend on exact keys and values here: trimming, a carriage return before the line feed, a second
// equals sign, a repeated key and a last line without a line feed.
const char* const kGarbled =
    "# a comment = not a key\n"
    "; another = comment\n"
    "a line without an equals sign\n"
    "= value without a key\n"
    "\n"
    "   \t  \n"
    "  EnvImagePath  =  /some/path with spaces  \n"
    "EnvImageType=1\r\n"
    "Bad = 12abc\n"
    "Big = 99999999999\n"
    "Max = 2147483647\n"
    "Neg = -42\n"
    "Plus = +7\n"
    "Sign = -\n"
    "Spaced = 1 2\n"
    "Empty =\n"
    "Eq = a=b\n"
    "Utf8 = caf\xC3\xA9\n"
    "Last = 1\n"
    "Last = 2";  // no final line feed

TEST_F(Settings, MissingFileGivesNoRepository) {
  EXPECT_EQ(Get("MaterialOptionsSettings"), nullptr);
  // The first check had a folder without the file, this one has no folder at all; both must give
  // null.
  QORSettingRepository::SetSettingsDirectory(_dir.file("no-such-folder").c_str());
  EXPECT_EQ(Get("MaterialOptionsSettings"), nullptr);
}

TEST_F(Settings, NamesThatLeaveTheFolderGiveNoRepository) {
  // escape.conf really exists one level above the current folder, so "../escape" would find a
  // readable file if the name were simply joined to the folder. Null therefore shows that the name
  // was refused, not that the file was missing.
  TempDir parent;
  const std::string inner = parent.file("inner");
  ASSERT_EQ(::mkdir(inner.c_str(), 0700), 0);
  WriteFile(parent.file("escape.conf"), "k = 1\n");
  WriteFile(inner + "/sub.conf", "k = 1\n");
  QORSettingRepository::SetSettingsDirectory(inner.c_str());
  for (const char* name : {"../escape", "..", "a/../../escape", "/escape", "inner/sub", ""})
    EXPECT_EQ(Get(name), nullptr) << name;
  EXPECT_EQ(Get(nullptr), nullptr);
  // The counterpart of the refusals: a plain name in the same folder still works, so the nulls
  // above do not come from a wrong folder.
  EXPECT_NE(Get("sub"), nullptr);
}

TEST_F(Settings, ReadsTrimmedValuesAndSkipsGarbledLines) {
  WriteFile(Conf("MaterialOptionsSettings"), kGarbled);
  QORSettingRepository* repository = Get("MaterialOptionsSettings");
  ASSERT_NE(repository, nullptr);
  EXPECT_EQ(repository->GetName(), "MaterialOptionsSettings");
  EXPECT_EQ(Get("MaterialOptionsSettings"), repository);  // one object per name

  QORUnicodeString text("unchanged");
  EXPECT_EQ(repository->ReadSetting("EnvImagePath", text), S_OK);
  EXPECT_EQ(text, "/some/path with spaces");
  EXPECT_EQ(repository->ReadSetting("Eq", text), S_OK);
  EXPECT_EQ(text, "a=b");
  EXPECT_EQ(repository->ReadSetting("Utf8", text), S_OK);
  EXPECT_EQ(text, "caf\xC3\xA9");
  EXPECT_EQ(repository->ReadSetting("Empty", text), S_OK);
  EXPECT_TRUE(text.IsEmpty());
  text = QORUnicodeString("unchanged");
  // No read in this loop may touch text, which is why it is set once before the loop and compared
  // once after it. The keys cover comment lines, a line without an equals sign, the empty key and
  // a wrong letter case.
  for (const char* key : {"Missing", "# a comment", "; another", "a line without an equals sign", "", "envimagepath"})
    EXPECT_EQ(repository->ReadSetting(key, text), E_FAIL) << key;
  EXPECT_FALSE(SUCCEEDED(repository->ReadSetting(nullptr, text)));
  EXPECT_EQ(text, "unchanged");
  EXPECT_EQ(repository->ReadSetting("Last", text), S_OK);
  EXPECT_EQ(text, "2");  // the last line of a key wins
}

struct IntCase {
  const char* key;
  HRESULT result;
  int value;  // after the read, starting from 77
};
// Test names show the case, not its bytes.
void PrintTo(const IntCase& c, std::ostream* out) { *out << ::testing::PrintToString(c.key); }

// Joins the folder handling of Settings with a parameter; WithParamInterface is used because
// Settings already derives from testing::Test.
class SettingsInt : public Settings, public testing::WithParamInterface<IntCase> {};

TEST_P(SettingsInt, ParsesWholeDecimalNumbersOnly) {
  const IntCase& c = GetParam();
  WriteFile(Conf("Ints"), kGarbled);
  QORSettingRepository* repository = Get("Ints");
  ASSERT_NE(repository, nullptr);
  // 77 is no value in the file, so a failed read that still wrote to the variable shows up. Big,
  // for example, is 99999999999, above the int maximum of 2147483647, and must give E_FAIL with 77
  // left in place.
  int value = 77;
  EXPECT_EQ(repository->ReadSetting(c.key, value, 1), c.result) << c.key;
  EXPECT_EQ(value, c.value) << c.key;
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsInt,
                         testing::Values(IntCase{"EnvImageType", S_OK, 1}, IntCase{"Neg", S_OK, -42},
                                         IntCase{"Plus", S_OK, 7}, IntCase{"Max", S_OK, 2147483647},
                                         IntCase{"Bad", E_FAIL, 77}, IntCase{"Big", E_FAIL, 77},
                                         IntCase{"Sign", E_FAIL, 77}, IntCase{"Spaced", E_FAIL, 77},
                                         IntCase{"Empty", E_FAIL, 77}, IntCase{"EnvImagePath", E_FAIL, 77},
                                         IntCase{"Missing", E_FAIL, 77}));

// The settings file the README shows, taken from its indented block: every
// key it sets reads as written, so that a user who copies it gets what it
// says.
TEST_F(Settings, ReadmeExampleReadsAsWritten) {
  std::ifstream readme(QOR_SOURCE_DIR "/README.md");
  ASSERT_TRUE(readme.is_open());
  const std::string first = "    # MaterialOptionsSettings.conf";
  std::string line, example;
  bool inside = false;
  while (std::getline(readme, line)) {
    // The flag is set before it is tested, so the heading line itself is copied into the example
    // as a comment line.
    if (line == first) inside = true;
    if (!inside) continue;
    // rfind with position 0 can match only at the start, which makes it a prefix test. The first
    // line with fewer than four leading spaces ends the block, and that includes a blank line
    // without indentation.
    if (line.rfind("    ", 0) != 0) break;
    example += line.substr(4) + "\n";
  }
  ASSERT_FALSE(example.empty()) << "no settings example in the README";
  WriteFile(Conf("MaterialOptionsSettings"), example);
  QORSettingRepository* repository = Get("MaterialOptionsSettings");
  ASSERT_NE(repository, nullptr);

  std::istringstream lines(example);
  int keys = 0;
  while (std::getline(lines, line)) {
    const size_t equal = line.find('=');
    if (line.empty() || line[0] == '#' || equal == std::string::npos) continue;
    // Splits the line independently of the repository's own parser. For "EnvImageType = 1" the
    // equals sign is at 13, the key ends at the space at 12, and the value starts at 15, giving
    // "1".
    const std::string key = line.substr(0, line.find_first_of(" =")), written = line.substr(line.find_first_not_of(' ', equal + 1));
    ++keys;
    QORUnicodeString text;
    ASSERT_EQ(repository->ReadSetting(key.c_str(), text), S_OK) << key;
    EXPECT_EQ(text.ToUTF8(), written) << key;
    if (key == "EnvImageType") {
      int type = 77;
      EXPECT_EQ(repository->ReadSetting(key.c_str(), type, 1), S_OK) << written;
      // Compares text with text, so the README must write the number in plain decimal form: "+1"
      // would read as 1 and still fail here.
      EXPECT_EQ(std::to_string(type), written);
    }
  }
  // Keeps the loop from passing without having checked anything. A key added to or removed from
  // the README example needs this number changed too.
  EXPECT_EQ(keys, 2) << example;
}

TEST_F(Settings, IntegerCountOtherThanOneIsRefused) {
  WriteFile(Conf("Ints"), "k = 5\n");
  QORSettingRepository* repository = Get("Ints");
  ASSERT_NE(repository, nullptr);
  int value = 77;
  // The third argument must be exactly 1; both refusals leave value at 77 although the key exists
  // and holds a valid number.
  EXPECT_EQ(repository->ReadSetting("k", value, 0), E_INVALIDARG);
  EXPECT_EQ(repository->ReadSetting("k", value, 2), E_INVALIDARG);
  EXPECT_EQ(value, 77);
}

TEST_F(Settings, ChangedFileIsReadAgain) {
  const std::string path = Conf("Changing");
  WriteFile(path, "k = 1\n");
  QORSettingRepository* repository = Get("Changing");
  ASSERT_NE(repository, nullptr);
  int value = 0;
  EXPECT_EQ(repository->ReadSetting("k", value), S_OK);
  EXPECT_EQ(value, 1);

  // The file grows from 6 to 17 bytes, so the size alone tells the change. The same repository
  // pointer is read again without a new Get.
  WriteFile(path, "k = 22\nother = x\n");  // other size
  EXPECT_EQ(repository->ReadSetting("k", value), S_OK);
  EXPECT_EQ(value, 22);

  WriteFile(path, "k = 33\nother = y\n");  // same size; only the times differ
  // The entries are access and modification time, in that order. Setting both to 1000 seconds
  // after the epoch makes the modification time differ from the earlier one for certain, even when
  // both writes fall into one clock tick.
  struct timespec times[2] = {{1000, 0}, {1000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  EXPECT_EQ(repository->ReadSetting("k", value), S_OK);
  EXPECT_EQ(value, 33);

  ASSERT_EQ(::unlink(path.c_str()), 0);  // gone: no keys, values kept
  value = 5;
  EXPECT_EQ(repository->ReadSetting("k", value), E_FAIL);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(Get("Changing"), nullptr);

  WriteFile(path, "k = 44\n");  // back: the same object serves it
  // The pointer obtained before the removal must stay valid while the file is gone, since callers
  // may hold it across that time.
  EXPECT_EQ(Get("Changing"), repository);
  EXPECT_EQ(repository->ReadSetting("k", value), S_OK);
  EXPECT_EQ(value, 44);
}

TEST_F(Settings, UnreadableFileCountsAsAbsent) {
  ASSERT_EQ(::mkdir(Conf("Folder").c_str(), 0700), 0);  // not a file at all
  EXPECT_EQ(Get("Folder"), nullptr);

  // Root passes permission checks, so mode 0 would not stop the read. The skip stands after the
  // folder case, which holds for every user.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  const std::string path = Conf("Locked");
  WriteFile(path, "k = 1\n");
  QORSettingRepository* repository = Get("Locked");
  ASSERT_NE(repository, nullptr);
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  int value = 9;
  EXPECT_EQ(repository->ReadSetting("k", value), E_FAIL);
  EXPECT_EQ(value, 9);
  EXPECT_EQ(Get("Locked"), nullptr);
  ::chmod(path.c_str(), 0600);
}

TEST_F(Settings, RepositoryFollowsTheCurrentFolder) {
  TempDir other;
  WriteFile(Conf("Moving"), "k = 1\n");
  WriteFile(other.file("Moving.conf"), "k = 2\n");
  QORSettingRepository* repository = Get("Moving");
  ASSERT_NE(repository, nullptr);
  QORSettingRepository::SetSettingsDirectory(other.path().c_str());
  // The object belongs to the name and not to the folder: the same pointer now reads 2 from the
  // other folder's file.
  ASSERT_EQ(Get("Moving"), repository);
  int value = 0;
  EXPECT_EQ(repository->ReadSetting("k", value), S_OK);
  EXPECT_EQ(value, 2);
}

TEST_F(Settings, FolderComesFromTheEnvironmentByDefault) {
  // Drops the folder SetUp chose, because an explicitly set folder comes before the environment.
  // The steps below then go down the order: QOR_SETTINGS_DIR as it stands, XDG_CONFIG_HOME with
  // /QORRmaImport added, and HOME with /.config/QORRmaImport added.
  QORSettingRepository::SetSettingsDirectory(nullptr);
  {
    ScopedEnv settings("QOR_SETTINGS_DIR", _dir.path().c_str());
    EXPECT_EQ(QORSettingRepository::GetSettingsDirectory(), _dir.path());
    WriteFile(Conf("FromEnv"), "k = 3\n");
    EXPECT_NE(Get("FromEnv"), nullptr);
  }
  // Stays in force to the end of the test; a value from the caller's own environment would
  // otherwise win over the two lower choices.
  ScopedEnv noSettings("QOR_SETTINGS_DIR", nullptr);
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", "/xdg/config");
    EXPECT_EQ(QORSettingRepository::GetSettingsDirectory(), "/xdg/config/QORRmaImport");
  }
  ScopedEnv noXdg("XDG_CONFIG_HOME", nullptr);
  ScopedEnv home("HOME", "/home/someone");
  EXPECT_EQ(QORSettingRepository::GetSettingsDirectory(), "/home/someone/.config/QORRmaImport");
  QORSettingRepository::SetSettingsDirectory("/elsewhere");
  EXPECT_EQ(QORSettingRepository::GetSettingsDirectory(), "/elsewhere");
  // An empty folder name counts like null and brings the environment's choice back.
  QORSettingRepository::SetSettingsDirectory("");
  EXPECT_EQ(QORSettingRepository::GetSettingsDirectory(), "/home/someone/.config/QORRmaImport");
}

// Device, inode, size and both times down to the nanosecond; the change time is included because
// utimensat can set the modification time back but not that one.
bool SameIdentity(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// A file changed without a change of its identity: within one tick of a
// coarse file system clock, or, as here, through a shared mapping whose
// page is already dirty (the kernel stamps the file at the first write to
// a clean page only). An identity that was fresh when the file was read
// proves nothing, so the file is read again.
TEST_F(Settings, ChangeThatKeepsTheFileIdentityIsReadAgain) {
  const std::string path = Conf("Mapped");
  WriteFile(path, "k = 1\n");
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Six bytes are the whole of "k = 1\n", with the digit at index 4. The mapping outlives the
  // descriptor, which can be closed at once.
  void* mapped = ::mmap(nullptr, 6, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  ASSERT_NE(mapped, MAP_FAILED);
  char* text = static_cast<char*>(mapped);
  text[4] = '1';  // dirties the page: the file gets new times

  QORSettingRepository* repository = Get("Mapped");
  ASSERT_NE(repository, nullptr);
  int value = 0;
  ASSERT_EQ(repository->ReadSetting("k", value), S_OK);
  EXPECT_EQ(value, 1);
  // Taken after the repository has read the file and before the digit changes, so that the two
  // looks enclose only the second write to the page.
  struct stat before {}, after {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  text[4] = '2';
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  ASSERT_EQ(repository->ReadSetting("k", value), S_OK);
  EXPECT_EQ(value, 2);
  ::munmap(mapped, 6);
  // The value was already checked above on every kernel; the skip only reports that the times
  // moved, so the case of an unchanged identity did not occur.
  if (!SameIdentity(before, after)) GTEST_SKIP() << "this kernel stamped the file at the second write as well";
}

}  // namespace
