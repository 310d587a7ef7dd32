// The driven vehicle's input relay: eases its four values toward the shared targets of
// GameInput once per physics step, and hands them to the vehicle physics component.
//
// The rate limit is per physics step, not per second, so a value always takes the same number
// of steps to arrive. On a copy of someone else's vehicle in an online room nothing is gathered:
// the replication writes the four values and the relay only passes them on.
#pragma once

#include "platform/engine.h"
#include "platform/multiplayer.h"
#include "platform/vehicle_physics.h"

namespace pelangi {

class VehicleInput : public Behaviour {
 public:
  // Largest change of each value in one physics step.
  static constexpr float kSteerStep = 0.07f;
  static constexpr float kAccelStep = 0.05f;
  static constexpr float kBrakeStep = 0.1f;
  static constexpr float kHandbrakeStep = 0.5f;

  // Current values; read by the replication on the owner, written by it on copies.
  float Steer = 0.f;
  float Accell = 0.f;
  float Brake = 0.f;
  float Handbrake = 0.f;

  // Set by a headless player (pelangi-bot) that writes the four values itself: the shared
  // targets are then not read for this vehicle.
  bool externalInput = false;

  Ref<NetworkView> networkView;       // taken from this object at start
  Ref<VehiclePhysics> vehiclePhysics;  // taken from this object at start

  // Before the vehicle's other behaviours read this step's values.
  int executionOrder() const override { return ExecutionOrder::kInputRelay; }
  void OnStart() override;
  void OnPhysicsStep() override;

  // Moves value toward target by at most step, landing on the target exactly.
  static float MoveToward(float value, float target, float step);

 protected:
  virtual void GetInput();    // ease toward GameInput's targets
  virtual void ApplyInput();  // copy into the vehicle physics component
};

}  // namespace pelangi
