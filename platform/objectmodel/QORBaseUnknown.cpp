// QORBaseUnknown: reference counting, interface queries and kind tests through
// the meta object.
#include "QORBaseUnknown.h"

#include "QORFillDictionary.h"
#include "QORMetaClass.h"

QORBaseUnknown::QORBaseUnknown() : _refCount(1) {}

QORBaseUnknown::~QORBaseUnknown() = default;

QORBaseUnknown::QORBaseUnknown(const QORBaseUnknown&) : _refCount(1) {}

// References belong to this object's holders, so assignment leaves them alone. Taking over a count
// of 1 while three holders exist would let the first Release delete the object under the other
// two.
QORBaseUnknown& QORBaseUnknown::operator=(const QORBaseUnknown&) { return *this; }

HRESULT QORBaseUnknown::QueryInterface(const IID& iid, void** object) {
  if (!object) return E_INVALIDARG;
  *object = nullptr;
  // Answered before the dictionary is asked, so this query succeeds even when nothing is
  // registered.
  if (iid == IID_QORBaseUnknown) {
    AddRef();
    *object = this;
    return S_OK;
  }
  return QORDictionary::CreateAdapter(this, iid, object);
}

unsigned long QORBaseUnknown::AddRef() { return ++_refCount; }

unsigned long QORBaseUnknown::Release() {
  // A release past zero is a caller's fault; it must not wrap the count and
  // delete the object a second time.
  if (_refCount == 0) return 0;
  // The count is copied to a local because delete this ends the life of _refCount, and the return
  // must not read it afterwards.
  unsigned long count = --_refCount;
  if (count == 0) delete this;
  return count;
}

HRESULT QORBaseUnknown::GetTypeInfoCount(unsigned int* count) {
  if (count) *count = 0;
  return S_OK;
}

HRESULT QORBaseUnknown::GetTypeInfo(unsigned int, void** typeInfo) {
  if (typeInfo) *typeInfo = nullptr;
  return E_FAIL;
}

HRESULT QORBaseUnknown::GetIDsOfNames(const char**, unsigned int, int*) { return E_FAIL; }

HRESULT QORBaseUnknown::Invoke(int, void*, void*) { return E_FAIL; }

QORMetaClass* QORBaseUnknown::GetMetaObject() const { return QORBaseUnknown::MetaObject(); }

// GetMetaObject is virtual, so a derived class that overrides it gets its own name here and its
// own bases in IsAKindOf. A null meta object falls back to the root's name here, and to 0 there.
const char* QORBaseUnknown::IsA() const {
  QORMetaClass* meta = GetMetaObject();
  return meta ? meta->GetClassName() : "QORBaseUnknown";
}

int QORBaseUnknown::IsAKindOf(const char* className) const {
  QORMetaClass* meta = GetMetaObject();
  return meta ? meta->IsAKindOf(className) : 0;
}

// The function static is filled at the first call, so it is ready even when another static's
// constructor asks for it, and later calls return the same pointer.
QORMetaClass* QORBaseUnknown::MetaObject() {
  static QORMetaClass* meta = fct_RetrieveMetaObject("QORBaseUnknown", QORClassKindBase, nullptr, "QORBaseUnknown",
                                                     "", static_cast<int>(sizeof(QORBaseUnknown)));
  return meta;
}
