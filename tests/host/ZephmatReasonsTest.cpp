// Every way an element can fail, an entry be damaged or a run be refused,
// through zephmat: the reason it prints (table, show, JSON) and the exit
// code it gives.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "QORTestHostEnvironment.h"
#include "QORTestSupport.h"
#include "ZephmatRun.h"

using nlohmann::json;
using qortest::TextEntry;
using qortest::HostRun;
using qortest::ParseReport;
using qortest::Zephmat;

namespace {

using Entries = std::vector<QORZephArchive::Entry>;

const std::string kProperties =
    "<P Name=\"AmbientCoef\" Value=\"0.1\"/><P Name=\"AmbientColor\" Value=\"[0.1,0.2,0.3]\"/>"
    "<P Name=\"DiffuseCoef\" Value=\"0.5\"/><P Name=\"DiffuseColor\" Value=\"[0.4,0.5,0.6]\"/>"
    "<P Name=\"SpecularCoef\" Value=\"0.5\"/><P Name=\"SpecularColor\" Value=\"[1,1,1]\"/>"
    "<P Name=\"SpecularExponent\" Value=\"1\"/><P Name=\"Transparency\" Value=\"0\"/>"
    "<P Name=\"Reflectivity\" Value=\"0.1\"/>";

// Wraps parameters into a domain entry. The alias is what the importer looks for: the
// NoRenderingFeature case passes the same parameters under another alias and gets no material.
std::string Feature(const std::string& properties) {
  return "<Domain><F Alias=\"RenderingFeature\">" + properties + "</F></Domain>";
}

// Gives parameters, not a finished entry, so the result still has to go through Feature. It leaves
// PreviewType out, which a texture placed by a connection needs and one reached through a plain
// MaterialId does not; MissingPreviewTypeOfAPlacedTexture depends on that gap.
std::string Texture(const std::string& urn, const std::string& extra = "") {
  return kProperties + "<P Name=\"TextureImage\" Value=\"" + urn +
         "\"/><P Name=\"WrappingModeU\" Value=\"1\"/><P Name=\"WrappingModeV\" Value=\"1\"/>" + extra;
}

// An empty argument leaves its whole PLMRelation out instead of writing an empty id, which is how
// ConnectionWithoutOccurrence gets a connection with a reference and no occurrence.
std::string Connection(const std::string& reference, const std::string& occurrence) {
  std::string text = "<QORMatConnection>";
  if (!reference.empty())
    text += "<PLMRelation><C_Role>QORMaterialToReferenceLink</C_Role><Ids><id>" + reference + "</id></Ids></PLMRelation>";
  if (!occurrence.empty())
    text += "<PLMRelation><C_Role>QORMaterialDressByLink</C_Role><Ids><id>" + occurrence + "</id></Ids></PLMRelation>";
  return text + "</QORMatConnection>";
}

// An archive whose one material-bearing element holds children; reference
// 1 names domain entry D.zeph, image 7 the entry imageName.
Entries OneElement(const std::string& children, const std::string& domain, const std::string& imageName = "tex.png",
                   const qortest::Bytes& image = qortest::EncodePNG(2, 2, 3, qortest::TestPixels(2, 2, 3))) {
  // The order is fixed, because cases remove or replace entries by position: 0 is the reference
  // list, 2 the domain entry, 3 the image. An entry inserted before these would make those cases
  // damage something else. An image name with a slash appears as given in the image list, while
  // its bytes are stored as sub.png, so the archive itself holds no entry with a path in its name.
  return {
      TextEntry("QORMaterialRef.zeph",
                "<Refs><QORMaterialRef><QORMatReference id=\"1\"/>"
                "<MaterialDomain associatedFile=\"urn:a:D.zeph\"/></QORMaterialRef></Refs>"),
      TextEntry("QORRepImage.zeph", "<R><QORRepImage><QORRepresentationImage id=\"7\" associatedFile=\"urn:a:" +
                                        imageName + "\"/></QORRepImage></R>"),
      TextEntry("D.zeph", domain),
      qortest::BinaryEntry(imageName.find('/') == std::string::npos ? imageName : "sub.png", image),
      TextEntry("Product.xml", "<Product><Face>" + children + "</Face></Product>"),
  };
}

// The reference is text, not a number, so that a case can also write something like "x" after the
// # sign.
std::string Id(const std::string& reference) { return "<MaterialId id=\"urn:a:QORMaterialRef.zeph#" + reference + "\"/>"; }

// What a case needs besides its archive: options and environment.
struct RunSetup {
  // Added behind the archive's name on the command line, in the same order for the table, show and
  // JSON runs.
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> environment;  // value "" unsets
};

// One row for each way to fail. The archive and the setup are functions, so a row's files are
// built inside its own test, and the setup can name paths in that test's temporary folder, which
// does not exist yet when the table is initialised.
struct ElementFailure {
  const char* name;
  std::function<Entries()> archive;
  std::function<RunSetup(const std::string& folder)> setup;
  // Compared whole, unlike the reason below, which may be any part of the printed text. Several
  // rows share a rule, for instance file-open, and are told apart by their reason.
  const char* rule;    // of the reason the element's JSON must carry
  const char* reason;  // text the table, show and JSON must contain
};

// GoogleTest builds the test's name from this, so each row's name has to be unique and made of
// letters, digits or underscores.
std::string ElementFailureName(const ::testing::TestParamInfo<ElementFailure>& info) { return info.param.name; }
// Without this overload GoogleTest would print a row as raw bytes. It is found by
// argument-dependent lookup, so it has to stay in the namespace of the row's type.
void PrintTo(const ElementFailure& row, std::ostream* out) { *out << row.name; }

// The host runs with nothing of the machine's own.
class ZephmatReasons : public qortest::ValidatedReports, protected qortest::HostEnvironment {
protected:
  // Keeps escape sequences out of the output that the tests compare. A test that wants colour
  // unsets the variable in an inner scope, and the value 1 is back when that scope ends.
  qortest::ScopedEnv noColour{"NO_COLOR", "1"};
};

// Adds the parameter with WithParamInterface and not TestWithParam, because the fixture already
// derives from GoogleTest's Test class and a second one would make that base ambiguous.
class ElementFailures : public ZephmatReasons, public ::testing::WithParamInterface<ElementFailure> {};

RunSetup NoSetup(const std::string&) { return {}; }

// A file planted at the name the texture is extracted to.
RunSetup Planted(const std::string& folder, const std::function<void(const std::string& path)>& plant) {
  // The folder has to exist before plant runs, since plant creates something inside it. The
  // planted name is OneElement's default image name, so this works only for archives that keep
  // that default; with another name the import would never meet the planted file.
  const std::string extract = folder + "/extract";
  mkdir(extract.c_str(), 0755);
  plant(extract + "/tex.png");
  return {{"--extract-dir", extract}, {}};
}

// Image id 7 is the one OneElement's image list defines. This is built during static
// initialisation from kProperties, which therefore has to be defined above it in the same source
// file.
const std::string kTextured = Feature(Texture("urn:a:QORRepImage.zeph#7"));

// Every row starts from OneElement, so there is exactly one element and it is the one that fails;
// the test's counts, such as "1 of 1 elements", rest on that. A new row should break one thing and
// leave the steps before it working, or an earlier reason is reported instead.
const ElementFailure kElementFailures[] = {
    {"NoMaterialReferenceOfThatNumber", [] { return OneElement(Id("99"), Feature(kProperties)); }, NoSetup,
     "no-material-reference", "no material reference 99 in QORMaterialRef.zeph"},
    {"MaterialIdWithoutNumber", [] { return OneElement(Id("x"), Feature(kProperties)); }, NoSetup,
     "material-id-without-number", "names no material reference number"},
    {"MaterialReferencesEntryMissing",
     [] {
       // Position 0 is the reference list, so the element's MaterialId points into an entry that
       // is gone.
       Entries entries = OneElement(Id("1"), Feature(kProperties));
       entries.erase(entries.begin());
       return entries;
     },
     NoSetup, "entry-missing", "no entry 'QORMaterialRef.zeph' in the archive"},
    {"DomainEntryMissing",
     [] {
       // Position 2 is D.zeph. The reference to it still resolves, so the failure is reported as a
       // domain entry that cannot be used and not under the entry-missing rule.
       Entries entries = OneElement(Id("1"), Feature(kProperties));
       entries.erase(entries.begin() + 2);
       return entries;
     },
     NoSetup, "domain-entry-unusable", "material reference 1 names domain entry 'D.zeph', which cannot be used"},
    {"NoMaterialDomain",
     [] {
       // Reference 1 stays in the list and loses only its MaterialDomain, so the lookup by number
       // succeeds and the next step fails.
       Entries entries = OneElement(Id("1"), Feature(kProperties));
       entries[0] = TextEntry("QORMaterialRef.zeph", "<Refs><QORMaterialRef><QORMatReference id=\"1\"/></QORMaterialRef></Refs>");
       return entries;
     },
     NoSetup, "no-material-domain", "material reference 1 has no MaterialDomain"},
    {"NoRenderingFeature", [] { return OneElement(Id("1"), "<Domain><F Alias=\"Other\">" + kProperties + "</F></Domain>"); },
     NoSetup, "no-rendering-feature", "has no element with Alias=\"RenderingFeature\""},
    {"MissingValueTheBuilderNeeds",
     [] { return OneElement(Id("1"), Feature("<P Name=\"AmbientCoef\" Value=\"0.1\"/>")); }, NoSetup,
     "missing-value", "gives no AmbientColor, DiffuseCoef"},
    {"MissingWrappingMode",
     [] { return OneElement(Id("1"), Feature(kProperties + "<P Name=\"TextureImage\" Value=\"urn:a:QORRepImage.zeph#7\"/>")); },
     NoSetup, "missing-value", "gives no WrappingModeU, WrappingModeV"},
    {"MissingPreviewTypeOfAPlacedTexture", [] { return OneElement(Connection("urn:a:QORMaterialRef.zeph#1", "1"), kTextured); },
     NoSetup, "missing-value", "gives no PreviewType"},
    {"ImageIdNotInTheImageList", [] { return OneElement(Id("1"), Feature(Texture("urn:a:QORRepImage.zeph#8"))); }, NoSetup,
     "image-id-unknown", "image id 8 is not in QORRepImage.zeph"},
    {"ImageEntryNameWithASlash", [] { return OneElement(Id("1"), kTextured, "sub/tex.png"); }, NoSetup,
     "entry-name-not-plain", "image entry name 'sub/tex.png' is not a plain file name"},
    {"ImageEntryMissing",
     [] {
       // Position 3 is the image. The image list still maps id 7 to tex.png, so the id resolves
       // and the search for the entry is what fails.
       Entries entries = OneElement(Id("1"), kTextured);
       entries.erase(entries.begin() + 3);
       return entries;
     },
     NoSetup, "entry-missing", "no entry 'tex.png' in the archive"},
    {"ImageNotDecodable", [] { return OneElement(Id("1"), kTextured, "tex.png", qortest::ToBytes("not an image")); },
     NoSetup, "image-undecodable", "does not load as an image"},
    {"DamagedPNG",
     [] {
       // A PNG ends with a 12-byte IEND chunk, so cutting 20 bytes removes that chunk and the 8
       // bytes before it. The signature and the header remain, so the data is still taken for a
       // PNG and the reason carries libpng's own message, unlike the plain text of the case above.
       qortest::Bytes png = qortest::EncodePNG(2, 2, 3, qortest::TestPixels(2, 2, 3));
       png.resize(png.size() - 20);
       return OneElement(Id("1"), kTextured, "tex.png", png);
     },
     NoSetup, "image-undecodable", "libpng: "},
    {"WriteRefusedSymbolicLink", [] { return OneElement(Id("1"), kTextured); },
     [](const std::string& folder) {
       // The link's target is never created. symlink does not need it to exist, and the refusal is
       // about the link itself, not about what it leads to.
       return Planted(folder, [&](const std::string& path) { symlink((folder + "/elsewhere").c_str(), path.c_str()); });
     },
     "file-open", "a symbolic link is at that name"},
    {"WriteRefusedHardLink", [] { return OneElement(Id("1"), kTextured); },
     [](const std::string& folder) {
       // link needs an existing file, so the other name is written first. The file then has two
       // names, which is the number the reason prints.
       return Planted(folder, [&](const std::string& path) {
         qortest::WriteFile(folder + "/other", std::string("x"));
         link((folder + "/other").c_str(), path.c_str());
       });
     },
     "file-open", "a hard link: the file has 2 names"},
    {"WriteRefusedFolderAtTheName", [] { return OneElement(Id("1"), kTextured); },
     [](const std::string& folder) { return Planted(folder, [](const std::string& path) { mkdir(path.c_str(), 0755); }); },
     "file-open", "Is a directory"},
    {"ShaderModeOff",
     [] {
       // The shader source travels in the image's place: id 7 names s.glsl, and
       // ExternalShaderFileLink points to that id. The source itself is an ordinary short one, so
       // the mode set through the environment is what refuses it.
       Entries entries = OneElement(Id("1"), Feature("<P Name=\"ExternalShaderFileLink\" Value=\"urn:a:QORRepImage.zeph#7\"/>"),
                                    "s.glsl", qortest::ToBytes("uniform float x;"));
       return entries;
     },
     [](const std::string&) { return RunSetup{{}, {{"QOR_SHADER_MODE", "0"}}}; }, "shader-mode-off",
     "external shaders are not available (shader mode 0)"},
    {"ShaderNotGenerated",
     [] {
       // Larger than any shader source the platform reads.
       return OneElement(Id("1"), Feature("<P Name=\"ExternalShaderFileLink\" Value=\"urn:a:QORRepImage.zeph#7\"/>"),
                         "s.glsl", qortest::Bytes(1024 * 1024 + 1, ' '));
     },
     NoSetup, "shader-not-generated", "no shader generated from"},
    {"ShaderFileNotExtracted",
     [] { return OneElement(Id("1"), Feature("<P Name=\"ExternalShaderFileLink\" Value=\"urn:a:QORRepImage.zeph#8\"/>")); },
     NoSetup, "shader-not-extracted", "image id 8 is not in QORRepImage.zeph"},
    {"OccurrenceNotInTheTable", [] { return OneElement(Connection("urn:a:QORMaterialRef.zeph#1", "A B"), Feature(kProperties)); },
     NoSetup, "connection-dropped", "occurrence ids 'A B' are not in the occurrence table"},
    {"ConnectionWithoutOccurrence", [] { return OneElement(Connection("urn:a:QORMaterialRef.zeph#1", ""), Feature(kProperties)); },
     NoSetup, "connection-incomplete", "QORMatConnection 1 names no occurrence ids"},
    {"MaterialIdAndConnectionMixed",
     [] { return OneElement(Id("1") + Connection("urn:a:QORMaterialRef.zeph#1", "1"), Feature(kProperties)); }, NoSetup,
     "mixed-children", "an element gives one kind only"},
};

// An element may carry several reasons, so it is enough that one of them has the rule.
bool HasRule(const json& reasons, const std::string& rule) {
  for (const auto& reason : reasons)
    if (reason["rule"] == rule) return true;
  return false;
}

std::string Dump(const json& value) { return value.dump(); }

// The reasons' messages and causes as plain text.
std::string Texts(const json& reasons) {
  // A row's text may stand in the message or in the cause, so both are joined, one reason to a
  // line. A reason without a cause is allowed and leaves empty parentheses; one without a message
  // is not.
  std::string text;
  for (const auto& reason : reasons)
    text += reason["message"].get<std::string>() + " (" + reason.value("cause", std::string()) + ")\n";
  return text;
}

// Runs zephmat four times on the same archive: as a table, with --strict, with show and as JSON. A
// failed element alone leaves the exit code at 0; only --strict turns it into 3.
TEST_P(ElementFailures, ReasonInTableShowAndJson) {
  const ElementFailure& row = GetParam();
  const std::string archive = qortest::WriteZip(dir.file("a.zeph"), row.archive());
  const RunSetup setup = row.setup(dir.path());
  // The variables have to stay set for all four runs, so their guards live until the test ends.
  // They are held by pointer so that the growing vector moves pointers and not the guards, whose
  // destructors restore the old values.
  std::vector<std::unique_ptr<qortest::ScopedEnv>> environment;
  for (const auto& [name, value] : setup.environment)
    environment.push_back(std::make_unique<qortest::ScopedEnv>(name.c_str(), value.empty() ? nullptr : value.c_str()));

  // The archive comes first and the options after it. The show run below puts its command word in
  // front of this same list.
  std::vector<std::string> arguments{archive};
  arguments.insert(arguments.end(), setup.arguments.begin(), setup.arguments.end());
  const HostRun table = Zephmat(arguments);
  EXPECT_EQ(table.exitCode, 0) << table.err;
  EXPECT_NE(table.out.find(row.reason), std::string::npos) << table.out;

  // The strict run works on its own copy of the arguments, so that --strict does not leak into the
  // show and JSON runs, which expect exit code 0.
  std::vector<std::string> strict = arguments;
  strict.push_back("--strict");
  const HostRun strictRun = Zephmat(strict);
  EXPECT_EQ(strictRun.exitCode, 3);
  EXPECT_NE(strictRun.err.find("zephmat: 1 of 1 elements gave no material"), std::string::npos) << strictRun.err;

  std::vector<std::string> show{"show"};
  show.insert(show.end(), arguments.begin(), arguments.end());
  const HostRun shown = Zephmat(show);
  EXPECT_EQ(shown.exitCode, 0);
  EXPECT_NE(shown.out.find(row.reason), std::string::npos) << shown.out;

  // The dash sends the report to standard output, so what the run printed can be parsed as it is.
  std::vector<std::string> asJson = arguments;
  asJson.insert(asJson.end(), {"--json", "-"});
  const HostRun run = Zephmat(asJson);
  EXPECT_EQ(run.exitCode, 0);
  const json report = ParseReport(run.out);
  // This and the size check stop the test at once, because the lines after them index into the
  // report, and a constant JSON value must not be indexed by a key or position it lacks.
  ASSERT_TRUE(report.is_object()) << run.out;
  ASSERT_EQ(report["elements"].size(), 1u);
  const json& element = report["elements"][0];
  // The failing counterpart of the 0x00000000 that the table prints for an element that got its
  // material.
  EXPECT_EQ(element["result"], "0x80004005");
  EXPECT_TRUE(HasRule(element["reasons"], row.rule)) << Dump(element["reasons"]);
  EXPECT_NE(Texts(element["reasons"]).find(row.reason), std::string::npos) << Dump(element["reasons"]);
}

// The names come out as EveryWay/ElementFailures.ReasonInTableShowAndJson/DamagedPNG, for example,
// which is the form a test filter needs to run a single row.
INSTANTIATE_TEST_SUITE_P(EveryWay, ElementFailures, ::testing::ValuesIn(kElementFailures), ElementFailureName);

// Kept apart from the table of failures because it has to be skipped for root, whom file
// permissions do not stop.
TEST_F(ZephmatReasons, PermissionsRefuseTheWrite) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes whatever the permissions say";
  const std::string archive = qortest::WriteZip(dir.file("a.zeph"), OneElement(Id("1"), kTextured));
  // The content is written before the mode is changed, since a file of mode 0444 could no longer
  // be opened for writing here either. Planted returns the option and its folder as two arguments,
  // which are passed on one by one.
  const RunSetup setup = Planted(dir.path(), [](const std::string& path) {
    qortest::WriteFile(path, std::string("old"));
    chmod(path.c_str(), 0444);
  });
  const HostRun run = Zephmat({archive, setup.arguments[0], setup.arguments[1]});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("Permission denied"), std::string::npos) << run.out;
}

