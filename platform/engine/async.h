// Something that finishes on a later frame: a scene load, a web request. Awaitable in routines.
#pragma once
#include <memory>
#include <type_traits>

#include "platform/engine/routine.h"

namespace pelangi {

class AsyncOperation {
 public:
  virtual ~AsyncOperation() = default;
  float progress() const { return progress_; }  // 0..1
  bool isDone() const { return done_; }
  bool allowSceneActivation = true;  // scene loads wait at 0.9 while this is false

 protected:
  // Only the platform code that runs the operation reports on it.
  void SetProgress(float p) { progress_ = p; }
  void Finish() {
    progress_ = 1.f;
    done_ = true;
  }

 private:
  float progress_ = 0.f;
  bool done_ = false;
};

// co_await on an operation resumes the routine in the first routine pass after it is done.
struct WaitOperation {
  std::shared_ptr<AsyncOperation> op;
  bool await_ready() const noexcept { return !op || op->isDone(); }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};
template <class T>
  requires std::is_base_of_v<AsyncOperation, T>
WaitOperation operator co_await(std::shared_ptr<T> op) {
  return WaitOperation{std::move(op)};
}

}  // namespace pelangi
