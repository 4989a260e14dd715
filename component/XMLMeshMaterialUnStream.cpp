// The mesh-material unstreaming component.
#include "XMLMeshMaterialUnStream.h"

#include <string>

#include "QORGraphicMaterial.h"
#include "QORMetaClass.h"
#include "QORRmaImportServices.h"
#include "QORRmaImportTrace.h"
#include "QORRmaImportWhy.h"
#include "list.h"

QORMetaClass* XMLMeshMaterialUnStream::_metaObject = nullptr;

XMLMeshMaterialUnStream::XMLMeshMaterialUnStream() {
  QORRmaImportTrace::Open();
  QORRmaImportTrace::Print("XMLMeshMaterialUnStream::XMLMeshMaterialUnStream() Constructor \n");
}

XMLMeshMaterialUnStream::~XMLMeshMaterialUnStream() {
  QORRmaImportTrace::Print("XMLMeshMaterialUnStream::XMLMeshMaterialUnStream() Destructor \n");
}

HRESULT XMLMeshMaterialUnStream::UnStreamMaterial(const QORLightXmlElementItf& element,
                                                  QORGraphicMaterial*& material) {
  QORRmaImportTrace::Print("XMLMeshMaterialUnStream::UnStreamMaterial() \n");

  HRESULT result;
  {
    QORRmaImportServices services;
    list<QORGraphicMaterial> materials;
    list<unsigned int> multiplicities;

    result = services.UnStreamMaterial(element, materials, multiplicities);
    if (materials.Size() == 1) {
      material = materials[0];
      result = S_OK;
    } else if (materials.Size() > 1) {
      QORRmaWhy::Note("several-materials", [&] {
        return "the element gave " + std::to_string(materials.Size()) +
               " materials: one is handed out only when it is the only one";
      });
    }

    // The materials stay as the cache holds them; only the multiplicity
    // values are ours to free.
    for (int i = 0; i < multiplicities.Size(); ++i) delete multiplicities[i];
    multiplicities.Discard();
    materials.Discard();
  }
  return result;
}

HRESULT XMLMeshMaterialUnStream::StreamMaterial(void*) {
  QORRmaImportTrace::Print("XMLMeshMaterialUnStream::StreamMaterial () \n");
  return S_OK;
}

QORMetaClass* XMLMeshMaterialUnStream::MetaObject() {
  if (!_metaObject)
    _metaObject = fct_RetrieveMetaObject("XMLMeshMaterialUnStream", QORClassKindComponent, QORBaseUnknown::MetaObject(),
                                         "XMLMeshMaterialUnStream", "RenderingMaterial", 32);
  return _metaObject;
}

QORMetaClass* XMLMeshMaterialUnStream::GetMetaObject() const { return MetaObject(); }

const char* XMLMeshMaterialUnStream::IsA() const { return MetaObject()->GetClassName(); }

int XMLMeshMaterialUnStream::IsAKindOf(const char* className) const { return MetaObject()->IsAKindOf(className); }
