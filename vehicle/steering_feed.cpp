/*
 * Writes at most one steering source per frame into GameInput::steerAmount, by priority: keys,
 * then the visible wheel, then tilt. With none of them active it leaves the target alone, so a
 * value set by another control stays. keyHeld_ carries the key state across frames, so that a
 * release zeroes the target once.
 */
#include "vehicle/steering_feed.h"

#include <algorithm>
#include <cmath>

#include "shell/settings_keys.h"
#include "vehicle/controller_manager.h"
#include "vehicle/game_input.h"
#include "vehicle/setir.h"

namespace pelangi {

float SteeringFeed::TiltSteer(const glm::vec3& a) {
  if (glm::length(glm::vec2(a.x, a.y)) < 1e-4f) return 0.f;  // lying flat: no sideways tilt
  // Tilted clockwise from upright, a = (0.5, -0.87) gives about 30 degrees, and 30 / 35 is about
  // 0.86 of full lock.
  const float degrees = glm::degrees(std::atan2(a.x, -a.y));
  return std::clamp(degrees / kFullLockTiltDegrees, -1.f, 1.f);
}

void SteeringFeed::OnEnable() {
  tilt = StoredSettings::GetString(keys::kController) == "Tilt" &&
         ControllerManager::HasAccelerometer();
}

void SteeringFeed::OnFrame() {
  const bool left = Input::GetKey(Key::A) || Input::GetKey(Key::Left);
  const bool right = Input::GetKey(Key::D) || Input::GetKey(Key::Right);
  if (left || right) {
    // Both directions held together cancel out: 1 - 1 = 0.
    GameInput::steerAmount = float(right) - float(left);
    keyHeld_ = true;
    return;
  }
  if (keyHeld_) {
    GameInput::steerAmount = 0.f;
    keyHeld_ = false;
  }
  if (SteeringWheel && SteeringWheel->activeInHierarchy())
    GameInput::steerAmount = Setir::GetInput();
  else if (tilt)
    GameInput::steerAmount = TiltSteer(Input::acceleration());
}

void SteeringFeed::OnDisable() {
  // Leaving the vehicle lets go of the wheel: the next vehicle starts straight.
  if (keyHeld_ || tilt || (SteeringWheel && SteeringWheel->activeSelf()))
    GameInput::steerAmount = 0.f;
  keyHeld_ = false;
}

}  // namespace pelangi
