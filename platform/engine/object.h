// Base of everything the engine owns (objects and components) and the safe reference to it.
//
// A Ref<T> reads as null once the engine has destroyed what it points to, so game code can keep
// references to managers and partners without dangling: "a destroyed manager counts as absent".
#pragma once
#include <cstddef>
#include <memory>
#include <utility>

namespace pelangi {

class Object;
namespace detail {
struct Handle {
  Object* ptr = nullptr;  // nulled by the engine when the object is destroyed
};
}  // namespace detail

class Object {
 public:
  Object() : handle_(std::make_shared<detail::Handle>(detail::Handle{this})) {}
  virtual ~Object() { handle_->ptr = nullptr; }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  const std::shared_ptr<detail::Handle>& handle() const { return handle_; }
  bool destroyRequested() const { return destroyRequested_; }  // Destroy() called, not yet gone

 private:
  friend class World;
  std::shared_ptr<detail::Handle> handle_;
  bool destroyRequested_ = false;
  bool dead_ = false;  // being torn down at the end of this frame
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : ptr_(p) {
    if (p) handle_ = p->handle();
  }
  template <class U>
  Ref(const Ref<U>& o) : Ref(static_cast<T*>(o.get())) {}

  T* get() const { return handle_ && handle_->ptr ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  operator T*() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() { *this = Ref(); }

 private:
  T* ptr_ = nullptr;
  std::shared_ptr<detail::Handle> handle_;
};

// A callable that runs target->method(bound..., given...) while target lives and does nothing
// once the engine has destroyed it: for buttons, service answers and task continuations.
//   Bind(button->onClick, manager, &MenuManager::TombolGarage);
//   task->ContinueWithOnMainThread(Call(this, &CorvaneServices::FetchComplete));
template <class T, class M, class... A>
auto Call(T* target, M method, A... bound) {
  return [ref = Ref<T>(target), method, ... bound = std::move(bound)](auto&&... given) {
    if (T* t = ref.get()) (t->*method)(bound..., std::forward<decltype(given)>(given)...);
  };
}

}  // namespace pelangi
