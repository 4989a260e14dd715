#include "QORCommand.h"

#include <atomic>

#include "QORMetaClass.h"

void QORApplicationForgetSubscriber(QORCommand* subscriber);

namespace {
std::atomic<int> aliveCommands{0};
}

QORCommand::QORCommand(QORCommand* parent, const QORString& name) : _parent(parent), _name(name) { ++aliveCommands; }

QORCommand::~QORCommand() {
  QORApplicationForgetSubscriber(this);
  --aliveCommands;
}

QORMetaClass* QORCommand::GetMetaObject() const { return QORCommand::MetaObject(); }

const char* QORCommand::IsA() const { return GetMetaObject()->GetClassName(); }

int QORCommand::IsAKindOf(const char* className) const { return GetMetaObject()->IsAKindOf(className); }

QORMetaClass* QORCommand::MetaObject() {
  static QORMetaClass* meta = fct_RetrieveMetaObject("QORCommand", QORClassKindBase, QORBaseUnknown::MetaObject(),
                                                     "QORCommand", "", static_cast<int>(sizeof(QORCommand)));
  return meta;
}

int QORCommand::GetAliveCount() { return aliveCommands.load(); }
