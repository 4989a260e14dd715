// The adapter presenting QORICreateInstance on XMLMeshMaterialUnStreamFactory.
#include <new>

#include "QORRmaImportEntryPoints.h"
#include "QORICreateInstance.h"
#include "QORRmaImportExport.h"
#include "QORTieAdapter.h"
#include "XMLMeshMaterialUnStreamFactory.h"

namespace {

class TIEQORICreateInstanceXMLMeshMaterialUnStreamFactory final
    : public QORTieAdapter<QORICreateInstance, XMLMeshMaterialUnStreamFactory> {
public:
  TIEQORICreateInstanceXMLMeshMaterialUnStreamFactory(QORBaseUnknown* implementation, QORBaseUnknown* second)
      : QORTieAdapter(MetaObject(), implementation, second, &CreateFactory) {}

  HRESULT CreateInstance(QORBaseUnknown** object) override {
    return Forward([&](XMLMeshMaterialUnStreamFactory* impl) { return impl->CreateInstance(object); });
  }

  static QORMetaClass* MetaObject() {
    static QORMetaClass* meta = new QORMetaClass(IID_QORICreateInstance, "QORICreateInstance",
                                                 QORICreateInstance::MetaObject(),
                                                 XMLMeshMaterialUnStreamFactory::MetaObject(), QORClassKindAdapter);
    return meta;
  }

private:
  // The platform creates the extension on demand through its adapter.
  static QORBaseUnknown* CreateFactory() { return new (std::nothrow) XMLMeshMaterialUnStreamFactory(); }
};

}  // namespace

QORBaseUnknown* CreateTIEQORICreateInstanceXMLMeshMaterialUnStreamFactory(
    QORBaseUnknown* implementation, QORBaseUnknown* second) {
  auto* adapter = new (std::nothrow) TIEQORICreateInstanceXMLMeshMaterialUnStreamFactory(implementation, second);
  if (adapter && !adapter->IsBound()) {
    adapter->Release();
    return nullptr;
  }
  return adapter;
}
