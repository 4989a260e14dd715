// The interface that the object-model test plug-in presents: a counter
// holding one value. Header-only, so that the test host and the plug-in
// share it without linking each other.
#pragma once

#include "QORBaseUnknown.h"
#include "QORMetaClass.h"

inline constexpr IID IID_QORITestCounter = {0x3C9D2E57, 0x1A4B, 0x4F08, {0x8E, 0x21, 0x6B, 0x03, 0xD4, 0x5F, 0x90, 0xA7}};

// The framework and component names under which the plug-in registers.
inline constexpr const char* QORTestCounterFramework = "QORTestFramework";
inline constexpr const char* QORTestCounterComponent = "QORTestCounter";

class QORITestCounter : public QORBaseUnknown {
public:
  virtual HRESULT SetValue(int value) = 0;
  virtual HRESULT GetValue(int* value) = 0;

  static QORMetaClass* MetaObject() {
    static QORMetaClass* meta = fct_RetrieveInterfaceMetaObject(IID_QORITestCounter, "QORITestCounter");
    return meta;
  }
};

// What the plug-in exports besides its adapter-creation functions: how many
// of its objects are alive, so that a test sees everything released.
extern "C" {
typedef int (*QORTestCounterAliveFunction)();
}
#define QOR_TEST_COUNTER_ALIVE_IMPLEMENTATIONS "QORTestCounterAliveImplementations"
#define QOR_TEST_COUNTER_ALIVE_ADAPTERS "QORTestCounterAliveAdapters"
