// Events with owned subscriptions.
//
//   Event<int, std::string_view> changed;
//   Subscription sub = changed.Subscribe([this](int n, std::string_view s) { ... });
//   changed.Invoke(3, "three");   // calls every live subscriber, in subscription order
//   sub.Reset();                  // or let `sub` go out of scope: the callback is never called again
//
// A behaviour keeps its Subscription as a member, so the callback ends with the component and can
// never reach a destroyed object. Either side may die first: a Subscription that outlives its
// event is inert, an event that outlives its subscriptions simply has fewer subscribers.
// Inside a callback it is safe to subscribe (the new callback is first called by the next
// Invoke), to end any subscription (one not yet reached this round is skipped), to invoke the
// event again, and to destroy the event (the round in progress stops after the current callback).
// Events and subscriptions belong to one thread (the main thread for everything the engine
// exposes); work from other threads is posted to the main thread first (main_thread.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace pelangi {

namespace event_detail {
struct ListBase {
  virtual ~ListBase() = default;
  virtual void Remove(std::uint64_t id) = 0;
  bool orphaned = false;  // its Event is gone (the list lives on only while a round finishes)
};
}  // namespace event_detail

// Move-only handle of one subscription; ends it when destroyed or reset.
class Subscription {
 public:
  Subscription() = default;
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  Subscription(Subscription&& other) noexcept
      : list_(std::move(other.list_)), id_(std::exchange(other.id_, 0)) {}
  Subscription& operator=(Subscription&& other) noexcept {
    if (this != &other) {
      Reset();
      list_ = std::move(other.list_);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  ~Subscription() { Reset(); }

  void Reset() {  // ends the subscription now; harmless when already ended
    if (auto list = list_.lock()) list->Remove(id_);
    list_.reset();
    id_ = 0;
  }
  bool active() const {  // false once reset or once its event died
    auto list = list_.lock();
    return id_ != 0 && list && !list->orphaned;
  }
  explicit operator bool() const { return active(); }

 private:
  template <class...>
  friend class Event;
  friend struct SubscriptionAccess;
  Subscription(std::weak_ptr<event_detail::ListBase> list, std::uint64_t id)
      : list_(std::move(list)), id_(id) {}
  std::weak_ptr<event_detail::ListBase> list_;
  std::uint64_t id_ = 0;
};

// For lists of subscribers that live outside Event (the log's sinks, written from any thread).
struct SubscriptionAccess {
  template <class List>
  static Subscription Make(const std::shared_ptr<List>& list, std::uint64_t id);
};

template <class... Args>
class Event {
 public:
  using Callback = std::function<void(Args...)>;

  Event() = default;
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  Event(Event&&) noexcept = default;  // subscriptions follow the moved event
  Event& operator=(Event&& other) noexcept {
    if (this != &other) {
      Orphan();
      list_ = std::move(other.list_);
    }
    return *this;
  }
  ~Event() { Orphan(); }

  // Adds a callback; it is called until the returned handle is destroyed or reset.
  [[nodiscard]] Subscription Subscribe(Callback fn) {
    if (!fn) return {};
    if (!list_) list_ = std::make_shared<List>();
    const std::uint64_t id = ++list_->nextId;
    list_->slots.push_back(std::make_shared<Slot>(Slot{id, std::move(fn), true}));
    return Subscription(list_, id);
  }

  // Calls every subscriber present when the call began and still subscribed when reached.
  template <class... CallArgs>
  void Invoke(CallArgs&&... args) const {
    if (!list_) return;
    std::shared_ptr<List> keep = list_;  // a callback may destroy the event
    const std::size_t count = keep->slots.size();
    ++keep->invoking;
    for (std::size_t i = 0; i < count && i < keep->slots.size() && !keep->orphaned; ++i) {
      std::shared_ptr<Slot> slot = keep->slots[i];  // a callback may end its own subscription
      if (slot->live) slot->fn(args...);
    }
    if (--keep->invoking == 0) keep->Compact();
  }

  std::size_t subscriberCount() const {  // live subscriptions
    if (!list_) return 0;
    std::size_t n = 0;
    for (const auto& slot : list_->slots) n += slot->live ? 1 : 0;
    return n;
  }
  bool empty() const { return subscriberCount() == 0; }

 private:
  struct Slot {
    std::uint64_t id;
    Callback fn;
    bool live;
  };
  struct List final : event_detail::ListBase {
    std::vector<std::shared_ptr<Slot>> slots;
    std::uint64_t nextId = 0;
    int invoking = 0;  // rounds in progress; removal only marks slots while one runs
    void Remove(std::uint64_t id) override {
      for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i]->id != id) continue;
        slots[i]->live = false;
        if (invoking == 0) {
          slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(i));
        }
        return;
      }
    }
    void Compact() {
      std::erase_if(slots, [](const std::shared_ptr<Slot>& s) { return !s->live; });
    }
  };
  void Orphan() {
    if (list_) list_->orphaned = true;
    list_.reset();
  }

  std::shared_ptr<List> list_;
};

template <class List>
Subscription SubscriptionAccess::Make(const std::shared_ptr<List>& list, std::uint64_t id) {
  return Subscription(std::weak_ptr<event_detail::ListBase>(list), id);
}

}  // namespace pelangi
