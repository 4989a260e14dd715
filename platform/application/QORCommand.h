// A command: the subscriber object of the application framework.
// Reference-counted; it starts with one reference and ends with Release.
#pragma once

#include "QORBaseUnknown.h"
#include "QORString.h"

class QOR_PLATFORM_API QORCommand : public QORBaseUnknown {
public:
  QORCommand(QORCommand* parent, const QORString& name);
  ~QORCommand() override;

  QORCommand* GetParent() const { return _parent; }
  const QORString& GetName() const { return _name; }

  QORMetaClass* GetMetaObject() const override;
  static QORMetaClass* MetaObject();

  // How many commands are alive in the process.
  static int GetAliveCount();

private:
  QORCommand* _parent;
  QORString _name;
};
