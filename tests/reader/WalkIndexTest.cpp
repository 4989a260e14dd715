// The indexes that answer the walks of "QORMaterialRef.zeph" and
// "QORRepImage.zeph", against the plain walks kept here as the reference:
// on generated entries with duplicate ids, several matches, ids that do not
// convert and references that change meaning within a "QORMaterialRef",
// the index yields the walk's elements in the walk's order; a whole import
// yields the same cache, materials and files; and entries that change
// between imports are answered from the new archive.
#include <functional>
#include <string>
#include <vector>

#include "QORRmaWalkIndex.h"
#include "QORSystemServices.h"
#include "ReaderTestSupport.h"

namespace qortest {
namespace {

using Elements = QORRmaWalkIndex::Elements;

// The plain walks, as the reader and the extraction once did them.
bool PlainDomains(const QORLightXmlElementItf& root, unsigned int number, Elements& domains) {
  // Set as soon as any reference carries the number, whether or not a domain follows it, so the
  // walk can return true with no domains added.
  bool carried = false;
  QORChildPosition position = root.GetFirstChildPosition();
  while (position != 0) {
    QORLightXmlElementItf* reference = root.GetNextChild(position);
    if (!reference || reference->GetTagName() != "QORMaterialRef") continue;
    // Starts false in each "QORMaterialRef", so a match in one of them never reaches the domains
    // of the next.
    bool matches = false;
    QORChildPosition inner = reference->GetFirstChildPosition();
    while (inner != 0) {
      QORLightXmlElementItf* child = reference->GetNextChild(inner);
      if (!child) continue;
      if (child->GetTagName() == "QORMatReference") {
        // Starts from 0 for each reference, so an id that does not convert cannot inherit the
        // number of the reference before it.
        unsigned int id = 0;
        child->GetAttributeValue(QORUnicodeString("id")).ConvertToNum(&id, "%u");
        // Assigned, not or-ed: a later reference to another number ends the match. For number 1,
        // the children 1, d1, 2, d2, 1, d3 yield d1 and d3 but not d2.
        matches = id == number;
        carried = carried || matches;
      } else if (child->GetTagName() == "MaterialDomain" && matches) {
        // A domain that stands before the first matching reference is passed over, and a domain
        // linked twice is listed twice. The index has to reproduce both.
        domains.push_back(child);
      }
    }
  }
  return carried;
}

// Appends the images with the wanted id from every "QORRepImage" group, in document order and with
// duplicates kept. Images under any other group are ignored, and an id that no image has simply
// adds nothing.
void PlainImages(const QORLightXmlElementItf& root, unsigned int wanted, Elements& images) {
  QORChildPosition position = root.GetFirstChildPosition();
  while (position != 0) {
    QORLightXmlElementItf* group = root.GetNextChild(position);
    if (!group || group->GetTagName() != "QORRepImage") continue;
    QORChildPosition inner = group->GetFirstChildPosition();
    while (inner != 0) {
      QORLightXmlElementItf* image = group->GetNextChild(inner);
      if (!image || image->GetTagName() != "QORRepresentationImage") continue;
      unsigned int id = 0;
      image->GetAttributeValue(QORUnicodeString("id")).ConvertToNum(&id, "%u");
      if (id == wanted) images.push_back(image);
    }
  }
}

// A small repeatable generator: the same seed gives the same draws on every run, so a failing seed
// can be replayed. Each call advances the state, so adding or moving a draw changes everything
// generated after it.
struct Sequence {
  unsigned state;
  int Below(int n) {
    // Unsigned arithmetic wraps by definition, which keeps this step well defined.
    state = state * 1103515245u + 12345u;
    // The low bits of such a generator repeat after few steps, so they are shifted out before the
    // remainder is taken. The result lies in 0 to n - 1, and n must be positive.
    return static_cast<int>((state >> 8) % static_cast<unsigned>(n));
  }
};

// Ids as archives write them: plain, with a leading zero, the largest
// unsigned value, negative, not numbers at all.
const char* const kIdTexts[] = {"1", "2", "3", "4", "5", "07", "4294967295", "-1", "x", ""};
// 7 occurs among the id texts only as "07", so it is found only when ids are compared as numbers.
// No id text spells 0, so only a text that leaves the id at its starting value can match it.
const unsigned int kNumbers[] = {1, 2, 3, 4, 5, 7, 4294967295u, 0};
// RandomArchive writes entries for the first four names only, so a link to the last one leads to
// no entry.
const char* const kDomains[] = {"d1.zeph", "d2.zeph", "d3.zeph", "d4.zeph", "missing.zeph"};

// One child of a "QORMaterialRef", or another element beside them.
std::string RandomReferenceChild(Sequence& draw) {
  // Two draws in five give a reference, two a domain link and one a "Note". The note has an id of
  // 1 but the wrong tag, so it must neither start nor end a match.
  switch (draw.Below(5)) {
    case 0:
    case 1: return MatReference(std::string(kIdTexts[draw.Below(10)]));
    case 2:
    case 3: return DomainLink(kDomains[draw.Below(5)]);
    default: return "<Note id=\"1\"/>";
  }
}

// Builds thirty top-level elements with up to five children each. With only ten id texts and five
// domains to draw from, repeated ids and repeated links are frequent.
std::string RandomMaterialRefs(unsigned seed) {
  Sequence draw{seed};
  std::vector<std::string> references;
  for (int r = 0; r < 30; ++r) {
    std::vector<std::string> children;
    const int count = draw.Below(6);
    for (int c = 0; c < count; ++c) children.push_back(RandomReferenceChild(draw));
    // About one element in eight is an "Other" holding a reference to 1 and a link to d1. A
    // look-up that skipped the check of the outer tag would report an extra d1 for number 1.
    references.push_back(draw.Below(8) == 0 ? "<Other>" + MatReference(1) + DomainLink("d1.zeph") + "</Other>"
                                            : MaterialRef(children));
  }
  return MaterialRefRoot(references);
}

// Features whose ambient coefficient tells the domain, diffuse the feature.
std::string RandomDomain(Sequence& draw, int domain) {
  std::vector<std::string> features;
  const int count = 1 + draw.Below(3);
  for (int f = 0; f < count; ++f) {
    // std::to_string keeps six decimals, and steps of 1/1024 stay distinct in them: 0.000000,
    // 0.000977, 0.001953.
    Props props = BasicProps(std::to_string(f / 1024.0), "0.1");
    // Relies on BasicProps listing "AmbientCoef" first. Domain 2, for example, gets 0.001953.
    props[0].second = std::to_string(domain / 1024.0);
    // One feature in five has another alias and must not be built, so a domain can turn out to
    // hold no rendering feature at all.
    features.push_back(Feature(props, draw.Below(5) == 0 ? "Other" : "RenderingFeature"));
  }
  return Domain(features);
}

Entries RandomArchive(unsigned seed) {
  // The domains draw from a sequence of their own, so the number of draws made for the references
  // does not shift their content.
  Sequence draw{seed * 7 + 1};
  Entries entries = RepImageEntries();
  entries.push_back(qortest::TextEntry("QORMaterialRef.zeph", RandomMaterialRefs(seed)));
  for (int d = 0; d < 4; ++d) entries.push_back(qortest::TextEntry(kDomains[d], RandomDomain(draw, d + 1)));
  return entries;
}

// The same tree made of our own elements, which carry no document serial.
void CopyTree(const QORLightXmlElementItf& from, TestElement& to) {
  // Only the two attributes that the plain walks read are copied. An empty attribute is left out,
  // so the copy does not tell it from a missing one.
  for (const char* name : {"id", "associatedFile"})
    if (!from.GetAttributeValue(QORUnicodeString(name)).IsEmpty())
      to.Set(name, from.GetAttributeValue(QORUnicodeString(name)).ToUTF8());
  QORChildPosition position = from.GetFirstChildPosition();
  while (position != 0) {
    const QORLightXmlElementItf* child = from.GetNextChild(position);
    CopyTree(*child, *to.Add(child->GetTagName().ToUTF8()));
  }
}

// An archive's import manager, for reading its trees beside another's.
class OpenArchive {
public:
  // Reports with ADD_FAILURE because the fatal ASSERT macros return from the function and cannot
  // be used in a constructor.
  explicit OpenArchive(const Entries& entries) {
    if (FAILED(QORZephArchive::FromEntries(entries, _manager)) || !_manager) ADD_FAILURE() << "no in-memory archive";
  }
  ~OpenArchive() {
    if (_manager) _manager->Release();
  }
  // A copy would release the same manager a second time.
  OpenArchive(const OpenArchive&) = delete;
  OpenArchive& operator=(const OpenArchive&) = delete;
  QORIZephImportManager* manager() const { return _manager; }

private:
  QORIZephImportManager* _manager = nullptr;
};

// The parameter is a seed. Tests that need a second archive derive its seed from this one by
// adding a fixed offset.
class WalkIndex : public ReaderFixture, public ::testing::WithParamInterface<unsigned> {};

TEST_P(WalkIndex, ReferenceIndexYieldsTheWalksDomainsInOrder) {
  OpenArchive first(RandomArchive(GetParam()));
  OpenArchive second(RandomArchive(GetParam() + 100));
  QORLightXmlElementItf* roots[2] = {nullptr, nullptr};
  ASSERT_GE(first.manager()->GetEntryRootElement(QORUnicodeString("QORMaterialRef.zeph"), roots[0]), 0);
  ASSERT_GE(second.manager()->GetEntryRootElement(QORUnicodeString("QORMaterialRef.zeph"), roots[1]), 0);
  // Precondition for the alternation below: two documents with the same serial could not be told
  // apart by it.
  ASSERT_NE(roots[0]->GetDocumentSerial(), roots[1]->GetDocumentSerial());
  TestElement own("MaterialRefs");
  CopyTree(*roots[0], own);
  EXPECT_EQ(own.GetDocumentSerial(), 0u);

  // Alternating between the documents: a kept index never answers for the
  // other one.
  for (int round = 0; round < 2; ++round) {
    // The second round comes back to each tree after the others have been asked, so an index kept
    // for the wrong tree would show up there.
    for (const QORLightXmlElementItf* root : std::vector<const QORLightXmlElementItf*>{roots[0], roots[1], &own}) {
      for (unsigned int number : kNumbers) {
        SCOPED_TRACE("number " + std::to_string(number) + ", round " + std::to_string(round));
        // Fresh lists for each question, because the walk appends to what it is given.
        Elements indexed, plain;
        const bool indexedCarried = QORRmaWalkIndex::MaterialDomains(*root, number, indexed);
        const bool plainCarried = PlainDomains(*root, number, plain);
        // Compared apart from the lists, since a number that is carried without a domain and a
        // number that is absent both give an empty list.
        EXPECT_EQ(indexedCarried, plainCarried);
        // The lists hold pointers, so this demands the very same elements of the tree in the same
        // order, not merely equal content.
        EXPECT_EQ(indexed, plain);
      }
    }
  }
}

std::string RandomRepImages(unsigned seed) {
  Sequence draw{seed};
  // Covers the name forms that the extraction test sorts out: names after a colon, a bare name
  // without one, a name with no entry in the archive and one with a directory in it.
  const char* const files[] = {"urn:qor:img:tex.png", "urn:qor:img:pic.png", "pic.png", "urn:a:b:look.glsl",
                               "urn:qor:img:none.png", "urn:qor:img:sub/tex.png"};
  std::string xml = "<RepImages>";
  for (int g = 0; g < 4; ++g) {
    // The third group has another tag but the same kind of children, so its images must stay
    // unfound even when their ids match.
    xml += g == 2 ? "<Elsewhere>" : "<QORRepImage>";
    for (int i = 0; i < 8; ++i)
      xml += std::string("<") + (draw.Below(6) == 0 ? "Other" : "QORRepresentationImage") + " id=\"" +
             kIdTexts[draw.Below(10)] + "\" associatedFile=\"" + files[draw.Below(6)] + "\"/>";
    xml += g == 2 ? "</Elsewhere>" : "</QORRepImage>";
  }
  return xml + "</RepImages>";
}

TEST_P(WalkIndex, ImageIndexYieldsTheWalksImagesInOrder) {
  OpenArchive first({qortest::TextEntry("QORRepImage.zeph", RandomRepImages(GetParam()))});
  OpenArchive second({qortest::TextEntry("QORRepImage.zeph", RandomRepImages(GetParam() + 50))});
  QORLightXmlElementItf* roots[2] = {nullptr, nullptr};
  ASSERT_GE(first.manager()->GetEntryRootElement(QORUnicodeString("QORRepImage.zeph"), roots[0]), 0);
  ASSERT_GE(second.manager()->GetEntryRootElement(QORUnicodeString("QORRepImage.zeph"), roots[1]), 0);
  TestElement own("RepImages");
  CopyTree(*roots[0], own);
  // Two rounds over three trees, as for the references, so that each tree is asked again after the
  // others.
  for (int round = 0; round < 2; ++round) {
    for (const QORLightXmlElementItf* root : std::vector<const QORLightXmlElementItf*>{roots[0], roots[1], &own}) {
      for (unsigned int id : kNumbers) {
        SCOPED_TRACE("id " + std::to_string(id));
        Elements indexed, plain;
        QORRmaWalkIndex::RepresentationImages(*root, id, indexed);
        PlainImages(*root, id, plain);
        EXPECT_EQ(indexed, plain);
      }
    }
  }
}

// What resolving the ids one after the other leaves in the cache, by the
// plain walk: for a key not cached yet, one entry per rendering feature of
// every domain that the walk reaches, each with the material of the last
// build; the ambient and diffuse coefficients of that last build.
struct Outcome {
  // In the order of insertion, with a key repeated once per feature built, so its length differs
  // from that of the two lists below.
  std::vector<std::string> keys;
  std::vector<std::pair<float, float>> lastBuild;  // per id asked: ambient, diffuse
  std::vector<HRESULT> results;
};

// Predicts the outcome without the services: it walks the references, opens each linked domain and
// reads the two coefficients straight from the properties.
Outcome ExpectedByPlainWalk(QORIZephImportManager& manager, const std::vector<std::string>& keys) {
  Outcome outcome;
  QORLightXmlElementItf* root = nullptr;
  manager.GetEntryRootElement(QORUnicodeString("QORMaterialRef.zeph"), root);
  // Keyed by the text, not the number: "07" and "7" reach the same domains, yet each is built and
  // cached by itself.
  std::map<std::string, std::pair<float, float>> cached;
  for (const std::string& key : keys) {
    unsigned int number = 0;
    QORUnicodeString(key).ConvertToNum(&number, "%u");
    // A cached key succeeds with the earlier pair and adds no further cache entry.
    if (auto hit = cached.find(key); hit != cached.end()) {
      outcome.results.push_back(S_OK);
      outcome.lastBuild.push_back(hit->second);
      continue;
    }
    Elements domains;
    PlainDomains(*root, number, domains);
    int builds = 0;
    // The marker for "no material", which ImportKeys uses too so that failed ids compare equal.
    std::pair<float, float> last{-99.0f, -99.0f};
    for (const QORLightXmlElementItf* link : domains) {
      const QORUnicodeString link8 = link->GetAttributeValue(QORUnicodeString("associatedFile"));
      // Takes what follows the last colon: "urn:qor:domain:d1.zeph" gives "d1.zeph". Without a
      // colon, npos + 1 wraps to 0 and the whole text is kept.
      const std::string name = link8.ToUTF8().substr(link8.ToUTF8().rfind(':') + 1);
      QORLightXmlElementItf* domain = nullptr;
      // A missing domain entry is skipped and does not end the walk; later domains still count.
      if (manager.GetEntryRootElement(QORUnicodeString(name.c_str()), domain) < 0 || !domain) continue;
      QORChildPosition position = domain->GetFirstChildPosition();
      while (position != 0) {
        const QORLightXmlElementItf* feature = domain->GetNextChild(position);
        if (feature->GetAttributeValue(QORUnicodeString("Alias")) != "RenderingFeature") continue;
        double ambient = 0, diffuse = 0;
        QORChildPosition p = feature->GetFirstChildPosition();
        while (p != 0) {
          const QORLightXmlElementItf* property = feature->GetNextChild(p);
          const QORUnicodeString& propertyName = property->GetAttributeValue(QORUnicodeString("Name"));
          const QORUnicodeString& value = property->GetAttributeValue(QORUnicodeString("Value"));
          if (propertyName == "AmbientCoef") value.ConvertToNum(&ambient, "%le");
          if (propertyName == "DiffuseCoef") value.ConvertToNum(&diffuse, "%le");
        }
        ++builds;
        // Overwritten by each feature, so the last one wins. If d2 with two rendering features is
        // followed by d1 with one, the key is listed three times and the ambient value is d1's
        // 0.000977.
        last = {static_cast<float>(ambient), static_cast<float>(diffuse)};
        outcome.keys.push_back(key);
      }
    }
    outcome.results.push_back(builds > 0 ? S_OK : E_FAIL);
    outcome.lastBuild.push_back(last);
    // An id that built nothing is not remembered, so asking for it again walks again and fails
    // again.
    if (builds > 0) cached[key] = last;
  }
  return outcome;
}

Outcome ImportKeys(const std::vector<std::string>& keys) {
  Outcome outcome;
  QORRmaImportServices services;
  for (const std::string& key : keys) {
    QORGraphicMaterial* material = nullptr;
    outcome.results.push_back(
        Access::UnStreamMaterial(services, QORUnicodeString(("urn:qor:QORMaterialRef.zeph#" + key).c_str()), material,
                                 0, nullptr));
    outcome.lastBuild.push_back(material ? std::make_pair(Coefficient(*material, QORAmbientCoefficient),
                                                          Coefficient(*material, QORDiffuseCoefficient))
                                         : std::make_pair(-99.0f, -99.0f));
  }
  // Reads the whole cache, positions counting from 1, so it must hold nothing from an earlier
  // import when this function starts.
  for (int i = 1; i <= CacheSize(); ++i) outcome.keys.push_back(CacheKey(i));
  return outcome;
}

TEST_P(WalkIndex, WholeImportsMatchThePlainWalkAlsoWhenTheEntriesChangeBetweenImports) {
  // Repeated keys exercise cache hits, and "07" beside "7" gives two keys for one number.
  const std::vector<std::string> keys = {"1", "2", "1", "3", "07", "4", "5", "4294967295", "2", "7", "5"};
  // Returns to the first archive at the end, so an answer kept from the archive in between would
  // be noticed.
  for (unsigned archive : {GetParam(), GetParam() + 1, GetParam()}) {
    SCOPED_TRACE("archive " + std::to_string(archive));
    QORIZephImportManager* manager = Import(RandomArchive(archive));
    const Outcome expected = ExpectedByPlainWalk(*manager, keys);
    const Outcome imported = ImportKeys(keys);
    EXPECT_EQ(imported.results, expected.results);
    EXPECT_EQ(imported.keys, expected.keys);
    EXPECT_EQ(imported.lastBuild, expected.lastBuild);
    // Without this the next archive's keys would be answered by this one's materials, and the key
    // lists would start with old entries.
    FlushCache();
  }
}

TEST_P(WalkIndex, ExtractionWritesWhatThePlainWalkNames) {
  const qortest::Bytes tex = qortest::EncodePNG(2, 2, 3, qortest::TestPixels(2, 2, 3));
  const qortest::Bytes pic = qortest::EncodePNG(1, 1, 3, qortest::TestPixels(1, 1, 3));
  for (unsigned archive : {GetParam(), GetParam() + 1}) {
    const std::string images = RandomRepImages(archive);
    QORIZephImportManager* manager = Import({qortest::TextEntry("QORRepImage.zeph", images), qortest::BinaryEntry("tex.png", tex),
            qortest::BinaryEntry("pic.png", pic), qortest::TextEntry("look.glsl", ShaderSource())});
    QORListValQORUnicodeString urns;
    // One URN for each id text, including those that are not numbers, in the order in which the
    // paths are expected.
    for (const char* id : kIdTexts) urns.Append(QORUnicodeString((std::string("urn:qor:QORRepImage.zeph#") + id).c_str()));

    // The plain walk's paths: one per matching element whose entry exists
    // and is a plain file name.
    QORLightXmlElementItf* root = nullptr;
    manager->GetEntryRootElement(QORUnicodeString("QORRepImage.zeph"), root);
    std::vector<std::string> expected;
    for (const char* idText : kIdTexts) {
      int id = 0;
      QORUnicodeString(idText).ConvertToNum(&id, "%d");
      // Ids that give 0 are expected to write nothing, although PlainImages could find elements
      // for 0.
      if (id == 0) continue;
      Elements matches;
      // The cast turns -1 into 4294967295, the form in which PlainImages compares ids.
      PlainImages(*root, static_cast<unsigned int>(id), matches);
      for (const QORLightXmlElementItf* match : matches) {
        const std::string file = match->GetAttributeValue(QORUnicodeString("associatedFile")).ToUTF8();
        const std::string name = file.substr(file.rfind(':') == std::string::npos ? 0 : file.rfind(':') + 1);
        if (name.find('/') != std::string::npos || (name != "tex.png" && name != "pic.png" && name != "look.glsl"))
          continue;
        // Not made unique: two matching images that name tex.png put its path in the list twice.
        expected.push_back(Out(name));
      }
    }

    QORRmaImportServices services;
    QORListValQORUnicodeString paths;
    Access::ProjectShaderImageFiles(services, urns, paths);
    std::vector<std::string> written;
    for (int i = 1; i <= paths.Size(); ++i) written.push_back(paths[i].ToUTF8());
    EXPECT_EQ(written, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, WalkIndex, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names.
                           return "Seed" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace qortest
