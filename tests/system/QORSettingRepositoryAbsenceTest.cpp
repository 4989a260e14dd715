// A settings file that is not there is told by a look at its name alone,
// without opening it: every layout of the settings folder gives what
// opening the file gives (a repository exactly when the file reads whole)
// and the same warnings, and a file that appears is found at the next call.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "QORDiagnosticRules.h"
#include "QORDiagnostics.h"
#include "QORSettingRepository.h"
#include "QORTestSupport.h"
#include "detail/QORRegularFile.h"

namespace {

using qortest::TempDir;
using qortest::WriteFile;

constexpr const char* kName = "MaterialOptionsSettings";

// One layout: made under root, it gives the folder to name (empty: the
// default rule, through $QOR_SETTINGS_DIR unset and $HOME set to root).
struct Layout {
  const char* name;
  std::function<std::string(const std::string& root)> make;
  std::vector<std::string> warnings;  // rules, in order
};

// Test names show the layout.
void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }

std::string File(const std::string& folder) { return folder + "/" + kName + ".conf"; }

const Layout kLayouts[] = {
    {"FileThere", [](const std::string& root) { WriteFile(File(root), "EnvImageType = 1\n"); return root; }, {}},
    {"NoFile", [](const std::string& root) { return root; }, {}},
    {"NamedFolderMissing", [](const std::string& root) { return root + "/none"; },
     {QORDiagnosticRules::SettingsFolderUnusable}},
    {"NamedFolderIsAFile",
     [](const std::string& root) {
       WriteFile(root + "/plain", "not a folder\n");
       return root + "/plain";
     },
     {QORDiagnosticRules::SettingsFolderUnusable}},
    {"FolderBelowAFile",
     [](const std::string& root) {
       WriteFile(root + "/plain", "not a folder\n");
       return root + "/plain/below";
     },
     {QORDiagnosticRules::SettingsFolderUnusable}},
    {"DanglingLink",
     [](const std::string& root) {
       EXPECT_EQ(::symlink((root + "/nowhere").c_str(), File(root).c_str()), 0);
       return root;
     },
     {}},
    {"LinkToAFile",
     [](const std::string& root) {
       WriteFile(root + "/real", "EnvImageType = 1\n");
       EXPECT_EQ(::symlink((root + "/real").c_str(), File(root).c_str()), 0);
       return root;
     },
     {}},
    {"FileIsAFolder",
     [](const std::string& root) {
       EXPECT_EQ(::mkdir(File(root).c_str(), 0700), 0);
       return root;
     },
     {QORDiagnosticRules::SettingsFileUnusable}},
    {"FileIsAFifo",
     [](const std::string& root) {
       EXPECT_EQ(::mkfifo(File(root).c_str(), 0600), 0);
       return root;
     },
     {QORDiagnosticRules::SettingsFileUnusable}},
    {"DefaultFolderMissing", [](const std::string&) { return std::string(); }, {}},
};

class SettingsAbsence : public testing::TestWithParam<Layout> {
protected:
  void TearDown() override { QORSettingRepository::SetSettingsDirectory(nullptr); }
  TempDir _root;
};

TEST_P(SettingsAbsence, GivesWhatOpeningTheFileGives) {
  const Layout& layout = GetParam();
  const std::string folder = layout.make(_root.path());
  qortest::ScopedEnv home("HOME", _root.file("home").c_str());
  qortest::ScopedEnv named("QOR_SETTINGS_DIR", nullptr);
  qortest::ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  QORSettingRepository::SetSettingsDirectory(folder.empty() ? nullptr : folder.c_str());
  const std::string path = File(QORSettingRepository::GetSettingsDirectory());

  // The plain look: the file opened and read whole.
  std::string contents;
  const bool reads = QORReadRegularFile(path, 1 << 20, contents);

  qortest::ListeningDiagnostics listening;
  QORDiagnostics::TakeWarnings();
  // Twice: an answer is never kept from one call to the next.
  for (int call = 0; call < 2; ++call) {
    QORSettingRepository* repository = QORSettingRepository::GetRepository(kName, 0, 1, nullptr);
    EXPECT_EQ(repository != nullptr, reads) << "call " << call;
    std::vector<std::string> rules;
    for (const QORDiagnostic& warning : QORDiagnostics::TakeWarnings()) rules.push_back(warning.rule);
    EXPECT_EQ(rules, layout.warnings) << "call " << call;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, SettingsAbsence, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

TEST(SettingsAbsenceThenPresence, AFileThatAppearsIsFoundAtTheNextCall) {
  TempDir folder;
  QORSettingRepository::SetSettingsDirectory(folder.path().c_str());
  const char* name = "AppearsLater";
  EXPECT_EQ(QORSettingRepository::GetRepository(name, 0, 1, nullptr), nullptr);
  WriteFile(folder.file(std::string(name) + ".conf"), "k = 5\n");
  QORSettingRepository* repository = QORSettingRepository::GetRepository(name, 0, 1, nullptr);
  ASSERT_NE(repository, nullptr);
  int value = 0;
  EXPECT_EQ(repository->ReadSetting("k", value), S_OK);
  EXPECT_EQ(value, 5);
  ASSERT_EQ(::unlink(folder.file(std::string(name) + ".conf").c_str()), 0);
  EXPECT_EQ(QORSettingRepository::GetRepository(name, 0, 1, nullptr), nullptr);
  QORSettingRepository::SetSettingsDirectory(nullptr);
}

}  // namespace
