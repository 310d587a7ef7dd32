// How each steering control feeds the shared steering target while the driving HUD is shown.
//
//   wheel   its normalised angle, written every frame while the wheel is shown
//   arrows  -1 / +1 while held and 0 on release (their own press handlers, see the HUD)
//   tilt    the device's sideways tilt, full lock at 35 degrees
//   keys    A/D or Left/Right: -1 / +1 while held, 0 on release; they win over the others
//
// Tilt reads the accelerometer in screen axes (x to the right, y to the top, gravity at rest
// upright (0, -1, 0)): turning the device clockwise like a wheel steers right.
#pragma once

#include "platform/engine.h"

namespace pelangi {

class SteeringFeed : public Behaviour {
 public:
  static constexpr float kFullLockTiltDegrees = 35.f;

  Ref<GameObject> SteeringWheel;  // shown: the wheel steers
  bool tilt = false;              // "Tilt" chosen and an accelerometer present

  static float TiltSteer(const glm::vec3& acceleration);  // -1..1

  void OnEnable() override;
  void OnFrame() override;
  void OnDisable() override;

 private:
  bool keyHeld_ = false;
};

}  // namespace pelangi
