// zephmat on archives written by the tests, its JSON report read field by
// field.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "QORTestHostEnvironment.h"
#include "QORTestProcess.h"
#include "QORTestSupport.h"
#include "ZephmatRun.h"

using nlohmann::json;
using qortest::TextEntry;
using qortest::ParseReport;

namespace {

using HostRun = qortest::Run;

// Runs zephmat with the arguments; standard error goes to a file of the
// caller's choice (or is dropped).
HostRun Zephmat(const std::vector<std::string>& arguments, const std::string& errorFile = "/dev/null") {
  return qortest::RunProgram(ZEPHMAT_FILE, arguments, errorFile);
}

// Runs zephmat with the report sent to standard output and returns it parsed. The check of the
// exit code does not stop the test, so callers that go on to index the report first assert that it
// is an object.
json Report(const std::vector<std::string>& arguments) {
  std::vector<std::string> all = arguments;
  all.push_back("--json");
  all.push_back("-");
  HostRun run = Zephmat(all);
  // Exit code 0 is expected even when single elements fail: the archive of MaterialsArchive holds
  // a reference that cannot be resolved and still passes here.
  EXPECT_EQ(run.exitCode, 0) << run.out;
  return ParseReport(run.out);
}

// Builds a material domain with a fixed set of values, and extra is put in after them. The
// specular coefficient of 1.7 lies above 1 on purpose, so that a test can see it capped.
std::string Feature(const std::string& extra, const std::string& reflectivity = "0.1") {
  return "<Domain><F Alias=\"RenderingFeature\">"
         "<P Name=\"AmbientCoef\" Value=\"0.1\"/><P Name=\"AmbientColor\" Value=\"[0.1,0.2,0.3]\"/>"
         "<P Name=\"DiffuseCoef\" Value=\"0.5\"/><P Name=\"DiffuseColor\" Value=\"[0.4,0.5,0.6]\"/>"
         "<P Name=\"SpecularCoef\" Value=\"1.7\"/><P Name=\"SpecularColor\" Value=\"[1,1,1]\"/>"
         "<P Name=\"SpecularExponent\" Value=\"1\"/><P Name=\"Transparency\" Value=\"0.25\"/>"
         "<P Name=\"Reflectivity\" Value=\"" +
         reflectivity + "\"/>" + extra + "</F></Domain>";
}

// Builds a connection from two relations told apart by their C_Role: the first names the material
// reference, the second the occurrence. The optional matrix elements go directly into the
// connection, beside the relations.
std::string Connection(const std::string& reference, const std::string& occurrence, const std::string& matrix = "") {
  return "<QORMatConnection>"
         "<PLMRelation><C_Role>QORMaterialToReferenceLink</C_Role><Ids><id>" +
         reference +
         "</id></Ids></PLMRelation>"
         "<PLMRelation><C_Role>QORMaterialDressByLink</C_Role><Ids><id>" +
         occurrence + "</id></Ids></PLMRelation>" + matrix + "</QORMatConnection>";
}

// Basic (1), textured (2), mapped through a connection (3), a connection
// whose occurrence needs the table (3 again, occurrence "A B"), and a
// failing reference (9).
std::vector<QORZephArchive::Entry> MaterialsArchive() {
  // Reference 9 fails because the reference entry lists only 1, 2 and 3. The texture is reached in
  // two steps: Tex.zeph names image 7 of QORRepImage.zeph, which names tex.png. Product.xml must
  // stay the last entry, since ElementPaths replaces entries.back() with its own product.
  const auto png = qortest::EncodePNG(2, 2, 3, qortest::TestPixels(2, 2, 3));
  return {
      TextEntry("QORMaterialRef.zeph",
                "<Refs>"
                "<QORMaterialRef><QORMatReference id=\"1\"/><MaterialDomain associatedFile=\"urn:a:Basic.zeph\"/></QORMaterialRef>"
                "<QORMaterialRef><QORMatReference id=\"2\"/><MaterialDomain associatedFile=\"urn:a:Tex.zeph\"/></QORMaterialRef>"
                "<QORMaterialRef><QORMatReference id=\"3\"/><MaterialDomain associatedFile=\"urn:a:Tex.zeph\"/></QORMaterialRef>"
                "</Refs>"),
      TextEntry("QORRepImage.zeph",
                "<R><QORRepImage><QORRepresentationImage id=\"7\" associatedFile=\"urn:a:tex.png\"/></QORRepImage></R>"),
      TextEntry("Basic.zeph", Feature("", "0.5")),
      TextEntry("Tex.zeph", Feature("<P Name=\"TextureImage\" Value=\"urn:a:QORRepImage.zeph#7\"/>"
                                    "<P Name=\"WrappingModeU\" Value=\"0\"/><P Name=\"WrappingModeV\" Value=\"2\"/>"
                                    "<P Name=\"TextureFunction\" Value=\"3\"/><P Name=\"PreviewType\" Value=\"1\"/>"
                                    "<P Name=\"ScaleU\" Value=\"2\"/><P Name=\"FlipV\" Value=\"1\"/>")),
      qortest::BinaryEntry("tex.png", png),
      TextEntry("Product.xml",
                "<Product>"
                "<Face><MaterialApplication><MaterialId id=\"urn:a:QORMaterialRef.zeph#1\"/></MaterialApplication></Face>"
                "<Face><MaterialApplication><MaterialId id=\"urn:a:QORMaterialRef.zeph#2\"/></MaterialApplication></Face>"
                "<Face><MaterialApplication>" +
                    Connection("urn:a:QORMaterialRef.zeph#3", "1", "<V_Matrix_10>5</V_Matrix_10>") +
                    "</MaterialApplication></Face>"
                    "<Face><MaterialApplication>" +
                    Connection("urn:a:QORMaterialRef.zeph#3", "A B") +
                    "</MaterialApplication></Face>"
                    "<Face><MaterialApplication><MaterialId id=\"urn:a:QORMaterialRef.zeph#9\"/></MaterialApplication></Face>"
                    "</Product>"),
  };
}

// The host runs with nothing of the machine's own: no settings, no
// extraction folder, no other plug-in folders, no trace channels, the
// build's own resources.
class ZephmatTest : public qortest::ValidatedReports, protected qortest::HostEnvironment {
protected:
  // Every call writes to the same path, so a test that needs two archives at once has to name the
  // second one itself.
  std::string Archive(const std::vector<QORZephArchive::Entry>& entries) {
    return qortest::WriteZip(dir.file("archive.zeph"), entries);
  }
};

TEST_F(ZephmatTest, ReportsEveryElementAndWhatItsMaterialHolds) {
  const std::string archive = Archive(MaterialsArchive());
  json report = Report({archive});
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(report["archive"], archive);

  // The elements stand in the order of the faces in Product.xml, so elements[i] belongs to
  // Face[i+1]; the index in the path counts from 1.
  const json& elements = report["elements"];
  ASSERT_EQ(elements.size(), 5u);
  EXPECT_EQ(elements[0]["entry"], "Product.xml");
  EXPECT_EQ(elements[0]["path"], "/Product/Face[1]/MaterialApplication");
  EXPECT_EQ(elements[0]["tag"], "MaterialApplication");
  EXPECT_EQ(elements[0]["result"], "0x00000000");
  EXPECT_EQ(elements[4]["path"], "/Product/Face[5]/MaterialApplication");
  EXPECT_EQ(elements[4]["result"], "0x80004005");
  EXPECT_TRUE(elements[4]["material"].is_null());
  EXPECT_TRUE(elements[3]["material"].is_null());  // occurrence "A B" has no multiplicity

  const json& materials = report["materials"];
  // An element holds only the id of its material; what the material contains is looked up under
  // that id in the materials object.
  const json& basic = materials[elements[0]["material"].get<std::string>()];
  EXPECT_EQ(basic["kind"], "basic");
  EXPECT_EQ(basic["key"], "1");
  EXPECT_EQ(basic["references"], 1);
  EXPECT_EQ(basic["colors"]["diffuse"], json({0.4, 0.5, 0.6}));
  EXPECT_EQ(basic["coefficients"]["specular"], 1.0);  // capped
  EXPECT_EQ(basic["coefficients"]["specular_exponent"], 0.0);
  EXPECT_EQ(basic["coefficients"]["transparency"], 0.25);
  EXPECT_EQ(basic["mapping_function"], 3);
  EXPECT_EQ(basic["texture_function"], 0);
  // Basic.zeph was written with reflectivity 0.5, and 127 is 0.5 * 255 = 127.5 with the fraction
  // cut off. The list has a single value because the whole image shares one alpha.
  EXPECT_EQ(basic["texture_image"]["alpha"], json({127}));
  EXPECT_FALSE(basic.contains("wrapping"));
  EXPECT_FALSE(basic.contains("mapping_operator"));

  const json& textured = materials[elements[1]["material"].get<std::string>()];
  EXPECT_EQ(textured["kind"], "textured");
  EXPECT_EQ(textured["mapping_function"], 0);
  EXPECT_EQ(textured["texture_function"], 3);
  // The wrapping modes are not passed through as written: V is 2 in Tex.zeph and 1 in the report,
  // while U is 0 in both.
  EXPECT_EQ(textured["wrapping"], json({{"u", 0}, {"v", 1}}));
  EXPECT_EQ(textured["texture_image"]["width"], 2);
  EXPECT_EQ(textured["texture_image"]["height"], 2);

  const json& mapped = materials[elements[2]["material"].get<std::string>()];
  EXPECT_EQ(mapped["kind"], "mapped");
  // References 2 and 3 share the domain file Tex.zeph, yet this material has its own key:
  // materials are kept by reference id, not by domain file.
  EXPECT_EQ(mapped["key"], "3");
  EXPECT_EQ(mapped["mapping_operator"]["type"], 1);
  // Tex.zeph gives only ScaleU = 2 and FlipV = 1; the missing ScaleV and FlipU show up as 1 and 0.
  EXPECT_EQ(mapped["mapping_operator"]["scale"], json({2.0, 1.0}));
  EXPECT_EQ(mapped["mapping_operator"]["flip"], json({0, 1}));
  // V_Matrix_10 sets the tenth of the twelve numbers, counted from 1. The others keep the
  // identity: three rows of three, then the 5 followed by two zeros.
  EXPECT_EQ(mapped["mapping_operator"]["matrix"], json({1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 0, 0}));

  ASSERT_EQ(report["dropped"].size(), 1u);
  EXPECT_EQ(report["dropped"][0]["occurrence_ids"], "A B");
  // The dropped connection's reference was already cached: no second build.
  ASSERT_EQ(report["cache"].size(), 3u);
  EXPECT_EQ(report["cache"][2]["key"], "3");
  // The same id in both places shows that the element was handed the cached material itself and
  // not a second one built from the same reference.
  EXPECT_EQ(report["cache"][2]["material"], elements[2]["material"]);
  // Extracted into a private folder, which is gone once the host is done.
  ASSERT_EQ(report["extracted"].size(), 1u);
  EXPECT_FALSE(qortest::FileExists(report["extracted"][0].get<std::string>()));
  // The flush frees all three cached materials, one for each of the references 1, 2 and 3.
  EXPECT_EQ(report["freed_by_idle_flush"], 3);
}

TEST_F(ZephmatTest, OccurrencesFileGivesConnectionsTheirMultiplicity) {
  const std::string archive = Archive(MaterialsArchive());
  const std::string occurrences = dir.file("occurrences.tsv");
  // Each line holds the occurrence ids, a tab and the multiplicity. The blank in "A B" belongs to
  // the ids, so only the tab can separate the two fields.
  qortest::WriteFile(occurrences, std::string("A B\t3\n"));
  json report = Report({archive, "--occurrences", occurrences});
  EXPECT_FALSE(report["elements"][3]["material"].is_null());
  EXPECT_TRUE(report["dropped"].empty());
}

TEST_F(ZephmatTest, ExtractDirKeepsTheFiles) {
  const std::string archive = Archive(MaterialsArchive());
  // The folder is not created here, so the run has to make it before it extracts the texture into
  // it.
  const std::string extract = dir.file("out");
  json report = Report({archive, "--extract-dir", extract});
  ASSERT_EQ(report["extracted"].size(), 1u);
  EXPECT_EQ(report["extracted"][0], extract + "/tex.png");
  EXPECT_TRUE(qortest::FileExists(extract + "/tex.png"));
}

TEST_F(ZephmatTest, ArchiveWithoutMaterialsReportsNothing) {
  // One entry is XML without a material element and the other is no XML at all. Report also
  // expects exit code 0, so an archive with nothing to report counts as a success.
  json report = Report({Archive({TextEntry("a.xml", "<a><b/></a>"), TextEntry("notes.txt", "plain text")})});
  EXPECT_TRUE(report["elements"].empty());
  EXPECT_TRUE(report["materials"].empty());
}

struct UnusableCase {
  const char* name;
  std::string content;  // empty: the file does not exist
};

TEST_F(ZephmatTest, UnusableArchivesExitWithOneAndAMessage) {
  const std::vector<UnusableCase> cases = {
      {"missing.zeph", ""}, {"garbage.zeph", "this is not a zip archive"}, {"truncated.zeph", "PK\x03\x04\x14"}};
  for (const auto& c : cases) {
    const std::string path = dir.file(c.name);
    // With empty content nothing is written, which leaves the path pointing at a file that does
    // not exist.
    if (!c.content.empty()) qortest::WriteFile(path, c.content);
    const std::string errors = dir.file("errors.txt");
    HostRun run = Zephmat({path}, errors);
    EXPECT_EQ(run.exitCode, 1) << c.name;
    const auto message = qortest::ReadFile(errors);
    // The wording of the message is left open; it only has to name the archive it is about.
    EXPECT_NE(std::string(message.begin(), message.end()).find(path), std::string::npos) << c.name;
  }
}

TEST_F(ZephmatTest, BadUsageExitsWithTwo) {
  EXPECT_EQ(Zephmat({}).exitCode, 2);
  // The archive a.zeph does not exist either, but the unknown option decides: the exit code is 2
  // for bad usage, not 1 for an unusable file.
  EXPECT_EQ(Zephmat({"a.zeph", "--no-such-option"}).exitCode, 2);
  EXPECT_EQ(Zephmat({"--help"}).exitCode, 0);
  HostRun version = Zephmat({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_NE(version.out.find("zephmat"), std::string::npos);
}

TEST_F(ZephmatTest, SampleArchiveShowsEveryKind) {
  json report = Report({QOR_SAMPLE_ARCHIVE});
  ASSERT_TRUE(report.is_object());
  std::vector<std::string> kinds;
  int failures = 0;
  for (const auto& element : report["elements"]) {
    if (element["result"] != "0x00000000") ++failures;
    // Elements without a material are left out, so kinds holds four names for the five elements of
    // the sample, in the order of the elements.
    if (!element["material"].is_null()) kinds.push_back(report["materials"][element["material"].get<std::string>()]["kind"]);
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"basic", "textured", "mapped", "shader"}));
  EXPECT_EQ(failures, 1);
  const json& shader = report["materials"][report["elements"][3]["material"].get<std::string>()]["shader"];
  EXPECT_EQ(shader["generated"], true);
  EXPECT_EQ(shader["parameters"]["intensity"]["value"], 2.5);
  EXPECT_EQ(shader["parameters"]["tint"]["value"], json({1.0, 0.5, 0.2, 1.0}));
  EXPECT_EQ(shader["parameters"]["noiseMap"]["kind"], "image");
  EXPECT_TRUE(shader["parameters"]["noiseMap"].contains("value"));
  // A parameter without a value is still listed, with the value field left out; noiseMap above is
  // an image parameter that does have one.
  EXPECT_FALSE(shader["parameters"]["time"].contains("value"));
}

TEST_F(ZephmatTest, TableIsTheDefault) {
  HostRun run = Zephmat({QOR_SAMPLE_ARCHIVE});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.out.find("/Representation/Face[1]/MaterialApplication"), std::string::npos);
  // The four counts agree with one another: 5 elements less 1 failure leave 4 materials handed
  // out, and none is left that only the cache holds.
  EXPECT_NE(run.out.find("elements: 5, failures: 1, materials handed out: 4, held only by the cache: 0"), std::string::npos) << run.out;
}

