#include "platform/engine/animation/animation_system.h"

#include <algorithm>

#include "platform/engine/time.h"

namespace pelangi {

AnimationSystem& AnimationSystem::Get() {
  // Never freed: animators may be destroyed during static teardown at exit.
  static AnimationSystem* system = [] {
    auto* s = new AnimationSystem();
    Engine::AddSystem(s);
    return s;
  }();
  return *system;
}

void AnimationSystem::Remove(Animator* a) {
  auto it = std::find(animators_.begin(), animators_.end(), a);
  if (it != animators_.end()) animators_.erase(it);
}

void AnimationSystem::LateFrame() {
  // By index: an OnAnimatorIK may create animators (they join at the end, next frame's pass
  // picks them up) but cannot remove any, as destruction waits for the end of the frame.
  const size_t n = animators_.size();
  for (size_t i = 0; i < n && i < animators_.size(); ++i) {
    Animator* a = animators_[i];
    if (a->isActiveAndEnabled() && !a->gameObject()->destroyRequested()) a->Update(Time::deltaTime);
  }
}

}  // namespace pelangi
