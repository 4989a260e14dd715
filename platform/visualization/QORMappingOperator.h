// A texture mapping operator: how texture coordinates are made for a
// material. Owned by the material it is given to.
#pragma once

#include "QOREventSubscriber.h"
#include "QORMathTransformation.h"
#include "QORVisualizationTypes.h"

class QOR_PLATFORM_API QORMappingOperator : public QOREventSubscriber {
public:
  explicit QORMappingOperator(QORMappingType type = QORMappingCubical);
  ~QORMappingOperator() override;

  void SetType(QORMappingType type) { _type = type; }
  QORMappingType GetType() const { return _type; }

  QORMetaClass* GetMetaObject() const override;
  static QORMetaClass* MetaObject();

protected:
  QORMappingType _type;
};