// The reader joins the texts of a relation's "id" elements with a blank
// each, also after an empty one, and its walk ends at a connection that
// lacks its ids: the report must agree on both.
TEST_F(ZephmatTest, DroppedConnectionsAreTheOnesTheReaderDropped) {
  std::vector<QORZephArchive::Entry> entries = MaterialsArchive();
  // The ids here are an empty text and "5". Joined with a blank they give " 5", with a leading
  // blank that has to survive in the report and in the occurrences file.
  const std::string emptyFirstId =
      "<QORMatConnection>"
      "<PLMRelation><C_Role>QORMaterialToReferenceLink</C_Role><Ids><id>urn:a:QORMaterialRef.zeph#1</id></Ids>"
      "</PLMRelation>"
      "<PLMRelation><C_Role>QORMaterialDressByLink</C_Role><Ids><id></id><id>5</id></Ids></PLMRelation>"
      "</QORMatConnection>";
  // This connection has the reference relation but no occurrence relation. It stands in front of a
  // complete one inside Ended, so the walk stops before it gets to the second.
  const std::string incomplete =
      "<QORMatConnection><PLMRelation><C_Role>QORMaterialToReferenceLink</C_Role>"
      "<Ids><id>urn:a:QORMaterialRef.zeph#2</id></Ids></PLMRelation></QORMatConnection>";
  entries.push_back(TextEntry("Links.xml", "<Links><Kept>" + emptyFirstId + "</Kept><Ended>" + incomplete +
                                               Connection("urn:a:QORMaterialRef.zeph#3", "A B") +
                                               "</Ended></Links>"));
  const std::string archive = Archive(entries);

  json report = Report({archive});
  ASSERT_TRUE(report.is_object());
  std::vector<std::string> dropped;
  for (const auto& connection : report["dropped"])
    dropped.push_back(connection["entry"].get<std::string>() + " " + connection["path"].get<std::string>() + " [" +
                      connection["occurrence_ids"].get<std::string>() + "]");
  // The "A B" connection under Ended is missing from this list on purpose: the incomplete one
  // before it ended the walk, so the reader did not drop it but never came to it.
  EXPECT_EQ(dropped, (std::vector<std::string>{"Product.xml /Product/Face[4]/MaterialApplication/QORMatConnection [A B]",
                                               "Links.xml /Links/Kept/QORMatConnection [ 5]"}));

  const std::string occurrences = dir.file("occurrences.tsv");
  // The first line starts with the blank of the joined ids. Without it the key would be "5", and
  // the connection under Kept would still be dropped.
  qortest::WriteFile(occurrences, std::string(" 5\t2\nA B\t1\n"));
  report = Report({archive, "--occurrences", occurrences});
  ASSERT_TRUE(report.is_object());
  EXPECT_TRUE(report["dropped"].empty());
  // Five elements come from Product.xml and two from Links.xml, Kept and Ended, which follow
  // because that entry was added last.
  ASSERT_EQ(report["elements"].size(), 7u);
  EXPECT_EQ(report["elements"][5]["path"], "/Links/Kept");
  EXPECT_FALSE(report["elements"][5]["material"].is_null());
  // Ended fails even though "A B" now has a multiplicity, because the incomplete connection in
  // front of it still ends the walk.
  EXPECT_EQ(report["elements"][6]["result"], "0x80004005");
}

