// The factory interface through which the platform creates components.
#pragma once

#include "QORBaseUnknown.h"

class QOR_PLATFORM_API QORICreateInstance : public QORBaseUnknown {
public:
  // Creates an object and stores it, with one reference for the caller, in
  // *object. S_OK or E_FAIL.
  virtual HRESULT CreateInstance(QORBaseUnknown** object) = 0;

  static QORMetaClass* MetaObject();  // the interface's meta object
};
