// The adapter presenting QORICreateInstance on XMLMeshMaterialUnStreamFactory.
#include "QORRmaImportEntryPoints.h"

#include "QORICreateInstance.h"
#include "QORRefPtr.h"
#include "QORRmaImportBoundary.h"
#include "QORRmaImportExport.h"
#include "QORTieAdapter.h"
#include "XMLMeshMaterialUnStreamFactory.h"

namespace {

// Lets the platform ask for new components through QORICreateInstance while a separate factory
// object does the work. The exported function below makes an adapter, whose base binds it to the
// given factory or to one from CreateFactory. Each later CreateInstance call goes through Forward,
// which picks the factory to run.
class TIEQORICreateInstanceXMLMeshMaterialUnStreamFactory final
    : public QORTieAdapter<QORICreateInstance, XMLMeshMaterialUnStreamFactory> {
public:
  TIEQORICreateInstanceXMLMeshMaterialUnStreamFactory(QORBaseUnknown* implementation, QORBaseUnknown* second)
      : QORTieAdapter(MetaObject(), implementation, second, &CreateFactory) {}

  // No guard is needed around the forwarded call for allocation failures: the factory's
  // CreateInstance has its own and turns them into E_FAIL.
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
  static QORBaseUnknown* CreateFactory() {
    return QORRmaImportBoundary::GuardedObject([]() -> QORBaseUnknown* { return new XMLMeshMaterialUnStreamFactory(); });
  }
};

}  // namespace

// The C linkage comes from the declaration in QORRmaImportEntryPoints.h; without that include the
// name would be mangled and a lookup by name would miss it.
QORBaseUnknown* CreateTIEQORICreateInstanceXMLMeshMaterialUnStreamFactory(
    QORBaseUnknown* implementation, QORBaseUnknown* second) {
  return QORRmaImportBoundary::GuardedObject([&]() -> QORBaseUnknown* {
    // The new adapter's own reference goes to the caller, or back when it is
    // bound to nothing.
    QORRefPtr<TIEQORICreateInstanceXMLMeshMaterialUnStreamFactory> adapter(new TIEQORICreateInstanceXMLMeshMaterialUnStreamFactory(implementation, second));
    return adapter->IsBound() ? adapter.release() : nullptr;
  });
}
