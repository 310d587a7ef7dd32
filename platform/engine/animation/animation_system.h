// Internal: the frame's animation pass over every live animator. Not for game code.
#pragma once
#include <vector>

#include "platform/engine/animation.h"
#include "platform/engine/engine_loop.h"

namespace pelangi {

class AnimationSystem : public EngineSystem {
 public:
  static AnimationSystem& Get();  // registers with the engine on first use
  void Add(Animator* a) { animators_.push_back(a); }
  void Remove(Animator* a);
  void LateFrame() override;  // every enabled animator on an active object, in creation order

 private:
  std::vector<Animator*> animators_;
};

}  // namespace pelangi