// A file size limit of zero makes every write fail as a full disk would;
// the shell ignores the signal so that the write reports the error.
TEST_F(ZephmatReasons, WriteThatRunsOutOfRoomSaysSo) {
  const std::string archive = qortest::WriteZip(dir.file("a.zeph"), OneElement(Id("1"), kTextured));
  // An ignored signal stays ignored across exec, and exec also makes the status read below
  // zephmat's own and not the shell's. The limit applies to regular files, so the table still
  // comes through the pipe. It is set in the child only, after the archive has been written. The
  // paths stand in single quotes inside a double-quoted string, so they must hold no quotes,
  // dollar signs or backquotes.
  const std::string command = "trap '' XFSZ; ulimit -f 0; exec '" + std::string(ZEPHMAT_FILE) + "' '" + archive +
                              "' --extract-dir '" + dir.file("x") + "' 2>/dev/null";
  FILE* pipe = popen(("sh -c \"" + command + "\"").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  // Everything is read until end of file before pclose, because a child that still has output to
  // write would fail once the reading end is closed.
  std::string out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // pclose gives a wait status and not an exit code, so it has to be taken apart with the W
  // macros.
  const int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // "File too large" is the system's text for EFBIG, the error a write past the size limit returns
  // when the signal is ignored. The first check wants the path and this cause, the second the
  // entry that was lost.
  EXPECT_NE(out.find("writing '" + dir.file("x") + "/tex.png' failed (File too large)"), std::string::npos) << out;
  EXPECT_NE(out.find("entry 'tex.png' could not be written to"), std::string::npos) << out;
}

}  // namespace

