// The moment something is unlocked: a jingle and, for about two seconds, a banner that pops in
// over the screen with a burst of confetti, then fades. It waits for a full-screen ad to close
// first, so the player sees it on the screen where the unlock happened.
//
//   UnlockCelebration::Celebrate();   // after a reward granted an unlock
//
// One celebration at a time: a second unlock while one shows starts it again from the pop.
#pragma once
#include <vector>

#include "platform/engine.h"

namespace pelangi {

class UnlockCelebration : public Behaviour {
 public:
  static constexpr const char* kText = "UNLOCKED!";
  static constexpr float kShowSeconds = 2.f;  // from the pop to the end of the fade

  static void Celebrate();
  static UnlockCelebration* current() { return current_.get(); }

  Ref<CanvasGroup> group;     // the whole overlay's opacity
  Ref<RectTransform> banner;  // pops from small to full size
  std::vector<Ref<RectTransform>> confetti;

  bool showing() const { return showing_; }

 private:
  Routine Show();
  static inline Ref<UnlockCelebration> current_;
  RoutineHandle running_;
  bool showing_ = false;
};

}  // namespace pelangi
