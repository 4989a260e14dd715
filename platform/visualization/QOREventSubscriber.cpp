// The event subscriber carries no state of its own here: the stand-in
// platform delivers no visualization events, so it only anchors the class
// hierarchy of materials and mapping operators.
#include "QOREventSubscriber.h"

#include "QORMetaClass.h"

QOREventSubscriber::QOREventSubscriber() = default;

QOREventSubscriber::~QOREventSubscriber() = default;

QORMetaClass* QOREventSubscriber::MetaObject() {
  static QORMetaClass* meta = fct_RetrieveMetaObject("QOREventSubscriber", QORClassKindComponent,
                                                     QORBaseUnknown::MetaObject(), "QOREventSubscriber",
                                                     "QORVisualization", static_cast<int>(sizeof(QOREventSubscriber)));
  return meta;
}

QORMetaClass* QOREventSubscriber::GetMetaObject() const { return MetaObject(); }

