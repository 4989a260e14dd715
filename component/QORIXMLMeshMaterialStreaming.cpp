// Identity of the mesh-material streaming interface.
#include "QORIXMLMeshMaterialStreaming.h"

#include "QORMetaClass.h"

const IID IID_QORIXMLMeshMaterialStreaming = {
    0x5a1c3e27, 0x8d4b, 0x4f2a, {0x9e, 0x61, 0x3b, 0x7c, 0x0d, 0x52, 0xa8, 0x14}};

QORMetaClass* QORIXMLMeshMaterialStreaming::MetaObject() {
  static QORMetaClass* meta =
      fct_RetrieveInterfaceMetaObject(IID_QORIXMLMeshMaterialStreaming, "QORIXMLMeshMaterialStreaming");
  return meta;
}
