// The application framework: the process's main application, its
// notification subscriptions and the idle loop that the host drives.
#pragma once

#include "QORPlatformExport.h"
#include "QORResult.h"

class QORCommand;

enum QORNotificationKind {
  QORNotificationIdle = 2,
};

// subscriber, notification kind, client data.
typedef void (*QORNotificationCallback)(QORCommand* subscriber, int kind, void* clientData);

class QOR_PLATFORM_API QORApplication {
public:
  // The first application constructed while none exists becomes the main
  // application; it stops being main when it is destroyed.
  explicit QORApplication(const char* name = "QORApplication");
  virtual ~QORApplication();

  QORApplication(const QORApplication&) = delete;
  QORApplication& operator=(const QORApplication&) = delete;

  static QORApplication* MainApplication();

  // Subscriptions hold no reference on the subscriber. The same subscriber
  // may be subscribed to several kinds. S_OK, or E_INVALIDARG without
  // subscriber or callback.
  HRESULT Subscribe(int kind, QORCommand* subscriber, void* clientData, QORNotificationCallback callback);
  // Removes the subscriber's subscriptions of that kind; S_OK when one was
  // removed, else E_FAIL.
  HRESULT RemoveSubscribe(int kind, QORCommand* subscriber);

  // Delivers one idle notification (kind 2) to the subscriptions that exist
  // when it starts; a callback may remove its own or other subscriptions.
  // Returns the number of callbacks made.
  int ProcessIdle();
  // Delivers one notification of any kind the same way.
  int Notify(int kind);

  int GetSubscriptionCount(int kind) const;

private:
  struct State;
  State* _state;
};
