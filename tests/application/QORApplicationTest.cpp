// The application framework as a host drives it: a main application, idle
// subscriptions of commands, and callbacks that unsubscribe while they run.

#include <gtest/gtest.h>

#include <vector>

#include "QORApplication.h"
#include "QORCommand.h"
#include "QORMetaClass.h"

namespace {

// The tests drive an application on the stack or heap through plain function callbacks, fired by
// ProcessIdle or Notify. Each callback writes what it saw into a struct of the test, reached
// through the void pointer given to Subscribe, and the test then compares those lists with the
// returned call counts and the subscriptions left. The struct must therefore outlive each delivery
// that uses it. Commands are reference counted and counted process-wide, and the fixture checks
// for zero before and after each test, so a test must release every command it makes.
struct Log {
  std::vector<QORCommand*> calls;
  std::vector<int> kinds;
  QORApplication* application = nullptr;
  QORCommand* victim = nullptr;  // removed by the callback
};

void Record(QORCommand* subscriber, int kind, void* data) {
  auto* log = static_cast<Log*>(data);
  log->calls.push_back(subscriber);
  log->kinds.push_back(kind);
}

// With victim null the subscriber removes itself; otherwise it removes the victim, under the same
// kind that is being delivered.
void RecordAndUnsubscribe(QORCommand* subscriber, int kind, void* data) {
  Record(subscriber, kind, data);
  auto* log = static_cast<Log*>(data);
  EXPECT_EQ(log->application->RemoveSubscribe(kind, log->victim ? log->victim : subscriber), S_OK);
}

// A command that dies while still subscribed, or the application itself.
void ReleaseSelf(QORCommand* subscriber, int kind, void* data) {
  // Recording comes first because the Release below may destroy the subscriber. Later the stored
  // pointer may only be compared or counted, not followed.
  Record(subscriber, kind, data);
  subscriber->Release();
}

class QORApplicationTest : public ::testing::Test {
protected:
  // A fatal assertion here keeps the test body from running, so a command left over from an
  // earlier test is not blamed on this one.
  void SetUp() override { ASSERT_EQ(QORCommand::GetAliveCount(), 0); }
  void TearDown() override { EXPECT_EQ(QORCommand::GetAliveCount(), 0); }
};

}  // namespace

TEST_F(QORApplicationTest, FirstApplicationIsMainUntilDestroyed) {
  EXPECT_EQ(QORApplication::MainApplication(), nullptr);
  {
    QORApplication first("Host");
    EXPECT_EQ(QORApplication::MainApplication(), &first);
    {
      // A second application neither takes over the main role when it is made nor clears it when
      // it ends at the inner brace.
      QORApplication second("Other");
      EXPECT_EQ(QORApplication::MainApplication(), &first);
    }
    EXPECT_EQ(QORApplication::MainApplication(), &first);
  }
  EXPECT_EQ(QORApplication::MainApplication(), nullptr);
  // Once the main application is gone the role is free again, and the next one constructed takes
  // it.
  QORApplication later;
  EXPECT_EQ(QORApplication::MainApplication(), &later);
}

TEST_F(QORApplicationTest, IdleCallsEachSubscriberOnce) {
  QORApplication application;
  QORCommand* a = new QORCommand(nullptr, "A");
  QORCommand* b = new QORCommand(a, "B");
  Log log;
  ASSERT_EQ(application.Subscribe(QORNotificationIdle, a, &log, Record), S_OK);
  ASSERT_EQ(application.Subscribe(QORNotificationIdle, b, &log, Record), S_OK);
  // The same command may be subscribed under several kinds. Each kind has its own count, so the
  // idle count below is 2 and not 3.
  ASSERT_EQ(application.Subscribe(7, a, &log, Record), S_OK);
  EXPECT_EQ(application.GetSubscriptionCount(QORNotificationIdle), 2);
  EXPECT_EQ(application.GetSubscriptionCount(7), 1);
  EXPECT_EQ(application.GetSubscriptionCount(3), 0);

  EXPECT_EQ(application.ProcessIdle(), 2);
  // Delivery follows the order of subscription, and each callback gets the command it was
  // subscribed with.
  EXPECT_EQ(log.calls, (std::vector<QORCommand*>{a, b}));
  EXPECT_EQ(log.kinds, (std::vector<int>{2, 2}));
  EXPECT_EQ(application.Notify(7), 1);
  EXPECT_EQ(log.calls.back(), a);
  EXPECT_EQ(application.GetSubscriptionCount(QORNotificationIdle), 2);  // delivery keeps subscriptions

  EXPECT_EQ(application.RemoveSubscribe(QORNotificationIdle, a), S_OK);
  // Removing what is no longer there is reported as a failure, not silently accepted.
  EXPECT_EQ(application.RemoveSubscribe(QORNotificationIdle, a), E_FAIL);
  EXPECT_EQ(application.GetSubscriptionCount(QORNotificationIdle), 1);
  EXPECT_EQ(application.GetSubscriptionCount(7), 1);  // other kinds stay

  EXPECT_EQ(application.Subscribe(QORNotificationIdle, nullptr, &log, Record), E_INVALIDARG);
  EXPECT_EQ(application.Subscribe(QORNotificationIdle, a, &log, nullptr), E_INVALIDARG);
  // Neither the removal nor the two refused subscriptions destroyed a command: a and b are both
  // still alive.
  EXPECT_EQ(QORCommand::GetAliveCount(), 2);
  b->Release();
  a->Release();
}

