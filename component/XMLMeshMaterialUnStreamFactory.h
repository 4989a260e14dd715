// The factory extension of XMLMeshMaterialUnStream: the platform creates
// the component through it (QORICreateInstance).
#pragma once

#include "QORBaseUnknown.h"
#include "QORRmaImportExport.h"

class QOR_RMAIMPORT_API XMLMeshMaterialUnStreamFactory : public QORBaseUnknown {
public:
  XMLMeshMaterialUnStreamFactory();
  ~XMLMeshMaterialUnStreamFactory() override;

  // A new XMLMeshMaterialUnStream in *object, with one reference for the
  // caller. E_FAIL for a null object address or when it cannot be allocated.
  HRESULT CreateInstance(QORBaseUnknown** object);

  QORMetaClass* GetMetaObject() const override;
  static QORMetaClass* MetaObject();

private:
  static QORMetaClass* _metaObject;
};
