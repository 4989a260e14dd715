// What export and preview do to the folder they write into: a link at an
// output name is replaced, never written through; a FIFO or a folder there
// is refused with a reason; side files are named by content, written once
// per content, never shared by two outputs and never too long.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "QORTestHostEnvironment.h"
#include "QORTestSupport.h"
#include "ZephmatArchives.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// What is planted at an output name before the command runs.
enum class Planted { SymlinkToOutside, DanglingSymlink, HardLinkToOutside, Fifo, Folder };

struct PlantedCase {
  std::string name;
  Planted planted;
  bool refused;      // exit 1 with the reason, else written in place
  std::string why;   // the reason's text when refused
};

void PrintTo(const PlantedCase& c, std::ostream* out) { *out << c.name; }

// One way of writing outputs: the command, and the folder it writes into.
struct Command {
  std::string name;
  std::vector<std::string> arguments;  // {ARCHIVE} and {OUT} are replaced
};

class PlantedAtOutputTest : public ::testing::TestWithParam<PlantedCase>, protected qortest::HostEnvironment {
protected:
  std::vector<std::string> Arguments(const Command& command, const std::string& archive, const std::string& out) {
    std::vector<std::string> arguments;
    for (std::string argument : command.arguments) {
      if (argument == "{ARCHIVE}") argument = archive;
      if (argument.starts_with("{OUT}")) argument = out + argument.substr(5);
      arguments.push_back(argument);
    }
    return arguments;
  }
};

TEST_P(PlantedAtOutputTest, EveryOutputName) {
  std::vector<QORZephArchive::Entry> shader;
  for (const auto& kind : qortest::ArchiveKinds())
    if (kind.name == "Shader") shader = kind.entries;
  const std::string archive = qortest::WriteZip(dir.file("shader.zeph"), shader);
  const std::string textured =
      qortest::WriteZip(dir.file("textured.zeph"), qortest::TexturedArchive("t.png", qortest::EncodePNG(2, 2, 3, qortest::TestPixels(2, 2, 3))));
  const std::vector<std::pair<Command, std::string>> commands = {
      {{"ExportGltf", {"export", "{ARCHIVE}", "--gltf", "{OUT}/o.gltf"}}, textured},
      {{"ExportGltfShader", {"export", "{ARCHIVE}", "--gltf", "{OUT}/o.gltf"}}, archive},
      {{"ExportGlb", {"export", "{ARCHIVE}", "--gltf", "{OUT}/o.glb"}}, archive},
      {{"Preview", {"preview", "{ARCHIVE}", "--out", "{OUT}"}}, archive},
  };
  const std::string outside = dir.file("outside");
  fs::create_directory(outside);
  int checked = 0;
  for (const auto& [command, input] : commands) {
    // The names this command writes, from a run into a clean folder.
    const std::string clean = dir.file(command.name + "-clean");
    fs::create_directory(clean);
    ASSERT_EQ(qortest::Zephmat({Arguments(command, input, clean)}).exitCode, 0) << command.name;
    for (const std::string& name : Names(clean)) {
      SCOPED_TRACE(command.name + ": " + name);
      const std::string folder = dir.file(command.name + "-" + std::to_string(checked++));
      fs::create_directory(folder);
      const std::string target = folder + "/" + name, victim = outside + "/" + std::to_string(checked);
      switch (GetParam().planted) {
        case Planted::SymlinkToOutside:
          qortest::WriteFile(victim, std::string("theirs"));
          fs::create_symlink(victim, target);
          break;
        case Planted::DanglingSymlink: fs::create_symlink(victim, target); break;
        case Planted::HardLinkToOutside:
          qortest::WriteFile(victim, std::string("theirs"));
          fs::create_hard_link(victim, target);
          break;
        case Planted::Fifo: ASSERT_EQ(mkfifo(target.c_str(), 0644), 0); break;
        case Planted::Folder: fs::create_directory(target); break;
      }
      const std::string errors = folder + ".err";
      const qortest::Run run = qortest::Zephmat(Arguments(command, input, folder), errors);
      const auto message = qortest::ReadFile(errors);
      const std::string text(message.begin(), message.end());
      struct stat info {};
      ASSERT_EQ(lstat(target.c_str(), &info), 0);
      if (GetParam().refused) {
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(text.find(name), std::string::npos) << text;
        EXPECT_NE(text.find(GetParam().why), std::string::npos) << text;
        EXPECT_FALSE(S_ISREG(info.st_mode)) << "the planted thing was replaced";
      } else {
        EXPECT_EQ(run.exitCode, 0) << text;
        EXPECT_TRUE(S_ISREG(info.st_mode)) << "still a link";
        EXPECT_EQ(info.st_nlink, 1u);
        // As long as the clean run's (the page's script carries the
        // import's temporary paths, which differ only in their letters).
        EXPECT_EQ(fs::file_size(target), fs::file_size(clean + "/" + name));
      }
      // Nothing reached past the link, and nothing half-written stays.
      if (GetParam().planted == Planted::DanglingSymlink) {
        EXPECT_FALSE(fs::exists(victim));
      } else if (fs::exists(victim)) {
        EXPECT_TRUE(qortest::ReadFile(victim) == qortest::ToBytes("theirs")) << "changed";
      }
      for (const std::string& left : Names(folder)) EXPECT_FALSE(left.starts_with(".zephmat-")) << left;
    }
  }
  EXPECT_EQ(checked, 3 + 4 + 3 + 6) << "every output name of every command";
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlantedAtOutputTest,
                         ::testing::Values(PlantedCase{"SymlinkToOutside", Planted::SymlinkToOutside, false, ""},
                                           PlantedCase{"DanglingSymlink", Planted::DanglingSymlink, false, ""},
                                           PlantedCase{"HardLinkToOutside", Planted::HardLinkToOutside, false, ""},
                                           PlantedCase{"Fifo", Planted::Fifo, true, "a FIFO is at that name"},
                                           PlantedCase{"Folder", Planted::Folder, true, "a folder is at that name"}),
                         [](const auto& info) { return info.param.name; });

