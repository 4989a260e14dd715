// The import service object: its life around a request, and the
// process-wide material cache that the idle command empties.
#include "QORRmaImportServices.h"

#include <new>

#include "QORApplication.h"
#include "QORCommand.h"
#include "QORGraphicMaterial.h"
#include "QORIZephImportManager.h"
#include "QORRmaCacheIndex.h"
#include "QORRmaImportTrace.h"
#include "QORZephArchive.h"

// The cache lists are built before anything else of the library at load
// (priority 1000 runs ahead of default-priority initialisers), so the
// component registration, which runs at default priority, already finds
// them constructed. Within this unit they are built in declaration order:
// keys first, then materials.
QORListValQORUnicodeString QORRmaImportServices::_MaterialListId __attribute__((init_priority(1000)));
QORListPtrQORBaseUnknown QORRmaImportServices::_GraphicMaterialList __attribute__((init_priority(1000)))(0);
QORCommand* QORRmaImportServices::_xOnIdleCmd = nullptr;

namespace {
constexpr int kIdleNotification = 2;
constexpr int kFreeStorage = 1;
}  // namespace

QORRmaImportServices::QORRmaImportServices() : _importManager(nullptr) {
  QORRmaImportTrace::Open();
  QORRmaImportTrace::Print("QORRmaImportServices::QORRmaImportServices() Constructor \n");

  // The factory leaves the pointer null when no archive is being imported;
  // every read through this object then fails.
  QORZephImportManagerFactory::GetZephImportManager(_importManager);

  QORApplication* application = QORApplication::MainApplication();
  if (!application || _xOnIdleCmd) return;

  // Without memory for the command (or its subscription) nothing is armed,
  // and the next object constructed tries again.
  try {
    _xOnIdleCmd = new QORCommand(nullptr, QORString("QORRmaImportServicesOnIdleCmd"));
    application->Subscribe(kIdleNotification, _xOnIdleCmd, nullptr, &QORRmaImportServices::OnIdleCB);
  } catch (const std::bad_alloc&) {
    if (_xOnIdleCmd) _xOnIdleCmd->Release();
    _xOnIdleCmd = nullptr;
  }
}

QORRmaImportServices::QORRmaImportServices(const QORRmaImportServices& other)
    : _importManager(other._importManager) {
  if (_importManager) _importManager->AddRef();
}

QORRmaImportServices& QORRmaImportServices::operator=(const QORRmaImportServices& other) {
  // Taking the new reference before giving back the old one keeps the
  // manager alive when an object is assigned to itself.
  QORIZephImportManager* manager = other._importManager;
  if (manager) manager->AddRef();
  if (_importManager) _importManager->Release();
  _importManager = manager;
  return *this;
}

QORRmaImportServices::~QORRmaImportServices() {
  QORRmaImportTrace::Print("QORRmaImportServices::QORRmaImportServices() Destructor \n");
  if (_importManager) {
    _importManager->Release();
    _importManager = nullptr;
  }
}

void QORRmaImportServices::OnIdleCB(QORCommand* /*command*/, int /*kind*/, void* /*clientData*/) {
  if (_xOnIdleCmd) {
    // Without a main application the subscription cannot be removed, so the
    // command stays armed for a later notification.
    if (QORApplication* application = QORApplication::MainApplication()) {
      application->RemoveSubscribe(kIdleNotification, _xOnIdleCmd);
      _xOnIdleCmd->Release();
      _xOnIdleCmd = nullptr;
    }
  }

  const int count = _GraphicMaterialList.Size();
  for (int i = 1; i <= count; ++i) {
    if (QORBaseUnknown* item = _GraphicMaterialList[i]) static_cast<QORGraphicMaterial*>(item)->SubReference();
  }
  _MaterialListId.RemoveAll(kFreeStorage);
  _GraphicMaterialList.RemoveAll(kFreeStorage);
}

QORGraphicMaterial* QORRmaImportServices::FindCachedMaterial(const QORUnicodeString& key) {
  const int position = QORRmaCacheIndex::FindFirst(_MaterialListId, key);
  return position ? static_cast<QORGraphicMaterial*>(_GraphicMaterialList[position]) : nullptr;
}

void QORRmaImportServices::CacheMaterial(const QORUnicodeString& key, QORGraphicMaterial* material) {
  if (!material || key.IsEmpty()) return;
  _MaterialListId.Append(key);
  try {
    _GraphicMaterialList.Append(material);
  } catch (...) {
    // Both lists keep equal positions: the key goes again. The material is
    // left as it came, without the cache's reference.
    _MaterialListId.RemoveLast();
    throw;
  }
  // Taken once both appends stand, so that a failed one leaves the count as
  // it was.
  material->AddReference();
}
