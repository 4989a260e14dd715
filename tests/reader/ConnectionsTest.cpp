// The connections reader on whole small archives: material ids, material
// connections with placement and multiplicity, the walk's stop rules and
// the rule that keeps one kind of children only.
#include <ostream>
#include <string>
#include <vector>

#include "QORDeleteListElements.h"
#include "QORMathTransformation.h"
#include "QORRmaMappingOperator.h"
#include "QORTestTrace.h"
#include "ReaderTestSupport.h"

using namespace qortest;

namespace {

// Writes the ids in the order given and escapes nothing, so the texts must be free of XML markup.
// An empty list still gives an Ids element, just without children, which one of the incomplete
// cases relies on.
std::string Relation(const std::string& role, const std::vector<std::string>& ids) {
  std::string xml = "<PLMRelation><C_Role>" + role + "</C_Role><Ids>";
  for (const auto& id : ids) xml += "<id>" + id + "</id>";
  return xml + "</Ids></PLMRelation>";
}
// One id for each of the two links a connection needs. The last argument is appended inside the
// connection, after both relations, and carries matrix children in the placement tests.
std::string Connection(const std::string& referenceIds, const std::string& occurrenceIds,
                       const std::string& more = {}) {
  return "<QORMatConnection>" + Relation("QORMaterialToReferenceLink", {referenceIds}) +
         Relation("QORMaterialDressByLink", {occurrenceIds}) + more + "</QORMatConnection>";
}
std::string MaterialId(const std::string& id) { return "<MaterialId id=\"" + id + "\"/>"; }

// References 7 (textured, so that a placement shows on its mapping operator),
// 8 and 12 (basic); the element under test is the root of "element.zeph".
Entries ConnectionArchive(const std::string& elementChildren) {
  // Builds the common base first and then the references with their domains. Diffuse values of 0.8
  // for reference 8 and 0.12 for reference 12 let a test tell the materials apart by number.
  // References 8 and 12 share one MaterialRef, each followed by its own link, so the reader has to
  // pair them by position.
  Entries entries = RepImageEntries();
  entries.push_back(qortest::TextEntry(
      "QORMaterialRef.zeph",
      MaterialRefRoot({MaterialRef({MatReference(7), DomainLink("tex.zeph")}),
                       MaterialRef({MatReference(8), DomainLink("basic.zeph"), MatReference(12),
                                    DomainLink("basic12.zeph")})})));
  entries.push_back(qortest::TextEntry("tex.zeph", Domain({Feature(With(BasicProps(), TextureProps()))})));
  entries.push_back(qortest::TextEntry("basic.zeph", Domain({Feature(BasicProps("0.8"))})));
  entries.push_back(qortest::TextEntry("basic12.zeph", Domain({Feature(BasicProps("0.12"))})));
  entries.push_back(qortest::TextEntry("element.zeph", "<Element>" + elementChildren + "</Element>"));
  return entries;
}

// Holds the two lists that the reader fills and releases them in the right way. The tests look at
// the lists for the result and at the material cache for what was asked for on the way.
class ConnectionsTest : public ReaderFixture {
protected:
  // The lists go first, so none of them still points to a material when the base fixture cleans
  // up.
  void TearDown() override {
    FreeLists();
    ReaderFixture::TearDown();
  }
  // The multiplicity values belong to whoever holds the list.
  void FreeLists() {
    // The two lists are emptied differently. The numbers are owned here and must be deleted, while
    // the materials belong to the cache and only their pointers are dropped.
    QORDeleteListElements(multiplicities);
    materials.Discard();
  }
  // Empties the lists first, so one test can read several times and see just the latest result.
  // The cache is left as it is, which the tests of sharing depend on. A missing root gives
  // E_INVALIDARG, so a broken test archive is not taken for the E_FAIL that many tests expect.
  HRESULT Read(const std::string& elementChildren) {
    FreeLists();
    Import(ConnectionArchive(elementChildren));
    const QORLightXmlElementItf* element = Root("element.zeph");
    if (!element) return E_INVALIDARG;
    return Read(*element);
  }
  // Leaves the lists as they are: a test that reads a second element this way has to call
  // FreeLists in between. Each call has its own services object, so what two reads share does not
  // come from that object.
  HRESULT Read(const QORLightXmlElementItf& element) {
    QORRmaImportServices services;
    return services.UnStreamMaterial(element, materials, multiplicities);
  }
  float Diffuse(int i) { return Coefficient(*materials[i], QORDiffuseCoefficient); }
  // The placement that the material of a connection to reference 7 got.
  QORMathTransformation Placement(int i) {
    QORMathTransformation matrix;
    auto* mapping = dynamic_cast<QORRmaMappingOperator*>(materials[i]->GetMappingOperator());
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. Without a mapping operator the failure is recorded and the default matrix is
    // returned.
    EXPECT_NE(mapping, nullptr);
    if (mapping) {
      EXPECT_TRUE(mapping->GetMatrix(matrix));
    }
    return matrix;
  }

