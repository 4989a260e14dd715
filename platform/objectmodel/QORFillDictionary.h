// The component dictionary: which class implements which interface, under
// which framework, and the function that makes the adapter presenting that
// interface. Entries are made by static QORFillDictionary objects of the
// libraries that provide the classes, so loading a library registers them.
#pragma once

#include <string>
#include <vector>

#include "QORBaseUnknown.h"
#include "QORMetaClass.h"
#include "QORPlatformExport.h"

// Makes an adapter bound to implementation (or, when implementation is null,
// to one the adapter creates itself). second is passed on to Tie_Construct.
typedef QORBaseUnknown* (*QORAdapterCreateFunction)(QORBaseUnknown* implementation, QORBaseUnknown* second);

class QOR_PLATFORM_API QORFillDictionary {
public:
  // classMeta implements the interface of interfaceMeta through create.
  // reserved is null; flag 1 marks the entry active.
  QORFillDictionary(QORMetaClass* classMeta, QORMetaClass* interfaceMeta, QORAdapterCreateFunction create,
                    void* reserved, int flag);
  // Removes the entry, so that an unloaded library leaves nothing dangling.
  ~QORFillDictionary();

  QORFillDictionary(const QORFillDictionary&) = delete;
  QORFillDictionary& operator=(const QORFillDictionary&) = delete;
};

// What hosts ask the dictionary.
class QOR_PLATFORM_API QORDictionary {
public:
  // Names of the components whose classes implement the interface under the
  // framework, in registration order, without duplicates.
  static std::vector<std::string> FindImplementations(const IID& iid, const char* framework);
  // Creates an object of the component through its factory extension: the
  // class registered for QORICreateInstance under that component. On
  // success object holds one reference for the caller.
  static HRESULT CreateComponent(const char* componentName, QORBaseUnknown*& object);
  // The factory adapter of the component (QORICreateInstance), with one
  // reference for the caller, or null.
  static HRESULT GetFactory(const char* componentName, class QORICreateInstance*& factory);
  // The adapter presenting iid on object, made by the function registered
  // for the object's component (or class) and iid. Used by
  // QORBaseUnknown::QueryInterface.
  static HRESULT CreateAdapter(QORBaseUnknown* object, const IID& iid, void** adapter);
  static int EntryCount();
};
