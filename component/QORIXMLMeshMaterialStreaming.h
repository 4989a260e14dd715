// The interface through which the platform's archive importer reads the
// materials of an archive element.
#pragma once

#include "QORBaseUnknown.h"
#include "QORRmaImportExport.h"

class QORGraphicMaterial;
class QORLightXmlElementItf;

extern QOR_RMAIMPORT_API const IID IID_QORIXMLMeshMaterialStreaming;

class QOR_RMAIMPORT_API QORIXMLMeshMaterialStreaming : public QORBaseUnknown {
public:
  // The material of the element when exactly one results (S_OK); otherwise
  // material is left as it was and the reader's result returned.
  virtual HRESULT UnStreamMaterial(const QORLightXmlElementItf& element, QORGraphicMaterial*& material) = 0;
  // Writing materials back is not supported: S_OK, nothing written.
  virtual HRESULT StreamMaterial(void* platformArguments) = 0;

  static QORMetaClass* MetaObject();  // the interface's meta object
};
