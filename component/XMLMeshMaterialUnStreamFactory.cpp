// The factory extension of the mesh-material unstreaming component.
#include "XMLMeshMaterialUnStreamFactory.h"

#include "QORMetaClass.h"
#include "QORRmaImportBoundary.h"
#include "QORRmaImportPlugin.h"
#include "QORRmaImportTrace.h"
#include "XMLMeshMaterialUnStream.h"

// Makes a new XMLMeshMaterialUnStream for each successful CreateInstance call and keeps no pointer
// to it, so the object's lifetime is the caller's concern. The class description is fetched once,
// on first request, and shared through _metaObject.
QORMetaClass* XMLMeshMaterialUnStreamFactory::_metaObject = nullptr;

XMLMeshMaterialUnStreamFactory::XMLMeshMaterialUnStreamFactory() {
  QORRmaImportTrace::Open();
  QORRmaImportTrace::Print("XMLMeshMaterialUnStreamFactory::XMLMeshMaterialUnStreamFactory() Constructor \n");
}

XMLMeshMaterialUnStreamFactory::~XMLMeshMaterialUnStreamFactory() {
  QORRmaImportTrace::Print("XMLMeshMaterialUnStreamFactory::XMLMeshMaterialUnStreamFactory() Destructor \n");
}

HRESULT XMLMeshMaterialUnStreamFactory::CreateInstance(QORBaseUnknown** object) {
  // The platform's contract for this call knows no out-of-memory result: an
  // allocation failure is E_FAIL with a null object.
  return QORRmaImportBoundary::Guarded(
      [&]() -> HRESULT {
        // Cleared before anything that can fail, so the caller never finds a stale pointer beside
        // E_FAIL. The address itself is tested first because a null one is reported, not
        // dereferenced.
        if (object) *object = nullptr;
        QORRmaImportTrace::Print("XMLMeshMaterialUnStreamFactory::CreateInstance() \n");
        if (!object) return E_FAIL;
        *object = new XMLMeshMaterialUnStream();
        return S_OK;
      },
      E_FAIL);
}

QORMetaClass* XMLMeshMaterialUnStreamFactory::MetaObject() {
  // Registered under the component's name, not the factory's own, which ties this extension to
  // XMLMeshMaterialUnStream.
  if (!_metaObject)
    _metaObject =
        fct_RetrieveMetaObject("XMLMeshMaterialUnStreamFactory", QORClassKindExtension, QORBaseUnknown::MetaObject(),
                               QORRmaImportPlugin::ComponentName, QORRmaImportPlugin::Framework, 32);
  return _metaObject;
}

QORMetaClass* XMLMeshMaterialUnStreamFactory::GetMetaObject() const { return MetaObject(); }

