// The component that the platform's archive importer calls to read the
// materials of an archive element. Its interface operations are reached
// through the adapter registered for QORIXMLMeshMaterialStreaming.
#pragma once

#include "QORBaseUnknown.h"
#include "QORRmaImportExport.h"

class QORGraphicMaterial;
class QORLightXmlElementItf;

class QOR_RMAIMPORT_API XMLMeshMaterialUnStream : public QORBaseUnknown {
public:
  XMLMeshMaterialUnStream();
  ~XMLMeshMaterialUnStream() override;

  // The element's material when exactly one results: S_OK and material set.
  // Otherwise material is left as it was and the reader's result returned.
  HRESULT UnStreamMaterial(const QORLightXmlElementItf& element, QORGraphicMaterial*& material);
  // Writing materials back is not supported; nothing is written.
  HRESULT StreamMaterial(void* platformArguments);

  QORMetaClass* GetMetaObject() const override;
  static QORMetaClass* MetaObject();

private:
  static QORMetaClass* _metaObject;
};
