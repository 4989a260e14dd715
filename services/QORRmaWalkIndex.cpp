// The walk indexes: one pass over a document files every element the walk
// would take under the number that selects it; the index of the last
// document asked for is kept, by its serial, for the next look-up.
#include "QORRmaWalkIndex.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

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

// An index as it is asked: an open-addressed table of the numbers, each
// with where its elements stand in one array. A document of a hundred
// thousand references is asked once for each material; a node map cost
// three dependent cache misses a question before the elements' own array,
// this one one.
class FlatIndex {
public:
  void Assign(const Index& index) {
    Clear();
    size_t size = 64;
    while (size < index.size() * 2) size *= 2;
    _slots.assign(size, Slot{});
    _bits = __builtin_ctzll(size);
    size_t total = 0;
    for (const auto& [number, filed] : index) total += filed.elements.size() == 1 ? 0 : filed.elements.size();
    _elements.reserve(total);
    for (const auto& [number, filed] : index) {
      Slot& slot = _slots[Free(number)];
      slot.number = number;
      slot.count = static_cast<uint32_t>(filed.elements.size());
      slot.used = 1;
      slot.carried = filed.carried ? 1 : 0;
      if (slot.count == 1) {
        slot.single = filed.elements.front();
      } else {
        slot.begin = _elements.size();
        _elements.insert(_elements.end(), filed.elements.begin(), filed.elements.end());
      }
    }
  }
  void Clear() {
    _slots.clear();
    _elements.clear();
  }
  // As a look-up of the map it was made from: false when the number is not
  // carried, its elements appended to out.
  bool Find(unsigned int number, Elements& out) const {
    if (_slots.empty()) return false;
    const size_t mask = _slots.size() - 1;
    for (size_t at = Home(number);; at = (at + 1) & mask) {
      const Slot& slot = _slots[at];
      if (!slot.used) return false;
      if (slot.number != number) continue;
      if (slot.count == 1)
        out.push_back(slot.single);
      else
        out.insert(out.end(), _elements.begin() + static_cast<ptrdiff_t>(slot.begin),
                   _elements.begin() + static_cast<ptrdiff_t>(slot.begin + slot.count));
      return slot.carried != 0;
    }
  }

private:
  // A number's one element (the common case) stands in its slot, so that
  // the question reads one cache line; more stand in the array.
  struct Slot {
    unsigned int number = 0;
    uint32_t count : 30 = 0;
    uint32_t used : 1 = 0;
    uint32_t carried : 1 = 0;
    union {
      size_t begin = 0;
      QORLightXmlElementItf* single;
    };
  };
  static_assert(sizeof(Slot) == 16, "four slots a cache line");
  std::vector<Slot> _slots;  // a power of two in size, at most half full
  Elements _elements;
  int _bits = 0;

  size_t Home(unsigned int number) const {
    return static_cast<size_t>((static_cast<uint64_t>(number) * 0x9E3779B97F4A7C15ull) >> (64 - _bits));
  }
  size_t Free(unsigned int number) const {
    const size_t mask = _slots.size() - 1;
    size_t at = Home(number);
    while (_slots[at].used) at = (at + 1) & mask;
    return at;
  }
};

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
  FlatIndex index;
};

bool Find(Kept& kept, void (*build)(const QORLightXmlElementItf&, Index&), const QORLightXmlElementItf& root,
          unsigned int key, Elements& out) {
  const unsigned long long serial = root.GetDocumentSerial();
  if (serial == 0) {
    // A tree that cannot be told from another gets an index for this
    // look-up only.
    Index transient;
    build(root, transient);
    const auto found = transient.find(key);
    if (found == transient.end()) return false;
    out.insert(out.end(), found->second.elements.begin(), found->second.elements.end());
    return found->second.carried;
  }
  if (kept.serial != serial || kept.root != &root) {
    // Forgotten first: should building run out of memory, no half index
    // is kept under the serial.
    kept.serial = 0;
    kept.root = nullptr;
    kept.index.Clear();
    Index index;
    build(root, index);
    kept.index.Assign(index);
    kept.serial = serial;
    kept.root = &root;
  }
  return kept.index.Find(key, out);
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
