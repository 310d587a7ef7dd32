// The menu's showroom camera: CameraMenu orbits the showroom spot by one-finger drag (with
// momentum), pulls in or out by pinch between two limits and can orbit slowly on its own;
// touches over the interface leave it alone. CameraRotate turns its object 40 degrees left or
// right in 2-degree steps while a control is held, and back when it is released.
#pragma once
#include "platform/engine.h"

namespace pelangi {

class CameraMenu : public Behaviour {
 public:
  Ref<Transform> target;               // the point the camera orbits (SpawnPointCar at start)
  Ref<Transform> SpawnPointCar;        // the showroom spot
  float distance = 5.f;                // wanted distance from the target
  float lerpDistance = 5.f;            // the distance used, easing toward distance
  float distanceMin = 3.f;
  float distanceMax = 15.f;
  float smoothTime = 2.f;              // easing rate (per second) of distance and momentum
  float rotationYAxis = 0.f;           // orbit yaw, degrees
  float rotationXAxis = 0.f;           // orbit pitch, degrees, kept within 0..50
  float velocityX = 0.f;               // yaw momentum, degrees per frame
  float velocityY = 0.f;               // pitch momentum, degrees per frame
  bool AutoRotate = false;
  float orbitingSpeed = 0.2f;          // the yaw momentum the automatic orbit pulls toward
  bool uiBlocking = false;             // a pointer is over an interface element
  EventSystem* eventSystem = nullptr;

  static constexpr float kPitchMin = 0.f, kPitchMax = 50.f;

  int executionOrder() const override { return ExecutionOrder::kCamera; }
  void OnStart() override;
  void OnFrame() override;
  void OnLateFrame() override;

  void TombolCameraCar();  // orbit the showroom spot with the near-view limits (10..17, at 14)
  void ResetValues();      // yaw and pitch from the camera as it is; momentum stopped
};

class CameraRotate : public Behaviour {
 public:
  bool isRotating = false;  // true while a turn runs

  static constexpr int kSteps = 20;
  static constexpr float kStepDegrees = 2.f;

  void KeKanan();  // turn right (positive yaw), 20 steps of 2 degrees, one a frame
  void KeKiri();   // turn left
  void NoKanan();  // back from the right toward a yaw of 0
  void NoKiri();   // back from the left

 private:
  Routine Away(float step);
  Routine Back(float step);
};

}  // namespace pelangi