TEST_F(ZephmatTest, SettingsFolderChoosesTheEnvironmentImage) {
  const std::string image = dir.file("sky.png");
  // The image is 4 by 2 so that its size tells it apart from the built-in one, which is 256 wide.
  qortest::WriteFile(image, qortest::EncodePNG(4, 2, 3, qortest::TestPixels(4, 2, 3)));
  const std::string folder = dir.file("settings");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  qortest::WriteFile(folder + "/MaterialOptionsSettings.conf",
                     "EnvImagePath = " + image + "\nEnvImageType = 0\n");
  const std::string archive = Archive(MaterialsArchive());

  json report = Report({archive, "--settings", folder});
  ASSERT_TRUE(report.is_object());
  const json& basic = report["materials"][report["elements"][0]["material"].get<std::string>()];
  EXPECT_EQ(basic["texture_image"]["path"], image);
  EXPECT_EQ(basic["texture_image"]["width"], 4);
  EXPECT_EQ(basic["texture_image"]["height"], 2);
  // Replacing the image leaves the alpha at 127, since the material's reflectivity of 0.5 is
  // unchanged.
  EXPECT_EQ(basic["texture_image"]["alpha"], json({127}));

  // Without the option the (empty) settings folder of the environment holds.
  report = Report({archive});
  ASSERT_TRUE(report.is_object());
  const json& builtIn = report["materials"][report["elements"][0]["material"].get<std::string>()];
  EXPECT_EQ(builtIn["texture_image"]["width"], 256);
}

