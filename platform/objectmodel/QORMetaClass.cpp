// Meta objects: one per class name and per interface identifier for the
// process.
#include "QORMetaClass.h"

#include <map>
#include <string>

#include "QORBaseUnknown.h"
#include "QORICreateInstance.h"

// The well-known identifiers of the platform's own interfaces.
const IID IID_QORBaseUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_QORICreateInstance = {0x5A1E0C41, 0x7B3D, 0x4E21, {0x9C, 0x0F, 0x2D, 0x61, 0x8A, 0x4B, 0x17, 0xE3}};

namespace {

struct IIDLess {
  bool operator()(const IID& a, const IID& b) const { return std::memcmp(&a, &b, sizeof(IID)) < 0; }
};

// Meta objects are handed out as raw pointers that plug-ins keep in their own
// statics, and plug-ins register and unregister from static initialisers and
// destructors. The registries are therefore created on first use and never
// destroyed: no order of static initialisation or destruction across
// libraries can find them gone.
struct MetaRegistry {
  std::map<std::string, QORMetaClass*> byName;
  std::map<IID, QORMetaClass*, IIDLess> byIID;
};

MetaRegistry& Registry() {
  static MetaRegistry* registry = new MetaRegistry;
  return *registry;
}

std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace

QORMetaClass::QORMetaClass(const char* className, int classKind, QORMetaClass* base, const char* componentName,
                           const char* framework, int size)
    : _className(Text(className)),
      _classKind(classKind),
      _base(base),
      _componentName(Text(componentName)),
      _framework(Text(framework)),
      _size(size),
      _hasIID(false),
      _iid{},
      _interfaceMeta(nullptr),
      _implementationMeta(nullptr) {}

QORMetaClass::QORMetaClass(const IID& iid, const char* interfaceName, QORMetaClass* interfaceMeta,
                           QORMetaClass* implementationMeta, int classKind)
    : _className(Text(interfaceName)),
      _classKind(classKind),
      _base(nullptr),
      _componentName(),
      _framework(),
      _size(0),
      _hasIID(true),
      _iid(iid),
      _interfaceMeta(interfaceMeta),
      _implementationMeta(implementationMeta) {
  if (classKind == QORClassKindInterface) {
    // An interface is its own interface meta object and derives from the root.
    if (!_interfaceMeta) _interfaceMeta = this;
    _base = QORBaseUnknown::MetaObject();
  } else {
    // An adapter is a kind of its interface and belongs to the component it
    // presents, so that kind queries and component lookups see through it.
    _base = interfaceMeta;
    if (implementationMeta) {
      _componentName = implementationMeta->_componentName;
      _framework = implementationMeta->_framework;
    }
  }
}

int QORMetaClass::IsAKindOf(const char* className) const {
  if (!className) return 0;
  // Bounded walk: a malformed registration that makes a cycle must not hang.
  int steps = 0;
  for (const QORMetaClass* meta = this; meta && steps < 1024; meta = meta->_base, ++steps) {
    if (meta->_className == className) return 1;
  }
  return 0;
}

QORMetaClass* fct_RetrieveMetaObject(const char* className, int classKind, QORMetaClass* base,
                                     const char* componentName, const char* framework, int size) {
  MetaRegistry& registry = Registry();
  std::string name = Text(className);
  auto found = registry.byName.find(name);
  if (found != registry.byName.end()) return found->second;
  QORMetaClass* meta = new QORMetaClass(className, classKind, base, componentName, framework, size);
  registry.byName.emplace(name, meta);
  return meta;
}

QORMetaClass* fct_RetrieveInterfaceMetaObject(const IID& iid, const char* interfaceName) {
  MetaRegistry& registry = Registry();
  auto found = registry.byIID.find(iid);
  if (found != registry.byIID.end()) return found->second;
  QORMetaClass* meta = new QORMetaClass(iid, interfaceName, nullptr, nullptr, QORClassKindInterface);
  registry.byIID.emplace(iid, meta);
  return meta;
}

QORMetaClass* QORICreateInstance::MetaObject() {
  static QORMetaClass* meta = fct_RetrieveInterfaceMetaObject(IID_QORICreateInstance, "QORICreateInstance");
  return meta;
}
