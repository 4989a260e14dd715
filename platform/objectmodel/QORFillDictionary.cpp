// The component dictionary: registrations of plug-ins and the look-ups and
// creation they serve.
#include "QORFillDictionary.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "QORICreateInstance.h"

namespace {

struct Entry {
  const QORFillDictionary* owner;
  QORMetaClass* classMeta;
  QORMetaClass* interfaceMeta;
  QORAdapterCreateFunction create;
  int flag;
};

// Entries are made and removed by static objects of plug-ins, possibly
// before or after any static of this library exists; the dictionary is
// created on first use and never destroyed.
struct Dictionary {
  std::vector<Entry> entries;
};

Dictionary& TheDictionary() {
  static Dictionary* dictionary = new Dictionary;
  return *dictionary;
}

bool Same(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

bool Presents(const Entry& entry, const IID& iid) {
  if (entry.flag != 1 || !entry.classMeta || !entry.interfaceMeta || !entry.create) return false;
  const IID* entryIID = entry.interfaceMeta->GetIID();
  return entryIID && *entryIID == iid;
}

// A copy of the dictionary to walk: adapter functions may load what
// registers more, or unload what removes entries, while the walk goes on.
std::vector<Entry> Snapshot() { return TheDictionary().entries; }

}  // namespace

QORFillDictionary::QORFillDictionary(QORMetaClass* classMeta, QORMetaClass* interfaceMeta,
                                     QORAdapterCreateFunction create, void*, int flag) {
  Dictionary& dictionary = TheDictionary();
  dictionary.entries.push_back(Entry{this, classMeta, interfaceMeta, create, flag});
}

QORFillDictionary::~QORFillDictionary() {
  Dictionary& dictionary = TheDictionary();
  auto& entries = dictionary.entries;
  entries.erase(std::remove_if(entries.begin(), entries.end(), [this](const Entry& e) { return e.owner == this; }),
                entries.end());
}

std::vector<std::string> QORDictionary::FindImplementations(const IID& iid, const char* framework) {
  std::vector<std::string> names;
  for (const Entry& entry : Snapshot()) {
    if (!Presents(entry, iid)) continue;
    if (framework && std::strcmp(entry.classMeta->GetFramework(), framework) != 0) continue;
    std::string name = entry.classMeta->GetComponentName();
    if (name.empty()) continue;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  return names;
}

HRESULT QORDictionary::GetFactory(const char* componentName, QORICreateInstance*& factory) {
  factory = nullptr;
  if (!componentName || !*componentName) return E_INVALIDARG;
  for (const Entry& entry : Snapshot()) {
    if (!Presents(entry, IID_QORICreateInstance)) continue;
    if (!Same(entry.classMeta->GetComponentName(), componentName)) continue;
    // The factory adapter makes its own factory implementation.
    QORBaseUnknown* adapter = entry.create(nullptr, nullptr);
    if (!adapter) return E_FAIL;
    factory = dynamic_cast<QORICreateInstance*>(adapter);
    if (!factory) {
      adapter->Release();
      return E_FAIL;
    }
    return S_OK;
  }
  return E_FAIL;
}

HRESULT QORDictionary::CreateComponent(const char* componentName, QORBaseUnknown*& object) {
  object = nullptr;
  QORICreateInstance* factory = nullptr;
  HRESULT result = GetFactory(componentName, factory);
  if (FAILED(result)) return result;
  QORBaseUnknown* created = nullptr;
  result = factory->CreateInstance(&created);
  factory->Release();
  if (FAILED(result) || !created) {
    if (created) created->Release();
    return FAILED(result) ? result : E_FAIL;
  }
  object = created;
  return S_OK;
}

HRESULT QORDictionary::CreateAdapter(QORBaseUnknown* object, const IID& iid, void** adapter) {
  if (!adapter) return E_INVALIDARG;
  *adapter = nullptr;
  if (!object) return E_INVALIDARG;
  QORMetaClass* objectMeta = object->GetMetaObject();
  if (!objectMeta) return E_NOINTERFACE;

  std::vector<Entry> entries = Snapshot();
  const Entry* chosen = nullptr;
  bool bindObject = false;
  // The object's own class first, then its bases: a derived class presents
  // what its base class registered.
  int steps = 0;
  for (QORMetaClass* meta = objectMeta; meta && !chosen && steps < 1024; meta = meta->GetBase(), ++steps) {
    for (const Entry& entry : entries) {
      if (Presents(entry, iid) && entry.classMeta == meta) {
        chosen = &entry;
        bindObject = true;
        break;
      }
    }
  }
  // Then an extension of the object's component (a factory, say): a class of
  // its own, so its adapter is not bound to the object but makes its own
  // implementation. Only extension classes qualify: a component's adapter
  // made without an implementation would present an interface on nothing.
  if (!chosen && *objectMeta->GetComponentName()) {
    for (const Entry& entry : entries) {
      if (Presents(entry, iid) && entry.classMeta->GetClassKind() == QORClassKindExtension &&
          Same(entry.classMeta->GetComponentName(), objectMeta->GetComponentName())) {
        chosen = &entry;
        break;
      }
    }
  }
  if (!chosen) return E_NOINTERFACE;

  QORBaseUnknown* made = chosen->create(bindObject ? object : nullptr, nullptr);
  if (!made) return E_NOINTERFACE;
  // The adapter's class derives from the interface's class alone, so the
  // adapter object is the interface pointer.
  *adapter = made;
  return S_OK;
}

int QORDictionary::EntryCount() {
  Dictionary& dictionary = TheDictionary();
  return static_cast<int>(dictionary.entries.size());
}