TEST_F(ZephmatTest, TraceOptionTurnsTheChannelOn) {
  const std::string archive = Archive(MaterialsArchive());
  const std::string errors = dir.file("trace.txt");
  HostRun run = Zephmat({archive, "--trace"}, errors);
  EXPECT_EQ(run.exitCode, 0);
  const auto bytes = qortest::ReadFile(errors);
  const std::string text(bytes.begin(), bytes.end());
  size_t calls = 0;
  // The search text includes the blank and the line end, so a longer line that merely begins with
  // the same call is not counted. One call is expected for each of the five elements.
  for (size_t at = text.find("XMLMeshMaterialUnStream::UnStreamMaterial() \n"); at != std::string::npos;
       at = text.find("XMLMeshMaterialUnStream::UnStreamMaterial() \n", at + 1))
    ++calls;
  EXPECT_EQ(calls, 5u);

  // The same file takes the errors of this second run, which must replace the trace of the first;
  // lines left over from it would fail the check for an empty file.
  run = Zephmat({archive}, errors);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(qortest::ReadFile(errors).empty());
}

TEST_F(ZephmatTest, JsonGoesToTheFileNamed) {
  const std::string archive = Archive(MaterialsArchive());
  const std::string file = dir.file("report.json");
  HostRun run = Zephmat({archive, "--json", file});
  EXPECT_EQ(run.exitCode, 0);
  // With a file named, nothing at all may go to standard output, neither the report nor the table
  // that is printed by default.
  EXPECT_TRUE(run.out.empty());
  const auto bytes = qortest::ReadFile(file);
  json report = ParseReport(std::string(bytes.begin(), bytes.end()));
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(report["elements"].size(), 5u);

  // A report that cannot be written, here because its folder is missing, ends with 1; the
  // arguments themselves are in order, so it is not the 2 of bad usage.
  EXPECT_EQ(Zephmat({archive, "--json", dir.file("no/such/folder/report.json")}).exitCode, 1);
}