TEST_F(QORApplicationTest, CallbacksMayRemoveSubscriptionsDuringDelivery) {
  QORApplication application;
  QORCommand* self = new QORCommand(nullptr, "Self");
  QORCommand* remover = new QORCommand(nullptr, "Remover");
  QORCommand* removed = new QORCommand(nullptr, "Removed");
  QORCommand* late = new QORCommand(nullptr, "Late");
  // The initialisers follow the field order: calls, kinds, application, victim. A null victim
  // makes self remove itself, while the next log names removed as the victim.
  Log own{{}, {}, &application, nullptr};
  Log other{{}, {}, &application, removed};
  Log plain;
  application.Subscribe(QORNotificationIdle, self, &own, RecordAndUnsubscribe);
  application.Subscribe(QORNotificationIdle, remover, &other, RecordAndUnsubscribe);
  application.Subscribe(QORNotificationIdle, removed, &plain, Record);
  application.Subscribe(QORNotificationIdle, late, &plain, Record);

  // The first removes itself, the second removes the third before its turn.
  EXPECT_EQ(application.ProcessIdle(), 3);
  // The three calls counted are self, remover and late. Had removed still been called, plain would
  // hold two entries; had the removal of self shifted the walk, remover or late would be missing.
  EXPECT_EQ(own.calls, (std::vector<QORCommand*>{self}));
  EXPECT_EQ(other.calls, (std::vector<QORCommand*>{remover}));
  EXPECT_EQ(plain.calls, (std::vector<QORCommand*>{late}));
  // Four subscriptions less self and removed leave remover and late.
  EXPECT_EQ(application.GetSubscriptionCount(QORNotificationIdle), 2);

  // A subscriber that releases itself (its last reference) in its callback
  // is gone from the application, and later notifications skip it.
  application.RemoveSubscribe(QORNotificationIdle, remover);
  Log dying;
  // Only late is subscribed at this point, so with self back there are two calls in the next
  // round. Self dies in that round, which leaves one subscription and one call in the round after.
  application.Subscribe(QORNotificationIdle, self, &dying, ReleaseSelf);
  EXPECT_EQ(application.ProcessIdle(), 2);
  EXPECT_EQ(application.GetSubscriptionCount(QORNotificationIdle), 1);
  EXPECT_EQ(application.ProcessIdle(), 1);
  EXPECT_EQ(dying.calls.size(), 1u);

  remover->Release();
  removed->Release();
  late->Release();
  // The application is still alive here, so the count shows that the last Release of late also
  // dropped its subscription.
  EXPECT_EQ(application.GetSubscriptionCount(QORNotificationIdle), 0);
}

