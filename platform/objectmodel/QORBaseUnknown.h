// The root of the platform's object model: reference counting, interface
// queries, dispatch and type queries.
#pragma once

#include "QORIID.h"
#include "QORPlatformExport.h"
#include "QORResult.h"

class QORMetaClass;

class QOR_PLATFORM_API QORBaseUnknown {
public:
  // A new object carries one reference, its creator's.
  QORBaseUnknown();
  virtual ~QORBaseUnknown();

  QORBaseUnknown(const QORBaseUnknown&);             // the copy starts with one reference
  QORBaseUnknown& operator=(const QORBaseUnknown&);  // the count is not copied

  // IID_QORBaseUnknown answers the object itself; any other interface is
  // served by the component dictionary through the adapter registered for
  // the object's component and that interface. On success *object holds one
  // new reference; otherwise it is null and the result E_NOINTERFACE.
  virtual HRESULT QueryInterface(const IID& iid, void** object);
  // Both return the new count; Release deletes the object when it reaches 0.
  virtual unsigned long AddRef();
  virtual unsigned long Release();

  // Dispatch: this object model publishes no type information.
  virtual HRESULT GetTypeInfoCount(unsigned int* count);
  virtual HRESULT GetTypeInfo(unsigned int index, void** typeInfo);
  virtual HRESULT GetIDsOfNames(const char** names, unsigned int count, int* ids);
  virtual HRESULT Invoke(int id, void* arguments, void* result);

  // Type queries, answered from the meta object.
  virtual QORMetaClass* GetMetaObject() const;
  // The class name.
  virtual const char* IsA() const;
  // Non-zero when the object's class or one of its bases has that name.
  virtual int IsAKindOf(const char* className) const;

  static QORMetaClass* MetaObject();  // the meta object of QORBaseUnknown itself

  unsigned long GetRefCount() const { return _refCount; }

protected:
  unsigned long _refCount;
};
