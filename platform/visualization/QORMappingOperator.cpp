// Mapping operators: the base of texture placement on a material.
#include "QORMappingOperator.h"

#include "QORMetaClass.h"

// Keeps the mapping type of a texture mapping operator and answers for its metaclass, a component
// under that of the event subscriber, which is retrieved at the first call and kept for later
// ones.
QORMappingOperator::QORMappingOperator(QORMappingType type) : _type(type) {}

QORMappingOperator::~QORMappingOperator() = default;

QORMetaClass* QORMappingOperator::MetaObject() {
  static QORMetaClass* meta =
      fct_RetrieveMetaObject("QORMappingOperator", QORClassKindComponent, QOREventSubscriber::MetaObject(),
                             "QORMappingOperator", "QORMapping", static_cast<int>(sizeof(QORMappingOperator)));
  return meta;
}

QORMetaClass* QORMappingOperator::GetMetaObject() const { return MetaObject(); }

