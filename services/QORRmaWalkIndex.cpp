// The walk indexes: one pass over a document files every element the walk
// would take under the number that selects it; the index of the last
// document asked for is kept, by its serial, for the next look-up.
#include "QORRmaWalkIndex.h"

#include <unordered_map>

#include "QORLightXmlElementItf.h"
#include "QORRmaImportVocabulary.h"

namespace V = QORRmaVocabulary;

namespace {

using Elements = QORRmaWalkIndex::Elements;
// Under each number: whether an element carries it at all, and the
// elements the walk takes for it.
struct Filed {
  bool carried = false;
  Elements elements;
};
using Index = std::unordered_map<unsigned int, Filed>;

template <class Visit>
void ForEachChild(const QORLightXmlElementItf& element, Visit&& visit) {
  QORChildPosition position = element.GetFirstChildPosition();
  while (position != 0) {
    QORLightXmlElementItf* child = element.GetNextChild(position);
    if (child) visit(*child);  // the walks pass over a null child
  }
}

unsigned int IdOf(const QORLightXmlElementItf& element, const QORUnicodeString& idAttribute) {
  unsigned int id = 0;
  element.GetAttributeValue(idAttribute).ConvertToNum(&id, "%u");
  return id;
}

void IndexDomains(const QORLightXmlElementItf& root, Index& index) {
  const QORUnicodeString idAttribute(V::IdAttribute);
  ForEachChild(root, [&](QORLightXmlElementItf& reference) {
    if (reference.GetTagName() != V::MaterialRefTag) return;
    // Every "QORMaterialRef" starts without a reference; each
    // "QORMatReference" decides for the siblings after it.
    bool referenced = false;
    unsigned int number = 0;
    ForEachChild(reference, [&](QORLightXmlElementItf& child) {
      const QORUnicodeString& tag = child.GetTagName();
      if (tag == V::MatReferenceTag) {
        number = IdOf(child, idAttribute);
        referenced = true;
        index[number].carried = true;
      } else if (referenced && tag == V::MaterialDomainTag) {
        index[number].elements.push_back(&child);
      }
    });
  });
}

void IndexImages(const QORLightXmlElementItf& root, Index& index) {
  const QORUnicodeString idAttribute(V::IdAttribute);
  ForEachChild(root, [&](QORLightXmlElementItf& group) {
    if (group.GetTagName() != V::RepImageTag) return;
    ForEachChild(group, [&](QORLightXmlElementItf& image) {
      if (image.GetTagName() != V::RepresentationImageTag) return;
      Filed& filed = index[IdOf(image, idAttribute)];
      filed.carried = true;
      filed.elements.push_back(&image);
    });
  });
}

// The index of one kind for the document last asked for.
struct Kept {
  unsigned long long serial = 0;
  const QORLightXmlElementItf* root = nullptr;
  Index index;
};

bool Find(Kept& kept, void (*build)(const QORLightXmlElementItf&, Index&), const QORLightXmlElementItf& root,
          unsigned int key, Elements& out) {
  const unsigned long long serial = root.GetDocumentSerial();
  Index transient;
  Index* index = &transient;
  if (serial != 0) {
    if (kept.serial != serial || kept.root != &root) {
      // Forgotten first: should building run out of memory, no half index
      // is kept under the serial.
      kept.serial = 0;
      kept.root = nullptr;
      kept.index.clear();
      build(root, kept.index);
      kept.serial = serial;
      kept.root = &root;
    }
    index = &kept.index;
  } else {
    // A tree that cannot be told from another gets an index for this
    // look-up only.
    build(root, transient);
  }
  const auto found = index->find(key);
  if (found == index->end()) return false;
  out.insert(out.end(), found->second.elements.begin(), found->second.elements.end());
  return found->second.carried;
}

// Never destroyed: they only point into trees, and go with the process.
Kept& KeptDomains() {
  static Kept* kept = new Kept;
  return *kept;
}
Kept& KeptImages() {
  static Kept* kept = new Kept;
  return *kept;
}

}  // namespace

bool QORRmaWalkIndex::MaterialDomains(const QORLightXmlElementItf& root, unsigned int number, Elements& domains) {
  return Find(KeptDomains(), IndexDomains, root, number, domains);
}

void QORRmaWalkIndex::RepresentationImages(const QORLightXmlElementItf& root, unsigned int id, Elements& images) {
  Find(KeptImages(), IndexImages, root, id, images);
}