TEST_F(QORApplicationTest, CommandsCountAndAnswerTypeQueries) {
  QORCommand* parent = new QORCommand(nullptr, "Parent");
  QORCommand* child = new QORCommand(parent, "Child");
  EXPECT_EQ(QORCommand::GetAliveCount(), 2);
  EXPECT_EQ(child->GetParent(), parent);
  EXPECT_EQ(child->GetName(), "Child");
  EXPECT_STREQ(child->IsA(), "QORCommand");
  EXPECT_TRUE(child->IsAKindOf("QORCommand"));
  EXPECT_TRUE(child->IsAKindOf("QORBaseUnknown"));
  EXPECT_FALSE(child->IsAKindOf("QORApplication"));
  // Meta objects are compared by address: the instance and the class must give the very same
  // object.
  EXPECT_EQ(child->GetMetaObject(), QORCommand::MetaObject());
  EXPECT_EQ(QORCommand::MetaObject()->GetBase(), QORBaseUnknown::MetaObject());

  // A new command starts with one reference, and both calls return the count after the change: 2,
  // then 1, then 0, when the child is destroyed.
  EXPECT_EQ(child->AddRef(), 2u);
  EXPECT_EQ(child->Release(), 1u);
  EXPECT_EQ(child->Release(), 0u);
  EXPECT_EQ(QORCommand::GetAliveCount(), 1);
  parent->Release();
}

namespace {

struct Reentrant {
  QORApplication* application;
  QORCommand* other;
  std::vector<QORCommand*> calls;
};

// Subscribes another command while the notification is being delivered.
void SubscribeAnother(QORCommand* subscriber, int, void* data) {
  auto* state = static_cast<Reentrant*>(data);
  state->calls.push_back(subscriber);
  // Without this test the added command would subscribe itself again on each of its own calls, and
  // the counts in the test would grow differently.
  if (subscriber != state->other)
    state->application->Subscribe(QORNotificationIdle, state->other, data, SubscribeAnother);
}

// Ends the application from inside its own idle delivery.
void DestroyApplication(QORCommand* subscriber, int, void* data) {
  auto* state = static_cast<Reentrant*>(data);
  state->calls.push_back(subscriber);
  // The state belongs to the test and not to the application, so it can still be written after
  // this delete. If a second subscriber were called after all, deleting null would do nothing, but
  // the extra entry in calls would give it away.
  delete state->application;
  state->application = nullptr;
}

}  // namespace

TEST_F(QORApplicationTest, SubscriptionAddedDuringDeliveryWaitsForTheNextOne) {
  QORApplication application;
  QORCommand* first = new QORCommand(nullptr, "First");
  QORCommand* added = new QORCommand(nullptr, "Added");
  Reentrant state{&application, added, {}};
  application.Subscribe(QORNotificationIdle, first, &state, SubscribeAnother);
  // The command added by the callback is already counted as a subscription but is not part of the
  // round in progress.
  EXPECT_EQ(application.ProcessIdle(), 1);
  EXPECT_EQ(state.calls, (std::vector<QORCommand*>{first}));
  EXPECT_EQ(application.GetSubscriptionCount(QORNotificationIdle), 2);
  // The first subscriber subscribes the other once more: two of it now.
  EXPECT_EQ(application.ProcessIdle(), 2);
  // The list is not cleared between rounds: one call from the first round, then two from the
  // second.
  EXPECT_EQ(state.calls, (std::vector<QORCommand*>{first, first, added}));
  EXPECT_EQ(application.GetSubscriptionCount(QORNotificationIdle), 3);
  EXPECT_EQ(application.RemoveSubscribe(QORNotificationIdle, added), S_OK);  // every one of them
  // Of the three subscriptions, one of first and two of added, a single removal takes both of
  // added.
  EXPECT_EQ(application.GetSubscriptionCount(QORNotificationIdle), 1);
  first->Release();
  added->Release();
  EXPECT_EQ(application.GetSubscriptionCount(QORNotificationIdle), 0);
}

TEST_F(QORApplicationTest, CallbackMayEndTheApplication) {
  auto* application = new QORApplication("Doomed");
  // The main application must be this one, or the null check after the delivery would not show
  // that its destruction cleared the role.
  ASSERT_EQ(QORApplication::MainApplication(), application);
  QORCommand* killer = new QORCommand(nullptr, "Killer");
  QORCommand* after = new QORCommand(nullptr, "After");
  Reentrant state{application, nullptr, {}};
  application->Subscribe(QORNotificationIdle, killer, &state, DestroyApplication);
  application->Subscribe(QORNotificationIdle, after, &state, DestroyApplication);
  // The second subscription went with the application and is not called.
  EXPECT_EQ(application->ProcessIdle(), 1);
  // Besides the list, the call of ProcessIdle itself must return its count after the object it was
  // called on has been deleted.
  EXPECT_EQ(state.calls, (std::vector<QORCommand*>{killer}));
  EXPECT_EQ(QORApplication::MainApplication(), nullptr);
  // Commands outlive the application they were subscribed to.
  killer->Release();
  after->Release();
}
