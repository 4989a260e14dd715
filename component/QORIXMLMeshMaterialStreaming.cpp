// Identity of the mesh-material streaming interface.
#include "QORIXMLMeshMaterialStreaming.h"

#include "QORMetaClass.h"
#include "QORRmaImportPlugin.h"

// The header's extern declaration gives this const external linkage.
const IID IID_QORIXMLMeshMaterialStreaming = QORRmaImportPlugin::InterfaceId;

QORMetaClass* QORIXMLMeshMaterialStreaming::MetaObject() {
  // Looked up on the first call, then kept for later ones.
  static QORMetaClass* meta =
      fct_RetrieveInterfaceMetaObject(IID_QORIXMLMeshMaterialStreaming, "QORIXMLMeshMaterialStreaming");
  return meta;
}
