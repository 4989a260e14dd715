// An object that can subscribe to the platform's events; the base of
// materials and mapping operators.
#pragma once

#include "QORBaseUnknown.h"

class QOR_PLATFORM_API QOREventSubscriber : public QORBaseUnknown {
public:
  QOREventSubscriber();
  ~QOREventSubscriber() override;

  QORMetaClass* GetMetaObject() const override;
  static QORMetaClass* MetaObject();
};
