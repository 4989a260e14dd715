// The adapter presenting QORIXMLMeshMaterialStreaming on XMLMeshMaterialUnStream.
#include "QORRmaImportEntryPoints.h"

#include "QORIXMLMeshMaterialStreaming.h"
#include "QORRefPtr.h"
#include "QORRmaImportBoundary.h"
#include "QORTieAdapter.h"
#include "XMLMeshMaterialUnStream.h"

namespace {

// Carries the platform's streaming calls to an existing XMLMeshMaterialUnStream. The exported
// function below builds the adapter around the component it is given, and both operations then
// pass through Forward with their arguments and results unchanged. All adapters of this class
// share the one description that MetaObject makes on first use.
class TIEQORIXMLMeshMaterialStreamingXMLMeshMaterialUnStream final
    : public QORTieAdapter<QORIXMLMeshMaterialStreaming, XMLMeshMaterialUnStream> {
public:
  TIEQORIXMLMeshMaterialStreamingXMLMeshMaterialUnStream(QORBaseUnknown* implementation, QORBaseUnknown* second)
      : QORTieAdapter(MetaObject(), implementation, second, &CreateNothing) {}

  // The caller's pointer is captured by reference, so the component's assignment to material
  // reaches the caller directly, and a call that assigns nothing leaves it as it was.
  HRESULT UnStreamMaterial(const QORLightXmlElementItf& element, QORGraphicMaterial*& material) override {
    return Forward([&](XMLMeshMaterialUnStream* impl) { return impl->UnStreamMaterial(element, material); });
  }
  HRESULT StreamMaterial(void* platformArguments) override {
    return Forward([&](XMLMeshMaterialUnStream* impl) { return impl->StreamMaterial(platformArguments); });
  }

  static QORMetaClass* MetaObject() {
    static QORMetaClass* meta =
        new QORMetaClass(IID_QORIXMLMeshMaterialStreaming, "QORIXMLMeshMaterialStreaming",
                         QORIXMLMeshMaterialStreaming::MetaObject(), XMLMeshMaterialUnStream::MetaObject(),
                         QORClassKindAdapter);
    return meta;
  }

private:
  // The component is never created by its adapter: the factory makes it.
  static QORBaseUnknown* CreateNothing() { return nullptr; }
};

}  // namespace

QORBaseUnknown* CreateTIEQORIXMLMeshMaterialStreamingXMLMeshMaterialUnStream(
    QORBaseUnknown* implementation, QORBaseUnknown* second) {
  return QORRmaImportBoundary::GuardedObject([&]() -> QORBaseUnknown* {
    // The new adapter's own reference goes to the caller, or back when it is
    // bound to nothing.
    QORRefPtr<TIEQORIXMLMeshMaterialStreamingXMLMeshMaterialUnStream> adapter(new TIEQORIXMLMeshMaterialStreamingXMLMeshMaterialUnStream(implementation, second));
    // A null implementation ends here as a null result: CreateNothing supplies no replacement, so
    // IsBound is false and the adapter is released on return.
    return adapter->IsBound() ? adapter.release() : nullptr;
  });
}