// A file name is bytes: one that is no UTF-8 still gets its report, the
// stray byte written as U+FFFD (JSON holds text only).
TEST_F(ZephmatTest, ArchiveNameThatIsNoUtf8StillGetsItsReport) {
  // The byte 0xFF cannot occur in UTF-8. In the expected name it is replaced by EF BF BD, the
  // three bytes that encode U+FFFD.
  const std::string archive = qortest::WriteZip(dir.file("stray\xff.zeph"), MaterialsArchive());
  HostRun run = Zephmat({archive, "--json", "-"});
  EXPECT_EQ(run.exitCode, 0);
  json report = ParseReport(run.out);
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(report["archive"], dir.file("stray\xef\xbf\xbd.zeph"));
  EXPECT_EQ(report["elements"].size(), 5u);

  // The report written to a file must handle the stray byte in the same way as the one sent to
  // standard output.
  const std::string file = dir.file("report.json");
  EXPECT_EQ(Zephmat({archive, "--json", file}).exitCode, 0);
  const auto bytes = qortest::ReadFile(file);
  json fromFile = ParseReport(std::string(bytes.begin(), bytes.end()));
  ASSERT_TRUE(fromFile.is_object());
  EXPECT_EQ(fromFile["archive"], report["archive"]);
}

TEST_F(ZephmatTest, QORTempSetByTheCallerIsUsedAndKept) {
  const std::string archive = Archive(MaterialsArchive());
  const std::string folder = dir.file("callers");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  // The variable has to be set while zephmat runs. Unlike the private folder used without it, the
  // caller's folder keeps the extracted texture after the run.
  qortest::ScopedEnv callers("QORTemp", folder.c_str());
  json report = Report({archive});
  ASSERT_TRUE(report.is_object());
  EXPECT_EQ(report["extracted"], json({folder + "/tex.png"}));
  EXPECT_TRUE(qortest::FileExists(folder + "/tex.png"));
}