namespace {

// Runs that must not go on, or archives not read in full: exit code and the
// message on standard error.
struct RunFailure {
  const char* name;
  // Makes what the run needs in folder and returns zephmat's arguments.
  std::function<std::vector<std::string>(const std::string& folder)> prepare;
  // 1 in these rows stands for a run that failed or an archive not read in full, 2 for a command
  // line without a usable archive name.
  int exitCode;
  // Any part of standard error; the test separately requires that the output begins with the
  // program's name.
  const char* message;
};

std::string RunFailureName(const ::testing::TestParamInfo<RunFailure>& info) { return info.param.name; }
void PrintTo(const RunFailure& row, std::ostream* out) { *out << row.name; }

class RunFailures : public ZephmatReasons, public ::testing::WithParamInterface<RunFailure> {};

// Textured on purpose: a successful import extracts tex.png, so a test can tell from that file
// whether an import took place.
Entries Good() { return OneElement(Id("1"), kTextured); }

std::string GoodArchive(const std::string& folder) { return qortest::WriteZip(folder + "/a.zeph", Good()); }

// The stored archive with one byte of an entry's data changed: its CRC no
// longer matches.
std::string CrcDamaged(const std::string& folder) {
  // The damage goes into an extra entry that no other entry refers to, so the material can still
  // be imported and the tests can tell a damaged entry from a failed element.
  Entries entries = Good();
  entries.push_back(TextEntry("Extra.xml", "<Extra>DAMAGE-HERE</Extra>"));
  // The last argument stores the entries uncompressed, so the marker stands in the file as plain
  // bytes and can be searched for.
  const std::string path = qortest::WriteZip(folder + "/a.zeph", entries, true);
  qortest::Bytes bytes = qortest::ReadFile(path);
  const std::string marker = "DAMAGE-HERE";
  // The marker's first letter changes from D to d. The length stays the same, so the archive's
  // offsets still hold, and the entry would still be well-formed XML; the checksum is the one
  // thing that no longer fits. Were the marker not found, the archive would stay good and the
  // tests expecting a CRC error would fail.
  auto at = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
  if (at != bytes.end()) *at = 'd';
  qortest::WriteFile(path, bytes);
  return path;
}

// Each function prepares its files in the test's folder and returns the command line, so a row can
// also pass paths that are missing or of the wrong kind.
const RunFailure kRunFailures[] = {
    {"EntryWithCrcMismatch", [](const std::string& f) { return std::vector<std::string>{CrcDamaged(f)}; }, 1,
     "entry 'Extra.xml' cannot be read: CRC error"},
    {"MalformedXmlEntry",
     [](const std::string& f) {
       // No element refers to this entry. It still makes the run exit with 1, since a damaged
       // entry anywhere means the archive was not read in full.
       Entries entries = Good();
       entries.push_back(TextEntry("Broken.xml", "<a><b></a>"));
       return std::vector<std::string>{qortest::WriteZip(f + "/a.zeph", entries)};
     },
     1, "entry 'Broken.xml' is not well-formed XML: Start-end tags mismatch"},
    {"ZephEntryThatIsNoXml",
     [](const std::string& f) {
       // An entry whose name ends in .zeph is expected to be XML, so plain words count as damage
       // here, while the PNG in the same archive does not.
       Entries entries = Good();
       entries.push_back(TextEntry("Notes.zeph", "plain words"));
       return std::vector<std::string>{qortest::WriteZip(f + "/a.zeph", entries)};
     },
     1, "entry 'Notes.zeph' is not well-formed XML"},
    {"EmptyZip",
     [](const std::string& f) {
       // The 4-byte signature and 18 zero bytes make the 22-byte end record of a zip with no
       // entries. That is a valid archive, so it gets its own message and not the one for a file
       // that is no zip.
       qortest::WriteFile(f + "/a.zeph", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
       return std::vector<std::string>{f + "/a.zeph"};
     },
     1, "the zip archive holds no entries"},
    {"EmptyFile",
     [](const std::string& f) {
       // A file of no bytes lacks even the end record, so it is refused as no zip at all, unlike
       // the archive without entries above.
       qortest::WriteFile(f + "/a.zeph", std::string());
       return std::vector<std::string>{f + "/a.zeph"};
     },
     1, "Not a zip archive"},
    {"FolderAsTheArchive", [](const std::string& f) { return std::vector<std::string>{f}; }, 1, "Is a directory"},
    {"MissingArchive", [](const std::string& f) { return std::vector<std::string>{f + "/none.zeph"}; }, 1,
     "No such file or directory"},
    {"EmptyArchiveName", [](const std::string&) { return std::vector<std::string>{""}; }, 2, "no archive given"},
    {"ExtractDirIsAFile",
     [](const std::string& f) {
       qortest::WriteFile(f + "/file", std::string("x"));
       return std::vector<std::string>{GoodArchive(f), "--extract-dir", f + "/file"};
     },
     1, "--extract-dir " },
    {"ExtractDirCannotBeMade",
     [](const std::string& f) {
       // The parent of the wanted folder is a regular file, so making the folder fails with "Not a
       // directory". In the case before, the path itself exists and is the file.
       qortest::WriteFile(f + "/file", std::string("x"));
       return std::vector<std::string>{GoodArchive(f), "--extract-dir", f + "/file/sub"};
     },
     1, "cannot make the folder: Not a directory"},
    {"QORTempMissing",
     [](const std::string& f) {
       // With no --extract-dir given, this variable decides where files go. It is set directly
       // because a row can return only arguments, and it takes effect because the row's function
       // runs before zephmat starts.
       setenv("QORTemp", (f + "/missing").c_str(), 1);  // the fixture restores it
       return std::vector<std::string>{GoodArchive(f)};
     },
     1, "cannot extract files there: No such file or directory"},
    {"JsonIntoAMissingFolder",
     [](const std::string& f) {
       // The folder named no is never created, so the report cannot be opened for writing.
       return std::vector<std::string>{GoodArchive(f), "--json", f + "/no/report.json", "--extract-dir", f + "/x"};
     },
     1, "/no/report.json: No such file or directory"},
    {"JsonOntoAFolder", [](const std::string& f) { return std::vector<std::string>{GoodArchive(f), "--json", f}; }, 1,
     "Is a directory"},
    {"OccurrencesFileMissing",
     [](const std::string& f) { return std::vector<std::string>{GoodArchive(f), "--occurrences", f + "/o.tsv"}; }, 1,
     "cannot read the occurrences file"},
};

TEST_P(RunFailures, ExitCodeAndMessage) {
  const RunFailure& row = GetParam();
  // The row's function is evaluated as the argument, so all files and variables are in place
  // before the program starts.
  const HostRun run = Zephmat(row.prepare(dir.path()));
  EXPECT_EQ(run.exitCode, row.exitCode) << run.err;
  EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
  // Searching backwards from position 0 can match only at the very start, so this is a test that
  // the text begins with the prefix.
  EXPECT_EQ(run.err.rfind("zephmat: ", 0), 0u) << run.err;
}

INSTANTIATE_TEST_SUITE_P(EveryWay, RunFailures, ::testing::ValuesIn(kRunFailures), RunFailureName);

TEST_F(ZephmatReasons, OutputIsCheckedBeforeTheImport) {
  const std::string extract = dir.file("x");
  // The archive is good and would extract tex.png. The missing file therefore shows that the bad
  // report path stopped the run before anything was extracted.
  const HostRun run = Zephmat({GoodArchive(dir.path()), "--json", dir.file("no/report.json"), "--extract-dir", extract});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_FALSE(qortest::FileExists(extract + "/tex.png"));
}

TEST_F(ZephmatReasons, DamagedEntriesAreListedInTableAndJson) {
  // Runs the same damaged archive twice, as a table and as JSON. Both exit with 1 although the
  // import goes on, because the exit code reports the incomplete reading.
  const std::string archive = CrcDamaged(dir.path());
  HostRun run = Zephmat({archive});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.out.find("damaged entry: Extra.xml: entry 'Extra.xml' cannot be read (CRC error)"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("the archive was not read in full"), std::string::npos) << run.out;

  run = Zephmat({archive, "--json", "-"});
  EXPECT_EQ(run.exitCode, 1);
  const json report = ParseReport(run.out);
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(report["read_in_full"], false);
  ASSERT_EQ(report["damaged_entries"].size(), 1u);
  // The table puts everything into one sentence with the cause in parentheses; the report keeps
  // the entry, the rule and the cause in separate fields, so each is checked alone.
  EXPECT_EQ(report["damaged_entries"][0]["entry"], "Extra.xml");
  EXPECT_EQ(report["damaged_entries"][0]["rule"], "entry-unreadable");
  EXPECT_EQ(report["damaged_entries"][0]["cause"], "CRC error");
  // The rest of the archive is still imported.
  EXPECT_FALSE(report["elements"][0]["material"].is_null());
}

// Settings the plug-in cannot use as they are: the warning it gives (once,
// on standard error and in the report) against what the material then
// reflects. The import goes on (exit 0).
enum class Reflects { SettingsImage, BuiltInMap, Nothing };

// The settings text is a small template that the test fills in, because the paths are known only
// once the test has its folder. A null message also demands that standard error stays empty.
struct SettingsWarning {
  const char* name;
  // MaterialOptionsSettings.conf, "@" for the folder missing; %IMAGE% is a
  // 2x2 PNG's path, %TEXT% a text file's, %DIR% the folder holding both.
  const char* file;
  const char* message;  // null: no warning at all
  // Checked against the path of the material's texture image in the report, so the warning's
  // wording is held to what the import really did.
  Reflects reflects;
};

std::string SettingsWarningName(const ::testing::TestParamInfo<SettingsWarning>& info) { return info.param.name; }
void PrintTo(const SettingsWarning& row, std::ostream* out) { *out << row.name; }

class SettingsWarnings : public ZephmatReasons, public ::testing::WithParamInterface<SettingsWarning> {};

// Over the settings file's size bound (1 MiB): the comment lines alone.
std::string Oversized(const std::string& settings) {
  // The real settings stay in front and comment lines of 101 bytes follow until the text passes
  // 1048576 bytes. If the size bound were not applied, the settings would be valid and the image
  // would be reflected, which the row would catch.
  std::string text = settings;
  while (text.size() <= (1u << 20)) text += "# " + std::string(98, 'x') + "\n";
  return text;
}

// The same missing path ends differently by type: with type 0 it is used as written, fails to load
// and nothing is reflected; with type 1 it does not resolve, is dropped, and the built-in map
// takes over. Likewise a type that is no int, such as 99999999999, counts as 0 and keeps the
// image, while 7 is a number but no known type and loses it.
const SettingsWarning kSettingsWarnings[] = {
    {"TypeZero", "EnvImagePath = %IMAGE%\nEnvImageType = 0\n", nullptr, Reflects::SettingsImage},
    {"TypeOne", "EnvImagePath = %DIR%/sub/../sky.png\nEnvImageType = 1\n", nullptr, Reflects::SettingsImage},
    {"TypeOutOfRange", "EnvImagePath = %IMAGE%\nEnvImageType = 99999999999\n",
     "EnvImageType \"99999999999\" is not a number (a whole number within int range); taken as 0: EnvImagePath is "
     "used as written",
     Reflects::SettingsImage},
    {"TypeNotANumber", "EnvImagePath = %IMAGE%\nEnvImageType = one\n", "EnvImageType \"one\" is not a number",
     Reflects::SettingsImage},
    {"TypeNeitherZeroNorOne", "EnvImagePath = %IMAGE%\nEnvImageType = 7\n",
     "EnvImageType 7 is neither 0 nor 1; EnvImagePath is ignored and the built-in environment map is used",
     Reflects::BuiltInMap},
    {"FileOverTheSizeBound", "@big",
     "cannot be used (it is larger than 1 MiB); it is ignored and the defaults apply", Reflects::BuiltInMap},
    {"ImageMissing", "EnvImagePath = /no/such/sky.png\n",
     "EnvImagePath /no/such/sky.png cannot be read as an image (No such file or directory); materials reflect no "
     "environment",
     Reflects::Nothing},
    {"ImageIsATextFile", "EnvImagePath = %TEXT%\n", "cannot be read as an image", Reflects::Nothing},
    {"TypeOnePathDoesNotResolve", "EnvImagePath = /no/such/sky.png\nEnvImageType = 1\n",
     "(EnvImageType 1) does not resolve to a real path", Reflects::BuiltInMap},
    {"LineWithoutEquals", "EnvImagePath\n", ":1: not \"key = value\"; the line is ignored", Reflects::BuiltInMap},
    {"FolderMissing", "@", "cannot be used: No such file or directory; the defaults apply", Reflects::BuiltInMap},
};

TEST_P(SettingsWarnings, WarningSaysWhatTheMaterialReflects) {
  const SettingsWarning& row = GetParam();
  // Only the name for now. The folder is made further down, unless the row is about its absence.
  const std::string folder = dir.file("settings");
  const std::string image = dir.file("sky.png"), textFile = dir.file("sky.txt");
  // The TypeOne row's path goes through sub and back out with two dots, which resolves only if sub
  // exists. Its result has to equal the plain path of sky.png.
  mkdir(dir.file("sub").c_str(), 0755);
  qortest::WriteFile(image, qortest::EncodePNG(2, 2, 3, qortest::TestPixels(2, 2, 3)));
  qortest::WriteFile(textFile, std::string("words, not pixels"));
  std::string text = row.file;
  // Built here and not in the table because it needs the image's path.
  if (text == "@big") text = Oversized("EnvImagePath = " + image + "\nEnvImageType = 0\n");
  // Replaces the first occurrence of each mark, which is enough since no row uses a mark twice.
  for (const auto& [mark, value] : {std::pair<std::string, std::string>{"%IMAGE%", image}, {"%TEXT%", textFile},
                                    {"%DIR%", dir.path()}})
    if (auto at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), value);
  if (text != "@") {
    mkdir(folder.c_str(), 0755);
    qortest::WriteFile(folder + "/MaterialOptionsSettings.conf", text);
  }
  // The material has no texture of its own, so whatever texture image the report shows for it
  // comes from the environment it reflects.
  const std::string archive = qortest::WriteZip(dir.file("basic.zeph"), OneElement(Id("1"), Feature(kProperties)));

  const HostRun run = Zephmat({archive, "--settings", folder});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  if (row.message) {
    EXPECT_EQ(run.err.rfind("zephmat: warning: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
    // The first line break has to be the last character, which means exactly one line was written.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one warning, once: " << run.err;
  } else {
    EXPECT_EQ(run.err, "");
  }

  const HostRun reported = Zephmat({archive, "--settings", folder, "--json", "-"});
  const json report = ParseReport(reported.out);
  ASSERT_TRUE(report.is_object());
  ASSERT_EQ(report["warnings"].size(), row.message ? 1u : 0u) << report["warnings"].dump();
  if (row.message) EXPECT_NE(report["warnings"][0].get<std::string>().find(row.message), std::string::npos);
  // A settings problem is reported for the run as a whole and must not turn up as a reason on an
  // element.
  for (const auto& element : report["elements"]) EXPECT_EQ(element["reasons"], json::array()) << element.dump();

  const json& material = report["materials"]["m1"];
  // A material that reflects nothing has no texture_image at all, which reads as an empty path
  // here and is what the last case below expects.
  const std::string reflected = material.contains("texture_image") ? material["texture_image"]["path"].get<std::string>()
                                                                   : std::string();
  // The image from the settings is compared by its whole path, since the test made it. The
  // built-in map is matched by name only, because its folder depends on where the resources are.
  switch (row.reflects) {
    case Reflects::SettingsImage: EXPECT_EQ(reflected, image); break;
    case Reflects::BuiltInMap:
      EXPECT_NE(reflected.find("VELMO_EnvironmentMap_Default_256x256"), std::string::npos) << reflected;
      break;
    case Reflects::Nothing: EXPECT_EQ(reflected, ""); break;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWay, SettingsWarnings, ::testing::ValuesIn(kSettingsWarnings), SettingsWarningName);

// A budget variable whose value is not a whole number of MiB keeps the
// default budget: zephmat says so and goes on; a number, blanks around it
// or not, gets no word.
struct BudgetWarning {
  const char* name;
  // Put into the environment exactly as written, blanks included, and expected back in the warning
  // the same way.
  const char* value;
  bool warns;
};

std::string BudgetWarningName(const ::testing::TestParamInfo<BudgetWarning>& info) { return info.param.name; }
void PrintTo(const BudgetWarning& row, std::ostream* out) { *out << row.name; }

class BudgetWarnings : public ZephmatReasons, public ::testing::WithParamInterface<BudgetWarning> {};

// The C conversions to unsigned types accept a minus sign and wrap -1 to a huge number, so the two
// rows with it hold the rule that a sign is refused, with or without a blank in front. Blanks
// alone are no reason for a warning.
const BudgetWarning kBudgetWarnings[] = {
    {"Number", "64", false},          {"NumberInBlanks", " 64\t", false}, {"MinusOne", "-1", true},
    {"MinusOneAfterABlank", " -1", true}, {"Fraction", "0.5", true},      {"Word", "plenty", true},
};

TEST_P(BudgetWarnings, WarnAboutWhatIsNoNumber) {
  const BudgetWarning& row = GetParam();
  const qortest::ScopedEnv budget("QOR_XML_ENTRY_BUDGET_MB", row.value);
  // The report goes to standard output and the warning to standard error, so a single run is
  // enough to check both.
  const HostRun run = Zephmat({GoodArchive(dir.path()), "--json", "-"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::string warning =
      std::string("QOR_XML_ENTRY_BUDGET_MB \"") + row.value + "\" is not a whole number of MiB; the default budget applies";
  // Compares presence with the expected flag, so a warning that appears for a proper number fails
  // as well as one that is missing.
  EXPECT_EQ(run.err.find("zephmat: warning: " + warning) != std::string::npos, row.warns) << run.err;
  const json parsed = ParseReport(run.out);
  ASSERT_TRUE(parsed.is_object());
  // The whole list is compared, so there may be no second warning. The report holds the text
  // without the "zephmat: warning: " prefix of standard error.
  EXPECT_EQ(parsed["warnings"], row.warns ? json::array({warning}) : json::array()) << parsed["warnings"].dump();
  EXPECT_FALSE(parsed["elements"][0]["material"].is_null());
}

INSTANTIATE_TEST_SUITE_P(Values, BudgetWarnings, ::testing::ValuesIn(kBudgetWarnings), BudgetWarningName);

TEST_F(ZephmatReasons, SampleFailureSaysWhyEverywhere) {
  const char* why = "no material reference 99";
  HostRun run = Zephmat({QOR_SAMPLE_ARCHIVE});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find(why), std::string::npos) << run.out;
  run = Zephmat({"show", QOR_SAMPLE_ARCHIVE});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find(why), std::string::npos) << run.out;
  run = Zephmat({QOR_SAMPLE_ARCHIVE, "--json", "-"});
  const json report = ParseReport(run.out);
  ASSERT_TRUE(report.is_object());
  // The sample's fifth element is the failing one, and the report has to give the full message,
  // while the table and show are only searched for its beginning.
  EXPECT_EQ(report["elements"][4]["reasons"][0]["message"], "no material reference 99 in QORMaterialRef.zeph");
  EXPECT_EQ(Zephmat({QOR_SAMPLE_ARCHIVE, "--strict"}).exitCode, 3);
}

}  // namespace

namespace {

// show: colour for a terminal, none when piped or when NO_COLOR is set;
// keys choose the materials shown.
TEST_F(ZephmatReasons, ShowPaintsOnlyATerminal) {
  // The opening of an ANSI control sequence; finding it anywhere means the output is coloured.
  const std::string escape = "\033[";
  {
    // Unsets the variable for this block only, so that the two runs inside differ just in where
    // their output goes: a terminal, then a pipe. The block's end brings NO_COLOR=1 back for the
    // last run.
    qortest::ScopedEnv colour("NO_COLOR", nullptr);
    qortest::ScopedEnv term("TERM", "xterm");
    const HostRun terminal = qortest::ZephmatOnTerminal({"show", QOR_SAMPLE_ARCHIVE});
    EXPECT_EQ(terminal.exitCode, 0);
    EXPECT_NE(terminal.out.find(escape), std::string::npos);
    EXPECT_NE(terminal.out.find("no material reference 99"), std::string::npos);

    const HostRun piped = Zephmat({"show", QOR_SAMPLE_ARCHIVE});
    EXPECT_EQ(piped.out.find(escape), std::string::npos);
  }
  // The opposite case: the output goes to a terminal and the variable alone has to switch the
  // colour off. The text check makes sure that something was really shown.
  const HostRun asked = qortest::ZephmatOnTerminal({"show", QOR_SAMPLE_ARCHIVE});  // NO_COLOR=1 here
  EXPECT_EQ(asked.exitCode, 0);
  EXPECT_EQ(asked.out.find(escape), std::string::npos);
  EXPECT_NE(asked.out.find("basic material, key 1"), std::string::npos);
}

TEST_F(ZephmatReasons, ShowWhatEachMaterialHolds) {
  const HostRun run = Zephmat({"show", QOR_SAMPLE_ARCHIVE});
  ASSERT_EQ(run.exitCode, 0);
  // The spacing in these texts is part of the match, so a changed column width fails here. The
  // hexadecimal colour follows from the values: 0.75 of 255 is 191.25, written bf, and 0.8 of 255
  // is 204, written cc.
  for (const char* expected :
       {"basic material, key 1", "textured material, key 2", "mapped material, key 3", "shader material, key 4",
        "diffuse colour      0.75 0.75 0.8  #bfbfcc", "texture function    blend", "wrapping            u repeat, v clamp",
        "mapping operator    planar, translation 0.25 0.5, rotation 45, scale 2 2, flip 1 0",
        "glow.glsl", "intensity         float 2.5", "tint              color 1 0.5 0.2 1",
        "time              float (shader default)", "32x32 RGB", "elements that gave no material"})
    EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;
}

// An element that succeeded with a note (a texture hidden by a high
// reflectivity): the table and show print the note under the element, as
// they print a failing element's reason.
TEST_F(ZephmatReasons, NotesOfSucceededElementsStandUnderThem) {
  std::string hidden = Texture("urn:a:QORRepImage.zeph#7");
  // The search starts at Reflectivity because AmbientCoef holds the same 13 characters earlier in
  // the text. The new value of 0.5 is above the limit of 0.2, so the texture is left out and the
  // element gets a basic material.
  hidden.replace(hidden.find("Value=\"0.1\"/>", hidden.find("Reflectivity")), 13, "Value=\"0.5\"/>");
  const std::string archive = qortest::WriteZip(dir.file("a.zeph"), OneElement(Id("1"), Feature(hidden)));
  // Ends with the line break, so the position right after it is where the note's line has to
  // start.
  const std::string element = "Product.xml  /Product/Face  0x00000000  basic (m1)\n";
  const std::string note = "is above 0.2: the texture is not applied";

  const HostRun table = Zephmat({archive});
  ASSERT_EQ(table.exitCode, 0) << table.err;
  const size_t at = table.out.find(element);
  ASSERT_NE(at, std::string::npos) << table.out;
  EXPECT_EQ(table.out.find("  note: reflectivity 0.5"), at + element.size()) << table.out;
  EXPECT_NE(table.out.find(note), std::string::npos) << table.out;

  const HostRun shown = Zephmat({"show", archive});
  ASSERT_EQ(shown.exitCode, 0);
  // Both lines are in one string, so the note has to follow its element directly, indented further
  // than the element.
  const std::string usedBy = "  used by             Product.xml /Product/Face\n    note: reflectivity 0.5";
  EXPECT_NE(shown.out.find(usedBy), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find(note), std::string::npos) << shown.out;
}

// show names what a value is: the shininess the builder derived from the
// specular exponent, and the environment a basic material reflects.
TEST_F(ZephmatReasons, ShowLabelsSayWhatTheValuesAre) {
  // Keys 1 and 2 are the sample's basic and textured materials. Showing just these two lets the
  // positions below decide which material a line belongs to.
  const HostRun run = Zephmat({"show", QOR_SAMPLE_ARCHIVE, "1", "2"});
  ASSERT_EQ(run.exitCode, 0);
  const size_t textured = run.out.find("textured material, key 2");
  ASSERT_NE(textured, std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  derived shininess   0.5\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("specular exponent"), std::string::npos) << run.out;
  // Standing before the heading of the textured material puts this line under the basic one. The
  // map's name is then searched for from here on.
  const size_t reflection = run.out.find("  reflection map      ");
  EXPECT_LT(reflection, textured) << run.out;
  EXPECT_NE(run.out.find("VELMO_EnvironmentMap_Default_256x256", reflection), std::string::npos) << run.out;
  EXPECT_GT(run.out.find("  texture image       "), textured) << run.out;
}

TEST_F(ZephmatReasons, ShowKeysChooseTheMaterials) {
  // The sample has a basic material too, so its absence shows the filter at work. A key that no
  // material has, 7 here, is mentioned in the output and is no error.
  const HostRun run = Zephmat({"show", QOR_SAMPLE_ARCHIVE, "2", "7"});
  ASSERT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("textured material, key 2"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("basic material"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("no material of key 7"), std::string::npos) << run.out;
}

}  // namespace

namespace {

TEST_F(ZephmatReasons, MissingDefaultEnvironmentMapIsAWarning) {
  // Declared before the variable that points to it, so the variable is restored before the folder
  // is removed.
  qortest::TempDir empty;
  qortest::ScopedEnv resources("QOR_RESOURCE_DIR", empty.path().c_str());
  // The archive's material is textured, so the warning has to come even though no basic material
  // is there to reflect the map.
  const HostRun run = Zephmat({GoodArchive(dir.path())});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.err.find("zephmat: warning: the default environment map VELMO_EnvironmentMap_Default_256x256 is not "
                         "in the resource folder " + empty.path()),
            std::string::npos)
      << run.err;
}

}  // namespace

namespace {

// A dropped connection's material stays in the cache: it counts as held
// only by the cache, not as handed out.
TEST_F(ZephmatReasons, SummarySeparatesHandedOutFromCacheOnly) {
  // The occurrence ids are not in the table, so the connection is dropped after its material has
  // been made. That is why the summary counts one failure and one material in the cache, but none
  // handed out.
  const std::string archive = qortest::WriteZip(
      dir.file("a.zeph"), OneElement(Connection("urn:a:QORMaterialRef.zeph#1", "A B"), Feature(kProperties)));
  HostRun run = Zephmat({archive, "--json", "-"});
  const json report = ParseReport(run.out);
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(report["schema_version"], 1);
  EXPECT_EQ(report["tool"]["name"], "zephmat");
  EXPECT_EQ(report["summary"]["materials_handed_out"], 0);
  EXPECT_EQ(report["summary"]["materials_cache_only"], 1);
  EXPECT_EQ(report["summary"]["failures"], 1);
  ASSERT_EQ(report["dropped"].size(), 1u);
  // The dropped connection is listed with the reference it named, so a reader can trace it back to
  // the archive.
  EXPECT_EQ(report["dropped"][0]["reference_ids"], "urn:a:QORMaterialRef.zeph#1");

  run = Zephmat({archive});
  EXPECT_NE(run.out.find("materials handed out: 0, held only by the cache: 1"), std::string::npos) << run.out;
}

}  // namespace
