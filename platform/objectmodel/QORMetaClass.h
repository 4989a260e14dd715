// Meta objects: what the platform knows of a class, an interface or an
// adapter. Meta objects are process-wide and live until the process ends.
#pragma once

#include <string>

#include "QORIID.h"
#include "QORPlatformExport.h"

// Class kinds.
enum QORClassKind {
  QORClassKindBase = 0,       // QORBaseUnknown and plain classes
  QORClassKindComponent = 1,  // an implementation class (a component)
  QORClassKindInterface = 2,  // an interface
  QORClassKindExtension = 3,  // an extension of a component (a factory, say)
  QORClassKindAdapter = 6,    // an adapter presenting an interface on an implementation
};

class QOR_PLATFORM_API QORMetaClass {
public:
  // A class: name, kind, base class, the component it belongs to, its
  // framework and the size its objects are allocated with.
  QORMetaClass(const char* className, int classKind, QORMetaClass* base, const char* componentName,
               const char* framework, int size);
  // An interface (kind 2) or an adapter (kind 6): the interface's identifier
  // and name, the interface's meta object, the implementation's meta object.
  QORMetaClass(const IID& iid, const char* interfaceName, QORMetaClass* interfaceMeta,
               QORMetaClass* implementationMeta, int classKind);

  const char* GetClassName() const { return _className.c_str(); }
  int GetClassKind() const { return _classKind; }
  QORMetaClass* GetBase() const { return _base; }
  const char* GetComponentName() const { return _componentName.c_str(); }
  const char* GetFramework() const { return _framework.c_str(); }
  int GetSize() const { return _size; }
  // The interface identifier of an interface or adapter meta object, else null.
  const IID* GetIID() const { return _hasIID ? &_iid : nullptr; }
  QORMetaClass* GetInterfaceMeta() const { return _interfaceMeta; }
  QORMetaClass* GetImplementationMeta() const { return _implementationMeta; }

  // Non-zero when this class or one of its bases is named className.
  int IsAKindOf(const char* className) const;

private:
  std::string _className;
  int _classKind;
  QORMetaClass* _base;
  std::string _componentName;
  std::string _framework;
  int _size;
  bool _hasIID;
  IID _iid;
  QORMetaClass* _interfaceMeta;
  QORMetaClass* _implementationMeta;
};

// The meta object of a class, created at the first call for its name and
// handed out again afterwards (the later arguments are then not compared).
QOR_PLATFORM_API QORMetaClass* fct_RetrieveMetaObject(const char* className, int classKind, QORMetaClass* base,
                                                      const char* componentName, const char* framework, int size);

// The meta object of an interface (kind 2, base QORBaseUnknown), created at the
// first call for its identifier.
QOR_PLATFORM_API QORMetaClass* fct_RetrieveInterfaceMetaObject(const IID& iid, const char* interfaceName);
