// The mesh-material unstreaming component.
#include "QORDiagnosticRules.h"
#include "XMLMeshMaterialUnStream.h"

#include <string>

#include "QORDeleteListElements.h"
#include "QORGraphicMaterial.h"
#include "QORMetaClass.h"
#include "QORRmaImportBoundary.h"
#include "QORRmaImportPlugin.h"
#include "QORRmaImportServices.h"
#include "QORRmaImportTrace.h"
#include "QORRmaImportWhy.h"
#include "list.h"

// Reads one archive element and hands out its material only if the element yields exactly one.
// UnStreamMaterial lets a services object fill two local lists, decides by the number of
// materials, then empties the lists without destroying what the cache holds. StreamMaterial only
// leaves a trace line.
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
  // The lists live outside the guarded block so that the cleanup after it also runs when the
  // request is cut short by a lack of memory.
  list<QORGraphicMaterial> materials;
  list<unsigned int> multiplicities;

  // Out of memory anywhere in the request: the materials built so far stay
  // in the cache (the idle flush frees them), none is handed out.
  const HRESULT result = QORRmaImportBoundary::Guarded([&]() -> HRESULT {
    QORRmaImportTrace::Print("XMLMeshMaterialUnStream::UnStreamMaterial() \n");
    QORRmaImportServices services;
    HRESULT read = services.UnStreamMaterial(element, materials, multiplicities);
    // The count outweighs the reader's result: one material with a failed read still gives S_OK,
    // while none or two leave material alone and return read as it came.
    if (materials.Size() == 1) {
      material = materials[0];
      read = S_OK;
    } else if (materials.Size() > 1) {
      QORRmaWhy::Note(QORDiagnosticRules::SeveralMaterials, [&] {
        return "the element gave " + std::to_string(materials.Size()) +
               " materials: one is handed out only when it is the only one";
      });
    }
    return read;
  });

  // The materials stay as the cache holds them; only the multiplicity
  // values are ours to free.
  QORDeleteListElements(multiplicities);
  materials.Discard();
  return result;
}

HRESULT XMLMeshMaterialUnStream::StreamMaterial(void*) {
  return QORRmaImportBoundary::Guarded(
      [] {
        QORRmaImportTrace::Print("XMLMeshMaterialUnStream::StreamMaterial () \n");
        return S_OK;
      },
      S_OK, S_OK);
}

QORMetaClass* XMLMeshMaterialUnStream::MetaObject() {
  // The null pointer is a constant initialiser, set before any dynamic initialisation, so the
  // registration objects can call this while the library is loading.
  if (!_metaObject)
    _metaObject = fct_RetrieveMetaObject("XMLMeshMaterialUnStream", QORClassKindComponent, QORBaseUnknown::MetaObject(),
                                         QORRmaImportPlugin::ComponentName, QORRmaImportPlugin::Framework, 32);
  return _metaObject;
}

QORMetaClass* XMLMeshMaterialUnStream::GetMetaObject() const { return MetaObject(); }

