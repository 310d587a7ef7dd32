// Frame-stepped routines as C++20 coroutines.
//
//   Routine FadeOut(Image* img) {
//     float a = 1;
//     while (a > 0) { a -= Time::deltaTime; img->color.a = a; co_await NextFrame{}; }
//   }
//   StartRoutine(FadeOut(img));
//
// When a routine runs, within the frame:
//   * StartRoutine runs the routine at once, inside the caller, up to its first co_await.
//   * Suspended routines resume in step 3 of the frame, AFTER every behaviour's OnFrame and
//     BEFORE any OnLateFrame, in the order they were started. A routine started during this
//     pass is not resumed again in the same pass.
//   * NextFrame{} resumes in the next frame's pass. Seconds{s} resumes in the first pass whose
//     Time::time is at least (Time::time when it suspended) + s; Seconds{0} waits one frame.
//     Until{pred} and awaiting an AsyncOperation or another Routine test their condition in
//     each pass, starting with the next frame's.
//   * A routine is stopped (its frame destroyed, never resumed) when its behaviour is destroyed,
//     when its object becomes inactive in the hierarchy, or by StopRoutine/StopAllRoutines.
//     Disabling the behaviour alone does not stop its routines.
#pragma once
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>

namespace pelangi {

class AsyncOperation;

enum class WaitKind { None, NextFrame, Seconds, Until, Operation, Child };

struct RoutinePromise;

class Routine {
 public:
  using promise_type = RoutinePromise;
  using Handle = std::coroutine_handle<RoutinePromise>;
  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
  Routine& operator=(Routine&& o) noexcept;
  Routine(const Routine&) = delete;
  ~Routine();
  Handle release() {
    Handle h = h_;
    h_ = {};
    return h;
  }
  bool valid() const { return bool(h_); }

 private:
  Handle h_;
};

// Identifies a started routine; done() turns true when it has finished or was stopped.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::shared_ptr<bool> done) : done_(std::move(done)) {}
  bool done() const { return !done_ || *done_; }
  const std::shared_ptr<bool>& state() const { return done_; }

 private:
  std::shared_ptr<bool> done_;
};

struct RoutinePromise {
  WaitKind wait = WaitKind::None;
  double resumeAt = 0;
  std::function<bool()> until;
  std::shared_ptr<AsyncOperation> operation;
  std::shared_ptr<bool> child;  // done flag of an awaited child routine
  Routine get_return_object() { return Routine(Routine::Handle::from_promise(*this)); }
  std::suspend_always initial_suspend() noexcept { return {}; }
  std::suspend_always final_suspend() noexcept { return {}; }
  void return_void() {}
  void unhandled_exception();  // the game raises no exceptions: logged, the routine ends
};

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept { h.promise().wait = WaitKind::NextFrame; }
  void await_resume() const noexcept {}
};

struct Seconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

struct Until {
  std::function<bool()> pred;
  bool await_ready() const { return false; }
  void await_suspend(Routine::Handle h) {
    h.promise().wait = WaitKind::Until;
    h.promise().until = std::move(pred);
  }
  void await_resume() const noexcept {}
};

// co_await on a started routine waits until it has finished.
struct WaitRoutine {
  RoutineHandle routine;
  bool await_ready() const noexcept { return routine.done(); }
  void await_suspend(Routine::Handle h) const noexcept {
    h.promise().wait = WaitKind::Child;
    h.promise().child = routine.state();
  }
  void await_resume() const noexcept {}
};
inline WaitRoutine operator co_await(RoutineHandle r) { return WaitRoutine{std::move(r)}; }

}  // namespace pelangi
