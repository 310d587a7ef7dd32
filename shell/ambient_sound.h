// A sound that belongs to an area rather than a point: the sea along the whole shore, birdsong
// over a park. Each late frame it moves its object (and the looping world sound on it) to the
// point of its box nearest the listener, so the sound swells as the player comes close from any
// side and is full inside the area. The mixer's distance roll-off and the stored sound volume do
// the rest.
#pragma once

#include "platform/engine.h"

namespace pelangi {

class AmbientSound : public Behaviour {
 public:
  glm::vec3 areaMin{0.f}, areaMax{0.f};  // world box the sound fills
  Ref<AudioSource> source;               // a looping world sound on this object

  void OnStart() override;
  void OnLateFrame() override;
};

}  // namespace pelangi