TEST_F(ZephmatTest, UnusableOccurrencesExitWithOne) {
  const std::string archive = Archive(MaterialsArchive());
  const std::string bad = dir.file("bad.tsv");
  // This line has a blank where the tab should be, so it cannot be split into ids and a
  // multiplicity. The cases below are a missing file and a folder given in place of a file.
  qortest::WriteFile(bad, std::string("A B 3\n"));
  EXPECT_EQ(Zephmat({archive, "--occurrences", bad}).exitCode, 1);
  EXPECT_EQ(Zephmat({archive, "--occurrences", dir.file("missing.tsv")}).exitCode, 1);
  EXPECT_EQ(Zephmat({archive, "--occurrences", dir.path()}).exitCode, 1);
}

}  // namespace

// Element paths where tags repeat among few children and among many (the
// walk counts the two differently), checked against paths counted here by
// tag, the plain way.
class ElementPaths : public ZephmatTest, public ::testing::WithParamInterface<int> {};

TEST_P(ElementPaths, CountEachTagAmongItsSiblings) {
  const int children = GetParam();
  const std::string bearing = "<MaterialApplication><MaterialId id=\"urn:a:QORMaterialRef.zeph#1\"/></MaterialApplication>";
  // Faces and edges in turn, a few of them in pairs, one top at the end.
  std::vector<std::string> tags;
  // For 5 children the tags are Face, Face, Edge, Face, Top. For 1 child the loop adds nothing and
  // Top stands alone.
  for (int i = 0; i < children - 1; ++i) tags.push_back(i % 3 == 2 ? "Edge" : "Face");
  tags.push_back("Top");
  std::string product = "<Product>";
  for (const std::string& tag : tags) product += "<" + tag + ">" + bearing + "</" + tag + ">";
  product += "</Product>";

  // The totals are complete before the first path is built, because whether the first Face gets an
  // index depends on the Faces after it.
  std::map<std::string, int> total, seen;
  for (const std::string& tag : tags) ++total[tag];
  std::vector<std::string> expected;
  for (const std::string& tag : tags) {
    const int index = ++seen[tag];
    // A tag that occurs once gets no index: 5 children give Face[1], Face[2], Edge, Face[3] and
    // Top.
    const std::string step = total[tag] > 1 ? tag + "[" + std::to_string(index) + "]" : tag;
    expected.push_back("/Product/" + step + "/MaterialApplication");
  }

  std::vector<QORZephArchive::Entry> entries = MaterialsArchive();
  // The last entry is Product.xml; the entries before it stay, so that reference 1 in each child
  // can still be resolved.
  entries.back() = TextEntry("Product.xml", product);
  const json report = Report({Archive(entries)});
  std::vector<std::string> paths;
  for (const json& element : report["elements"]) paths.push_back(element["path"].get<std::string>());
  EXPECT_EQ(paths, expected);
}

// With 1 child no tag repeats, with 3 there are two Faces and no Edge, and with 5 a single Edge
// stands among three Faces. From 16 on both tags repeat: 40 children give 26 Faces, 13 Edges and
// the Top.
INSTANTIATE_TEST_SUITE_P(Children, ElementPaths, ::testing::Values(1, 3, 5, 16, 17, 40),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::to_string(info.param) + "Children";
                         });
