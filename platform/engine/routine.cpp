/*
 * Manages ownership of coroutine frames and records in the promise what a suspended routine waits
 * for, to be tested before it is resumed.
 */
#include "platform/engine/routine.h"

#include <exception>

#include "platform/engine/async.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"

namespace pelangi {

Routine& Routine::operator=(Routine&& o) noexcept {
  if (this != &o) {
    // The old frame goes first; nulling the source afterwards leaves one owner, so no frame is
    // destroyed twice.
    if (h_) h_.destroy();
    h_ = o.h_;
    o.h_ = {};
  }
  return *this;
}
Routine::~Routine() {
  if (h_) h_.destroy();  // never started
}

void Seconds::await_suspend(Routine::Handle h) const noexcept {
  h.promise().wait = WaitKind::Seconds;
  h.promise().resumeAt = Time::time + double(seconds);
}

void WaitOperation::await_suspend(Routine::Handle h) const noexcept {
  h.promise().wait = WaitKind::Operation;
  h.promise().operation = op;
}

// Returning normally sends the coroutine on to its final suspend.
void RoutinePromise::unhandled_exception() {
  try {
    throw;
  } catch (const std::exception& e) {
    Log::Error(std::string("A routine stopped on an exception: ") + e.what());
  } catch (...) {
    Log::Error("A routine stopped on an exception");
  }
}

}  // namespace pelangi
