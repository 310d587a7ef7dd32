// The walking camera: an orbit around the student, turned with the camera pad (or a right-button
// drag) with momentum that dies away, pulled in when scenery blocks the line of sight.
//
// The pull-in stops at minDistance along the back direction, so a car or a wall right behind
// the student never puts the view inside the student's head, and the student's own vehicle (the
// one they spawned last) never blocks the view: the player sees past it to the street.
#pragma once
#include <cstdint>

#include "platform/engine.h"
#include "platform/joystick.h"

namespace pelangi {

// The whole turn one unit of the "Camera X" axis gives once its momentum has died away, at the
// game's 60 frames a second: 0.03 degrees in its frame, and each later frame keeps 1 - 5/60 of
// the speed, so 0.03 / (5/60) = 0.36 degrees in all.
inline constexpr float kOrbitDegreesPerAxisUnit = 0.03f / (5.f / 60.f);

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
  float minDistance = 1.5f;  // closest the line of sight pulls the camera to the orbit point

  void ResetValues();
  // The vehicle the line of sight looks past: the one the target spawned, if any.
  GameObject* OwnVehicle() const;

  int executionOrder() const override { return ExecutionOrder::kCamera; }
  void OnStart() override;
  void OnLateFrame() override;
};

// Tunes the camera pad for this camera: a swipe (or a right-button drag) across the whole
// 1280-unit screen turns it half round, and a quick flick turns it by its length too, mostly
// after the finger has left, dying away.
void SetUpOrbitPad(TouchPad& pad);

// Critically damped smoothing of current towards target over about smoothTime seconds;
// velocity carries the state from one call to the next.
glm::vec3 SmoothDamp(const glm::vec3& current, const glm::vec3& target, glm::vec3& velocity,
                     float smoothTime, float deltaTime);

}  // namespace pelangi
