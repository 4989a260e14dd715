// Commands: subscriber objects that the application forgets when they go.
#include "QORCommand.h"

#include "QORMetaClass.h"
#include "detail/QORApplicationSubscribers.h"

namespace {
int g_aliveCommands = 0;
}

// The parent is kept as a plain pointer with no reference taken, so it can dangle once the parent
// is destroyed.
QORCommand::QORCommand(QORCommand* parent, const QORString& name) : _parent(parent), _name(name) { ++g_aliveCommands; }

QORCommand::~QORCommand() {
  // Also reaches a delivery in progress: removal clears the active flag that its snapshot shares.
  QORApplicationForgetSubscriber(this);
  --g_aliveCommands;
}

QORMetaClass* QORCommand::GetMetaObject() const { return QORCommand::MetaObject(); }

QORMetaClass* QORCommand::MetaObject() {
  // Retrieved once, on the first call, after the base class's meta object.
  static QORMetaClass* meta = fct_RetrieveMetaObject("QORCommand", QORClassKindBase, QORBaseUnknown::MetaObject(),
                                                     "QORCommand", "", static_cast<int>(sizeof(QORCommand)));
  return meta;
}

int QORCommand::GetAliveCount() { return g_aliveCommands; }
