// The walking camera: an orbit around the student, turned with the camera pad (or a right-button
// drag) with momentum that dies away, pulled in when scenery blocks the line of sight.
#pragma once
#include <cstdint>

#include "platform/engine.h"

namespace pelangi {

class CharacterCamera : public Behaviour {
 public:
  Ref<Transform> target;
  float distance = 5.f;
  float rotationYAxis = 0.f;  // degrees, not wrapped
  float rotationXAxis = 0.f;  // degrees, kept within -5..45
  float velocityX = 0.f;      // degrees per frame
  float velocityY = 0.f;
  uint32_t lineOfSightMask = 0;
  float smoothRotate = 0.1f;  // seconds
  glm::vec3 targetOffset{0.f};
  glm::vec3 posVelocity{0.f};
  glm::vec3 targetPos{0.f};

  void ResetValues();

  void OnStart() override;
  void OnLateFrame() override;
};

// Critically damped smoothing of current towards target over about smoothTime seconds;
// velocity carries the state from one call to the next.
glm::vec3 SmoothDamp(const glm::vec3& current, const glm::vec3& target, glm::vec3& velocity,
                     float smoothTime, float deltaTime);

}  // namespace pelangi
