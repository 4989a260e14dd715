// The main application: its subscriptions and the idle notification that it
// delivers.
#include "QORApplication.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "detail/QORApplicationSubscribers.h"

namespace {

struct Subscription {
  int kind;
  QORCommand* subscriber;
  void* clientData;
  QORNotificationCallback callback;
  bool active;
};

QORApplication* g_mainApplication = nullptr;

// Every live application, so that a command that goes away can be taken out
// of whatever it is still subscribed to.
std::vector<QORApplication*>& LiveApplications() {
  static std::vector<QORApplication*>* live = new std::vector<QORApplication*>;
  return *live;
}

}  // namespace

struct QORApplication::State {
  std::string name;
  // Shared with any delivery in progress: a delivery walks its own copy of
  // the list, and a removal only marks the subscription inactive, so that
  // callbacks may subscribe and unsubscribe while it runs.
  std::vector<std::shared_ptr<Subscription>> subscriptions;
};

void QORApplicationForgetSubscriber(QORCommand* subscriber) {
  for (QORApplication* application : LiveApplications()) application->RemoveSubscribe(-1, subscriber);
}

QORApplication::QORApplication(const char* name) : _state(new State) {
  _state->name = name ? name : "";
  LiveApplications().push_back(this);
  if (!g_mainApplication) g_mainApplication = this;
}

QORApplication::~QORApplication() {
  if (g_mainApplication == this) g_mainApplication = nullptr;
  auto& live = LiveApplications();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  for (auto& subscription : _state->subscriptions) subscription->active = false;
  delete _state;
}

QORApplication* QORApplication::MainApplication() { return g_mainApplication; }

HRESULT QORApplication::Subscribe(int kind, QORCommand* subscriber, void* clientData,
                                  QORNotificationCallback callback) {
  if (!subscriber || !callback) return E_INVALIDARG;
  _state->subscriptions.push_back(std::make_shared<Subscription>(Subscription{kind, subscriber, clientData, callback, true}));
  return S_OK;
}

HRESULT QORApplication::RemoveSubscribe(int kind, QORCommand* subscriber) {
  bool removed = false;
  auto& subscriptions = _state->subscriptions;
  for (auto it = subscriptions.begin(); it != subscriptions.end();) {
    Subscription& subscription = **it;
    // Kind -1 is internal only: every kind, for a subscriber that goes away.
    if (subscription.subscriber == subscriber && (kind == -1 || subscription.kind == kind)) {
      subscription.active = false;
      it = subscriptions.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  return removed ? S_OK : E_FAIL;
}

int QORApplication::ProcessIdle() { return Notify(QORNotificationIdle); }

int QORApplication::Notify(int kind) {
  std::vector<std::shared_ptr<Subscription>> snapshot;
  for (const auto& subscription : _state->subscriptions) {
    if (subscription->kind == kind) snapshot.push_back(subscription);
  }
  // Nothing of the application is touched once callbacks run: a callback may
  // even destroy the application; what it removes is seen through the flag.
  int calls = 0;
  for (const auto& subscription : snapshot) {
    if (!subscription->active) continue;
    subscription->callback(subscription->subscriber, kind, subscription->clientData);
    ++calls;
  }
  return calls;
}

int QORApplication::GetSubscriptionCount(int kind) const {
  return static_cast<int>(std::count_if(_state->subscriptions.begin(), _state->subscriptions.end(),
                                        [kind](const std::shared_ptr<Subscription>& s) { return s->kind == kind; }));
}
