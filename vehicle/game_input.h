// The shared driving and jumping targets of the whole process.
//
// On-screen controls (pedals, wheel, arrows, the jump button) and the desktop keys write these
// targets through a GameInput component of the play scene; the input relays of the driven
// vehicle and of the walking student read them every physics step. The targets live in static
// fields so they outlast vehicles and scene loads until a control writes them again.
#pragma once

#include "platform/engine.h"

namespace pelangi {

class GameInput : public Behaviour {
 public:
  static inline float accelAmount = 0.f;      // target throttle, -1 (reverse) .. 1
  static inline float steerAmount = 0.f;      // target steering, -1 .. 1 of the largest angle
  static inline float brakeAmount = 0.f;      // target brake, 0 .. 1
  static inline float handbrakeAmount = 0.f;  // target handbrake, 0 and up
  static inline bool Jump = false;            // the jump control is held

  void VehicleAccel(float amount);      // accelAmount = amount
  void VehicleSteer(float amount);      // steerAmount = amount
  void VehicleBrake(float amount);      // brakeAmount = amount
  void VehicleHandbrake(float amount);  // handbrakeAmount = amount
  void PlayerJump();                    // Jump = true
  void PlayerJumpOff();                 // Jump = false

  // Back to the start-of-process state (all zero, not jumping); for tests and fresh sessions.
  static void ResetTargets();
};

}  // namespace pelangi