  // Borrowed pointers, good until the cache is flushed.
  list<QORGraphicMaterial> materials;
  // Runs parallel to materials when connections are read, and stays empty for material ids.
  list<unsigned int> multiplicities;
};

// ---- one kind of children ---------------------------------------------------

TEST_F(ConnectionsTest, MaterialIdsOnlyGiveTheirMaterialsInDocumentOrder) {
  // The order 12, 7, 8 differs from the order in the reference file, so the indices below show
  // that the element's order counts. The unknown tag in between is skipped and does not end the
  // walk.
  ASSERT_EQ(Read(MaterialId("urn:qor:ref#12") + "<Other/>" + MaterialId("urn:qor:ref#7") +
                 MaterialId("urn:qor:ref#8")),
            S_OK);
  ASSERT_EQ(materials.Size(), 3);
  EXPECT_EQ(multiplicities.Size(), 0);
  EXPECT_FLOAT_EQ(Diffuse(0), 0.12f);
  EXPECT_EQ(materials[1]->GetMappingOperator(), nullptr);  // a material id asks for no mapping
  // The texture is loaded although no mapping was asked for.
  ASSERT_NE(materials[1]->GetTextureImage(), nullptr);
  EXPECT_FLOAT_EQ(Diffuse(2), 0.8f);
  // No reference of the caller's: the cache holds the only one.
  EXPECT_EQ(materials[0]->GetReferenceNumber(), 1);
}

TEST_F(ConnectionsTest, ConnectionsOnlyGiveMultiplicitiesAndOccurrenceOneNeedsNoLookup) {
  QORZephImportUtilities::SetOccurrence("1", 5);  // would show if "1" were looked up
  QORZephImportUtilities::SetOccurrence("occ 2", 4);
  // The first connection uses occurrence 1 and must give 1, not the 5 registered for it; the
  // second is looked up and gives 4.
  ASSERT_EQ(Read(Connection("urn:qor:ref#7", "1") + Connection("urn:qor:ref#8", "occ 2")), S_OK);
  ASSERT_EQ(materials.Size(), 2);
  ASSERT_EQ(multiplicities.Size(), 2);
  EXPECT_EQ(*multiplicities[0], 1u);
  EXPECT_EQ(*multiplicities[1], 4u);
  // A connection without matrix children still gets a mapping operator, with the identity on it.
  EXPECT_TRUE(Placement(0).IsIdentity());
  EXPECT_FLOAT_EQ(Diffuse(1), 0.8f);
}

TEST_F(ConnectionsTest, MixedKindsDestroyTheirMaterialsAndDiscardBothLists) {
  // Both orders are tried, because the rule must hold whichever kind comes first.
  for (const std::string& children : {MaterialId("urn:qor:ref#8") + Connection("urn:qor:ref#12", "1"),
                                      Connection("urn:qor:ref#12", "1") + MaterialId("urn:qor:ref#8")}) {
    // Without the flush the second round would find both materials already cached, and the cache
    // size below would prove nothing about that round.
    FlushCache();
    ASSERT_EQ(Read(children), E_FAIL);
    EXPECT_EQ(materials.Size(), 0);
    // The storage itself has to be gone, not just the size set to zero.
    EXPECT_EQ(materials._elements, nullptr);
    EXPECT_EQ(multiplicities.Size(), 0);
    EXPECT_EQ(multiplicities._elements, nullptr);
    // Destroy leaves the cached materials to the cache until the flush.
    ASSERT_EQ(CacheSize(), 2);
    EXPECT_EQ(QORGraphicMaterial::GetAliveCount(), _materials + 2);
    // The two rounds ask for the references in opposite order, so the expected value is chosen by
    // the key and not by the position.
    EXPECT_FLOAT_EQ(Coefficient(*CacheMaterial(1), QORDiffuseCoefficient), CacheKey(1) == "8" ? 0.8f : 0.12f);
  }
}

TEST_F(ConnectionsTest, NothingResolvedFails) {
  // In turn: no children at all, only tags that do not match (the comparison is case-sensitive), a
  // reference the archive does not have, and an empty id.
  for (const std::string& children : {std::string(), std::string("<Other/><materialid id=\"8\"/>"),
                                      MaterialId("urn:qor:ref#99"), MaterialId("")}) {
    EXPECT_EQ(Read(children), E_FAIL) << children;
    EXPECT_EQ(materials.Size(), 0);
    EXPECT_EQ(multiplicities.Size(), 0);
  }
}

// ---- placement --------------------------------------------------------------

struct PlacementCase {
  const char* name;
  std::string matrixChildren;
  // Twelve values in the order of the tags: expected[0] belongs to V_Matrix_1, and the last three
  // are the translation.
  std::vector<double> expected;
};
// GoogleTest finds this function through the namespace of its argument, so it has to stay in the
// same one as the struct. It prints the case's name in place of the raw bytes.
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class PlacementTest : public ConnectionsTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(PlacementTest, MatrixChildrenPlaceTheConnection) {
  const PlacementCase& c = GetParam();
  // Uses reference 7 because its material is textured and so has a mapping operator to read the
  // matrix from.
  ASSERT_EQ(Read(Connection("urn:qor:ref#7", "1", c.matrixChildren)), S_OK);
  ASSERT_EQ(materials.Size(), 1);
  double values[12];
  Placement(0).GetCoefficients(values);
  // The values are counted from 0 and the tags from 1, so the message gives the number of the tag.
  for (int k = 0; k < 12; ++k) EXPECT_DOUBLE_EQ(values[k], c.expected[k]) << "value " << k + 1;
}

std::string M(int k, const std::string& text) {
  return "<V_Matrix_" + std::to_string(k) + ">" + text + "</V_Matrix_" + std::to_string(k) + ">";
}
// Runs from 12 down to 1, so the children stand in reverse order and a reader that went by
// position would fail. Value k is k.5, for example 10.5 for V_Matrix_10.
std::string AllTwelve() {
  std::string xml;
  for (int k = 12; k >= 1; --k) xml += M(k, std::to_string(k) + ".5");
  return xml;
}

// Coefficients without a child keep their identity value. With 10, -20.5 and 3e2 for tags 10 to
// 12, the last three values become 10, -20.5 and 300. Tag numbers must be exactly 1 to 12, so 01,
// 0, 13, 1x and an empty number are ignored. In the malformed case "abc" leaves the earlier 4 in
// place, an empty text leaves the 0, and blanks around 2.5 do no harm. When a tag is repeated, the
// last good value stays.
INSTANTIATE_TEST_SUITE_P(
    Matrices, PlacementTest,
    ::testing::Values(
        PlacementCase{"Identity", "", {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
        PlacementCase{"TranslationOnly", M(10, "10") + M(11, "-20.5") + M(12, "3e2"),
                      {1, 0, 0, 0, 1, 0, 0, 0, 1, 10, -20.5, 300}},
        PlacementCase{"AllTwelveInAnyOrder", AllTwelve(),
                      {1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5, 9.5, 10.5, 11.5, 12.5}},
        PlacementCase{"OtherTagsIgnored",
                      "<V_Matrix_01>5</V_Matrix_01><V_Matrix_13>5</V_Matrix_13><V_Matrix_0>5</V_Matrix_0>"
                      "<v_matrix_2>5</v_matrix_2><V_Matrix_>5</V_Matrix_><V_Matrix_1x>5</V_Matrix_1x>",
                      {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}},
        PlacementCase{"MalformedKeepsEarlierValue", M(10, "4") + M(10, "abc") + M(11, "") + M(1, " 2.5 "),
                      {2.5, 0, 0, 0, 1, 0, 0, 0, 1, 4, 0, 0}},
        PlacementCase{"LaterChildReplaces", M(12, "1") + M(12, "2"), {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- relations --------------------------------------------------------------

TEST_F(ConnectionsTest, IdsAreJoinedBySingleBlanksAndUsedWhole) {
  // Occurrence "56" has a different number, so an answer of 9 would show that just the first id
  // was used. The whole joined text "56 78" has to give 3.
  QORZephImportUtilities::SetOccurrence("56 78", 3);
  QORZephImportUtilities::SetOccurrence("56", 9);
  const std::string connection = "<QORMatConnection>" + Relation("QORMaterialToReferenceLink", {"12", "34"}) +
                                 Relation("QORMaterialMadeOfLink", {"56", "78"}) + "</QORMatConnection>";
  ASSERT_EQ(Read(connection), S_OK);
  ASSERT_EQ(materials.Size(), 1);
  EXPECT_FLOAT_EQ(Diffuse(0), 0.12f);  // the key "12 34" names reference 12
  ASSERT_EQ(CacheSize(), 1);
  // The cache key is the joined text as a whole, not the reference number it leads to.
  EXPECT_EQ(CacheKey(1), "12 34");
  ASSERT_EQ(multiplicities.Size(), 1);
  EXPECT_EQ(*multiplicities[0], 3u);
}

TEST_F(ConnectionsTest, LaterRelationReplacesEarlierAndOtherIdTagsAreSkipped) {
  // The first two relations name reference 8 and an unregistered occurrence; the later two replace
  // them with reference 12 and occurrence 1. The roles for "made of" and "dress by" fill the same
  // place. If the ID and other elements were taken as ids, the joined text would begin with 9
  // instead of the reference.
  const std::string connection =
      "<QORMatConnection>" + Relation("QORMaterialToReferenceLink", {"urn:qor:ref#8"}) +
      Relation("QORMaterialDressByLink", {"gone"}) +
      "<PLMRelation><C_Role>QORMaterialToReferenceLink</C_Role><Ids><ID>9</ID><id>urn:qor:ref#12</id>"
      "<other>1</other></Ids></PLMRelation>" +
      Relation("QORMaterialMadeOfLink", {"1"}) + "</QORMatConnection>";
  ASSERT_EQ(Read(connection), S_OK);
  ASSERT_EQ(materials.Size(), 1);
  EXPECT_FLOAT_EQ(Diffuse(0), 0.12f);
  EXPECT_EQ(*multiplicities[0], 1u);
}

// A connection left without reference ids or occurrence ids ends the walk:
// the complete connection before it counts, the one after it is not read.
struct RelationCase {
  const char* name;
  std::string relations;
};
void PrintTo(const RelationCase& c, std::ostream* os) { *os << c.name; }

// Each case leaves out or spoils one thing that a connection needs, and the one test below runs it
// both alone and between two good connections.
class IncompleteConnectionTest : public ConnectionsTest, public ::testing::WithParamInterface<RelationCase> {};

TEST_P(IncompleteConnectionTest, EndsTheWalk) {
  const std::string broken = "<QORMatConnection>" + GetParam().relations + "</QORMatConnection>";
  // Alone, the broken connection leaves an empty list, and an empty list is a failure.
  ASSERT_EQ(Read(broken), E_FAIL);
  EXPECT_EQ(materials.Size(), 0);

  // The same broken connection now stands between two good ones. The result is S_OK because one
  // material was found before the walk ended.
  ASSERT_EQ(Read(Connection("urn:qor:ref#8", "1") + broken + Connection("urn:qor:ref#12", "1")), S_OK);
  ASSERT_EQ(materials.Size(), 1);
  EXPECT_FLOAT_EQ(Diffuse(0), 0.8f);
  EXPECT_EQ(CacheSize(), 1);  // reference 12 was never asked for
}

// The two complete halves of a connection. A case pairs one of them with a broken or absent
// counterpart, so the fault lies in a single place.
const std::string kOccurrenceOne = Relation("QORMaterialDressByLink", {"1"});
const std::string kReferenceEight = Relation("QORMaterialToReferenceLink", {"urn:qor:ref#8"});
// An Ids element without children and one whose single id is empty count the same: no ids. Roles
// are compared with their case, so the lower-case role names nothing, and an id placed beside Ids
// instead of inside it is not seen. A matrix child does not make up for missing relations.
INSTANTIATE_TEST_SUITE_P(
    Relations, IncompleteConnectionTest,
    ::testing::Values(
        RelationCase{"NoRelations", "<V_Matrix_1>2</V_Matrix_1>"},
        RelationCase{"NoReferenceIds", kOccurrenceOne},
        RelationCase{"NoOccurrenceIds", kReferenceEight},
        RelationCase{"EmptyRole", Relation("", {"urn:qor:ref#8"}) + kOccurrenceOne},
        RelationCase{"NoRole", "<PLMRelation><Ids><id>urn:qor:ref#8</id></Ids></PLMRelation>" + kOccurrenceOne},
        RelationCase{"NoIdChildren", Relation("QORMaterialToReferenceLink", {}) + kOccurrenceOne},
        RelationCase{"EmptyIdText", Relation("QORMaterialToReferenceLink", {""}) + kOccurrenceOne},
        RelationCase{"UnknownRole", Relation("qormaterialtoreferencelink", {"urn:qor:ref#8"}) + kOccurrenceOne},
        RelationCase{"IdsOutsideIdsElement",
                     "<PLMRelation><C_Role>QORMaterialToReferenceLink</C_Role><id>urn:qor:ref#8</id></PLMRelation>" +
                         kOccurrenceOne}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- multiplicities and stop rules -------------------------------------------

TEST_F(ConnectionsTest, UnknownOrNonPositiveOccurrencesDropTheirMaterialAndTheWalkGoesOn) {
  // Registered, but not positive: the lookup finds a number and the connection is dropped all the
  // same, just like the one whose occurrence was never registered.
  QORZephImportUtilities::SetOccurrence("none", 0);
  QORZephImportUtilities::SetOccurrence("negative", -3);
  // Three connections to reference 7 are dropped for three different reasons, and the fourth is
  // still read. Only the material of reference 8 stays in the list.
  ASSERT_EQ(Read(Connection("urn:qor:ref#7", "unknown") + Connection("urn:qor:ref#7", "none") +
                 Connection("urn:qor:ref#7", "negative") + Connection("urn:qor:ref#8", "1")),
            S_OK);
  ASSERT_EQ(materials.Size(), 1);
  EXPECT_FLOAT_EQ(Diffuse(0), 0.8f);
  // Dropping a material must leave no number behind, or later entries of the two lists would no
  // longer match by index.
  ASSERT_EQ(multiplicities.Size(), 1);
  EXPECT_EQ(*multiplicities[0], 1u);
  // The dropped material lives on in the cache.
  ASSERT_EQ(CacheSize(), 2);
  // A count of 1 shows that the drop left no extra reference on the material.
  EXPECT_EQ(CacheMaterial(1)->GetReferenceNumber(), 1);

  // Nothing left: the final rule fails.
  EXPECT_EQ(Read(Connection("urn:qor:ref#8", "unknown")), E_FAIL);
  EXPECT_EQ(materials.Size(), 0);
}

TEST_F(ConnectionsTest, UnresolvedConnectionDoesNotEndTheWalk) {
  // Both leading connections are complete but name references that give no material. That differs
  // from a connection lacking ids, which ends the walk: here the third one is still read.
  ASSERT_EQ(Read(Connection("urn:qor:ref#99", "1") + Connection("urn:qor:ref#0", "1") +
                 Connection("urn:qor:ref#12", "1")),
            S_OK);
  ASSERT_EQ(materials.Size(), 1);
  EXPECT_FLOAT_EQ(Diffuse(0), 0.12f);
}

TEST_F(ConnectionsTest, FailingMaterialIdEndsTheWalkButTheListDecides) {
  // A failing material id does end the walk, unlike an unresolved connection. The result is still
  // S_OK, because reference 8 is in the list by then.
  ASSERT_EQ(Read(MaterialId("urn:qor:ref#8") + MaterialId("urn:qor:ref#99") + MaterialId("urn:qor:ref#12")), S_OK);
  ASSERT_EQ(materials.Size(), 1);
  EXPECT_FLOAT_EQ(Diffuse(0), 0.8f);
  EXPECT_EQ(CacheSize(), 1);  // reference 12 was never asked for
}

// A material id whose build fails but leaves a material: the material is
// kept, and the failure ends the walk.
TEST_F(ConnectionsTest, MaterialIdWithFailedBuildKeepsItsMaterialAndEndsTheWalk) {
  Entries entries = RepImageEntries();
  entries.push_back(qortest::TextEntry(
      "QORMaterialRef.zeph",
      MaterialRefRoot({MaterialRef({MatReference(5), DomainLink("half.zeph")}),
                       MaterialRef({MatReference(8), DomainLink("basic.zeph")})})));
  // The first feature is good and gives diffuse 0.5; the second has no values and makes the build
  // fail after a material already exists.
  entries.push_back(qortest::TextEntry("half.zeph", Domain({Feature(BasicProps("0.5")), Feature({})})));
  // Reference 8 has to be readable, otherwise its absence below would not show that the walk had
  // ended.
  entries.push_back(qortest::TextEntry("basic.zeph", Domain({Feature(BasicProps("0.8"))})));
  entries.push_back(qortest::TextEntry("element.zeph", "<Element>" + MaterialId("5") + MaterialId("8") + "</Element>"));
  Import(entries);
  const QORLightXmlElementItf* element = Root("element.zeph");
  ASSERT_NE(element, nullptr);
  ASSERT_EQ(Read(*element), S_OK);
  ASSERT_EQ(materials.Size(), 1);
  EXPECT_FLOAT_EQ(Diffuse(0), 0.5f);
  EXPECT_EQ(CacheSize(), 2);  // two builds of reference 5; 8 never asked for
}

// ---- broken archives ---------------------------------------------------------

// Archives that name no usable material, read whole through the element's
// children: each fails with empty lists and leaves nothing cached or alive.
struct BrokenCase {
  const char* name;
  std::string references;  // the "QORMaterialRef.zeph" text; empty for no such entry
  std::string domain;      // the "dom.zeph" text; empty for no such entry
  std::string children;    // the element's children
};
void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }

class BrokenArchiveTest : public ConnectionsTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenArchiveTest, FailsWithEmptyListsAndNothingCached) {
  const BrokenCase& c = GetParam();
  // Puts together its own archive and not ConnectionArchive, whose entries are all good. What is
  // left out or spoiled comes from the case.
  Entries entries = RepImageEntries();
  if (!c.references.empty()) entries.push_back(qortest::TextEntry("QORMaterialRef.zeph", c.references));
  if (!c.domain.empty()) entries.push_back(qortest::TextEntry("dom.zeph", c.domain));
  entries.push_back(qortest::TextEntry("element.zeph", "<Element>" + c.children + "</Element>"));
  Import(entries);
  const QORLightXmlElementItf* element = Root("element.zeph");
  // The element itself has to be readable, so the failure below comes from the material data or
  // the children, not from a missing root.
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(Read(*element), E_FAIL);
  EXPECT_EQ(materials.Size(), 0);
  EXPECT_EQ(multiplicities.Size(), 0);
  EXPECT_EQ(CacheSize(), 0);
  // The base fixture's count is the starting point, so a material that was begun and given up must
  // have been destroyed, not merely kept out of the cache.
  EXPECT_EQ(QORGraphicMaterial::GetAliveCount(), _materials);
}

// Together with the next three constants this forms a working archive. A case replaces the part it
// is about and keeps the others, so the failure can be traced to that part.
const std::string kGoodReferences = MaterialRefRoot({MaterialRef({MatReference(7), DomainLink("dom.zeph")})});
const std::string kGoodDomain = Domain({Feature(BasicProps())});
const std::string kIdSeven = MaterialId("urn:qor:ref#7");
const std::string kConnectionSeven = Connection("urn:qor:ref#7", "1");
// Where both kinds of children are given, neither may produce a material. In MaterialIdWithoutId
// and ConnectionWithEmptyIds the good child after the bad one must not be reached: a bad id and a
// connection without ids both end the walk. WrongAlias differs from the right alias by the case of
// one letter, and MalformedFeatureValues has known names whose values cannot be read.
INSTANTIATE_TEST_SUITE_P(
    Archives, BrokenArchiveTest,
    ::testing::Values(
        BrokenCase{"NoReferenceEntry", "", kGoodDomain, kIdSeven + kConnectionSeven},
        BrokenCase{"ReferenceEntryNotXml", "<MaterialRefs><QORMaterialRef>", kGoodDomain, kIdSeven},
        BrokenCase{"ReferenceRootWithoutChildren", "<MaterialRefs/>", kGoodDomain, kConnectionSeven},
        BrokenCase{"NoDomainEntry", kGoodReferences, "", kIdSeven},
        BrokenCase{"DomainNotXml", kGoodReferences, "<Domain><Feature Alias=\"RenderingFeature\">", kConnectionSeven},
        BrokenCase{"EmptyAssociatedFile",
                   MaterialRefRoot({MaterialRef({MatReference(7), "<MaterialDomain associatedFile=\"\"/>"})}),
                   kGoodDomain, kIdSeven},
        BrokenCase{"MalformedReferenceNumber", MaterialRefRoot({MaterialRef({MatReference("seven"),
                                                                             DomainLink("dom.zeph")})}),
                   kGoodDomain, kIdSeven},
        BrokenCase{"EmptyReferenceNumber", MaterialRefRoot({MaterialRef({MatReference(""), DomainLink("dom.zeph")})}),
                   kGoodDomain, kConnectionSeven},
        BrokenCase{"WrongAlias", kGoodReferences, Domain({Feature(BasicProps(), "Renderingfeature")}), kIdSeven},
        BrokenCase{"MalformedFeatureValues", kGoodReferences,
                   Domain({Feature({{"AmbientCoef", "x"}, {"DiffuseCoef", ""}, {"AmbientColor", "[a,b,c]"}})}),
                   kIdSeven + kConnectionSeven},
        BrokenCase{"MalformedMaterialId", kGoodReferences, kGoodDomain,
                   MaterialId("urn:qor:ref#x7") + MaterialId("urn:qor:ref#") + MaterialId("")},
        BrokenCase{"WrongChildTags", kGoodReferences, kGoodDomain,
                   "<materialid id=\"urn:qor:ref#7\"/><QORMatconnection/><MaterialID id=\"7\"/>"},
        BrokenCase{"MaterialIdWithoutId", kGoodReferences, kGoodDomain, "<MaterialId ID=\"7\"/>" + kIdSeven},
        BrokenCase{"ConnectionWithEmptyIds", kGoodReferences, kGoodDomain,
                   "<QORMatConnection>" + Relation("QORMaterialToReferenceLink", {""}) +
                       Relation("QORMaterialDressByLink", {""}) + "</QORMatConnection>" + kConnectionSeven}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- elements the importer never yields --------------------------------------

TEST_F(ConnectionsTest, NullChildFailsAtOnceKeepingWhatWasFilled) {
  // Only the references are needed from the archive. The element is built by hand because a parsed
  // one has no null children.
  Import(ConnectionArchive(""));
  TestElement element("Element");
  element.Add("MaterialId")->Set("id", "urn:qor:ref#8");
  element.AddNull();
  element.Add("MaterialId")->Set("id", "urn:qor:ref#12");
  // A connection after material ids would break the rule on mixed kinds and empty the lists. That
  // the first material survives shows that the null child ended the call before this one was seen.
  element.Add("QORMatConnection");
  ASSERT_EQ(Read(element), E_FAIL);
  ASSERT_EQ(materials.Size(), 1);  // the final rule is not applied
  EXPECT_FLOAT_EQ(Diffuse(0), 0.8f);
  EXPECT_EQ(CacheSize(), 1);

  // Needed because this form of Read does not empty the lists; the material from the first part
  // would still be counted below.
  FreeLists();
  TestElement leading("Element");
  leading.AddNull();
  leading.Add("MaterialId")->Set("id", "urn:qor:ref#8");
  // With the null child first, nothing is filled, and the good id after it does not rescue the
  // call.
  EXPECT_EQ(Read(leading), E_FAIL);
  EXPECT_EQ(materials.Size(), 0);
}

TEST_F(ConnectionsTest, NullChildrenInsideAConnectionAreSkipped) {
  // Null children are put at each level: in the connection, in a relation and among the ids.
  // Unlike a null child of the element itself, they must change nothing.
  Import(ConnectionArchive(""));
  // The null child between "a" and "b" must not add a second blank, or the lookup of "a b" would
  // fail and the material would be dropped.
  QORZephImportUtilities::SetOccurrence("a b", 2);
  TestElement element("Element");
  TestElement* connection = element.Add("QORMatConnection");
  connection->AddNull();
  TestElement* reference = connection->Add("PLMRelation");
  reference->AddNull();
  reference->Add("C_Role", "QORMaterialToReferenceLink");
  TestElement* ids = reference->Add("Ids");
  ids->AddNull();
  ids->Add("id", "urn:qor:ref#7");
  TestElement* occurrence = connection->Add("PLMRelation");
  occurrence->Add("C_Role", "QORMaterialDressByLink");
  TestElement* occurrenceIds = occurrence->Add("Ids");
  occurrenceIds->Add("id", "a");
  occurrenceIds->AddNull();
  occurrenceIds->Add("id", "b");
  connection->AddNull();
  connection->Add("V_Matrix_11", "7");
  ASSERT_EQ(Read(element), S_OK);
  ASSERT_EQ(materials.Size(), 1);
  ASSERT_EQ(multiplicities.Size(), 1);
  EXPECT_EQ(*multiplicities[0], 2u);
  // Tag V_Matrix_11 is the coefficient with index 10. The child stands after a null child, so the
  // reader has to go on past it.
  EXPECT_DOUBLE_EQ(Placement(0).GetCoefficient(10), 7.0);
}

// ---- whole requests ---------------------------------------------------------

TEST_F(ConnectionsTest, RepeatedRequestsShareCachedMaterialsAndAllIsFreedAtTheFlush) {
  const std::string children = Connection("urn:qor:ref#7", "1") + Connection("urn:qor:ref#7", "1");
  ASSERT_EQ(Read(children), S_OK);
  ASSERT_EQ(materials.Size(), 2);
  // May be kept across the next Read, which drops the list but not the cached material.
  QORGraphicMaterial* shared = materials[0];
  // Two connections to one reference give two list entries that point to a single material, and
  // neither entry adds to its reference count.
  EXPECT_EQ(materials[1], shared);
  EXPECT_EQ(shared->GetReferenceNumber(), 1);
  ASSERT_EQ(Read(MaterialId("urn:qor:ref#7") + MaterialId("urn:qor:ref#8")), S_OK);
  EXPECT_EQ(materials[0], shared);  // the first build, mapped, whatever the new request asks
  // One entry for reference 7, although it was asked for three times in two requests, and one for
  // reference 8.
  EXPECT_EQ(CacheSize(), 2);
  EXPECT_EQ(QORGraphicMaterial::GetAliveCount(), _materials + 2);
  // The order matters: the flush destroys the materials, and the list would be left with dangling
  // pointers if it were emptied afterwards.
  FreeLists();
  FlushCache();
  EXPECT_EQ(QORGraphicMaterial::GetAliveCount(), _materials);
  // The texture image of reference 7 has to go along with its material.
  EXPECT_EQ(QORTexturePixelImage::GetLoadedImageCount(), _images);
}

}  // namespace

// ---- tracing ----------------------------------------------------------------

namespace {

TEST_F(ConnectionsTest, BothReadersTraceTheirEntry) {
  // The same id twice, so the second is answered from the cache and its entry must be traced all
  // the same.
  Import(ConnectionArchive(MaterialId("urn:qor:ref#8") + MaterialId("urn:qor:ref#8")));
  const QORLightXmlElementItf* element = Root("element.zeph");
  ASSERT_NE(element, nullptr);
  // Starts after the import and the lookup of the root, so traces from that preparation are not
  // counted.
  TraceCapture capture;
  ASSERT_EQ(Read(*element), S_OK);
  const std::string text = capture.Text();
  // The connections reader once, the reference reader once per material id
  // (the second answered from the cache).
  EXPECT_EQ(Count(text, "QORRmaImportServices::UnStreamMaterial() \n"), 3) << text;
}

}  // namespace