class SideFilesTest : public ::testing::Test, protected qortest::HostEnvironment {};

TEST_F(SideFilesTest, OnePerDistinctContent) {
  // Three shader materials name the same shader bytes (under two entry
  // names) and the same image: one file each beside the output.
  const std::string archive = qortest::WriteZip(dir.file("shaders.zeph"), qortest::ShaderArchive(3));
  const std::string out = dir.file("out");
  fs::create_directory(out);
  const qortest::Run run = qortest::Zephmat({"export", archive, "--gltf", out + "/s.glb"});
  ASSERT_EQ(run.exitCode, 0) << run.out;
  std::vector<std::string> names = Names(out);
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 3u) << ::testing::PrintToString(names);
  EXPECT_TRUE(names[0].starts_with("s-glow-") && names[0].ends_with(".glsl")) << names[0];
  EXPECT_TRUE(names[1].starts_with("s-pattern-") && names[1].ends_with(".bmp")) << names[1];
  EXPECT_EQ(names[2], "s.glb");
}

TEST_F(SideFilesTest, TwoStemsNeverShareAFile) {
  // "t 1" and "t_1" once mapped to the same side files: the second export
  // changed the first one's textures.
  const std::string first = qortest::WriteZip(
      dir.file("first.zeph"), qortest::TexturedArchive("tex.png", qortest::EncodePNG(2, 2, 3, qortest::TestPixels(2, 2, 3))));
  const std::string second = qortest::WriteZip(
      dir.file("second.zeph"), qortest::TexturedArchive("tex.png", qortest::EncodePNG(2, 1, 3, qortest::TestPixels(2, 1, 3))));
  const std::string out = dir.file("out");
  fs::create_directory(out);
  ASSERT_EQ(qortest::Zephmat({"export", first, "--gltf", out + "/t 1.gltf"}).exitCode, 0);
  const auto before = qortest::FolderContents(out);
  ASSERT_EQ(qortest::Zephmat({"export", second, "--gltf", out + "/t_1.gltf"}).exitCode, 0);
  const auto after = qortest::FolderContents(out);
  for (const auto& [name, bytes] : before) {
    ASSERT_TRUE(after.count(name)) << name;
    EXPECT_TRUE(after.at(name) == bytes) << name << " changed";
  }
  EXPECT_EQ(after.size(), 2 * before.size());
  // Each still reads whole, with its own texture.
  for (const char* name : {"t 1.gltf", "t_1.gltf"}) {
    const qortest::Run validator = qortest::Shell(qortest::Quote(NODE_EXECUTABLE) + " " +
                                                  qortest::Quote(WEB_DIR "/validate-gltf.mjs") + " " +
                                                  qortest::Quote(out + "/" + name));
    EXPECT_EQ(validator.exitCode, 0) << validator.out;
  }
}

TEST_F(SideFilesTest, LongestTextureNameExports) {
  // An entry name of 255 bytes, the longest a file may have.
  const std::string image = std::string(251, 'x') + ".png";
  const std::string archive = qortest::WriteZip(
      dir.file("long.zeph"), qortest::TexturedArchive(image, qortest::EncodePNG(2, 2, 3, qortest::TestPixels(2, 2, 3))));
  const std::string out = dir.file("out");
  fs::create_directory(out);
  for (const std::string& name : {std::string("a.gltf"), std::string(250, 'o') + ".gltf"}) {
    SCOPED_TRACE(name.size());
    const qortest::Run run = qortest::Zephmat({"export", archive, "--gltf", out + "/" + name});
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const qortest::Run validator = qortest::Shell(qortest::Quote(NODE_EXECUTABLE) + " " +
                                                  qortest::Quote(WEB_DIR "/validate-gltf.mjs") + " " +
                                                  qortest::Quote(out + "/" + name));
    EXPECT_EQ(validator.exitCode, 0) << validator.out;
  }
  for (const std::string& name : Names(out)) EXPECT_LE(name.size(), 255u) << name;
}

}  // namespace
