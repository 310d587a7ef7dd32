#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"
#include "tests/support/fixture.h"

namespace pelangi {
namespace {

using Calls = std::vector<std::string>;

TEST(EventTest, CallsInSubscriptionOrderUntilEachHandleEnds) {
  Event<int> ev;
  Calls calls;
  Subscription a = ev.Subscribe([&](int n) { calls.push_back("a" + std::to_string(n)); });
  Subscription b = ev.Subscribe([&](int n) { calls.push_back("b" + std::to_string(n)); });
  auto c = std::make_unique<Subscription>(ev.Subscribe([&](int n) { calls.push_back("c" + std::to_string(n)); }));
  ev.Invoke(1);
  EXPECT_EQ(calls, (Calls{"a1", "b1", "c1"}));
  EXPECT_EQ(ev.subscriberCount(), 3u);

  calls.clear();
  b.Reset();
  c.reset();  // destroyed handle
  Subscription moved = std::move(a);
  EXPECT_FALSE(a.active());
  EXPECT_TRUE(moved.active());
  ev.Invoke(2);
  EXPECT_EQ(calls, (Calls{"a2"})) << "a moved handle keeps its subscription";
  EXPECT_EQ(ev.subscriberCount(), 1u);

  calls.clear();
  moved = ev.Subscribe([&](int n) { calls.push_back("d" + std::to_string(n)); });  // assignment ends "a"
  ev.Invoke(3);
  EXPECT_EQ(calls, (Calls{"d3"}));
  b.Reset();  // a second reset is harmless
}

TEST(EventTest, EitherSideMayDieFirst) {
  Subscription sub;
  {
    Event<> ev;
    sub = ev.Subscribe([] {});
    EXPECT_TRUE(sub.active());
  }
  EXPECT_FALSE(sub.active()) << "the event is gone";
  sub.Reset();

  Event<> ev;
  int calls = 0;
  { Subscription shortLived = ev.Subscribe([&] { ++calls; }); }
  ev.Invoke();
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(ev.empty());
  EXPECT_FALSE(ev.Subscribe(nullptr).active()) << "an empty callback subscribes nothing";
}

// Everything a callback may do to its own event while a round is running.
TEST(EventTest, CallbacksMayChangeTheEventDuringARound) {
  Calls calls;
  auto ev = std::make_unique<Event<>>();
  std::vector<Subscription> subs(4);
  Subscription late;
  auto note = [&](const char* s) { calls.push_back(s); };

  // a: subscribes "late" once (called from the next round on); b: ends itself;
  // c: ends d, which has not been reached yet; d: never called.
  subs[0] = ev->Subscribe([&] {
    note("a");
    if (!late) late = ev->Subscribe([&] { note("late"); });
  });
  subs[1] = ev->Subscribe([&] {
    note("b");
    subs[1].Reset();
  });
  subs[2] = ev->Subscribe([&] {
    note("c");
    subs[3].Reset();
  });
  subs[3] = ev->Subscribe([&] { note("d"); });
  ev->Invoke();
  EXPECT_EQ(calls, (Calls{"a", "b", "c"}));
  calls.clear();
  ev->Invoke();
  EXPECT_EQ(calls, (Calls{"a", "c", "late"}));
  EXPECT_EQ(ev->subscriberCount(), 3u);

  // Re-entry: a callback invoking its own event runs a full inner round first.
  calls.clear();
  int depth = 0;
  Event<> nested;
  Subscription n1 = nested.Subscribe([&] {
    note("n1");
    if (depth++ == 0) nested.Invoke();
  });
  Subscription n2 = nested.Subscribe([&] { note("n2"); });
  nested.Invoke();
  EXPECT_EQ(calls, (Calls{"n1", "n1", "n2", "n2"}));

  // Destroying the event from a callback stops the round after that callback.
  calls.clear();
  late = ev->Subscribe([&] {
    note("killer");
    ev.reset();
  });
  Subscription after = ev->Subscribe([&] { note("after"); });
  ev->Invoke();
  EXPECT_EQ(calls, (Calls{"a", "c", "killer"}));
  EXPECT_FALSE(after.active());
  after.Reset();
  for (auto& s : subs) s.Reset();
}

// The reason subscriptions are owned: a destroyed behaviour is never called back.
class Listener : public Behaviour {
 public:
  void Listen(Event<int>& ev) {
    sub_ = ev.Subscribe([this](int n) { total += n + static_cast<int>(gameObject()->name.size()); });
  }
  int total = 0;

 private:
  Subscription sub_;
};

class EventOwnerTest : public testing::EngineTest {};

TEST_F(EventOwnerTest, ASubscriptionEndsWithItsComponent) {
  Event<int> ev;
  GameObject* go = GameObject::Create("L");
  Listener* listener = go->AddComponent<Listener>();
  listener->Listen(ev);
  ev.Invoke(1);
  EXPECT_EQ(listener->total, 2);
  Destroy(go);
  Engine::StepFrame(0.01f);
  EXPECT_TRUE(ev.empty());
  ev.Invoke(1);  // would reach freed memory under ASan if the subscription outlived the component
}

}  // namespace
}  // namespace pelangi
