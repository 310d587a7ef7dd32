/*
 * Each physics step optionally gathers input, then applies it, in that order, so physics gets this
 * step's values. The stored game type decides who may gather; with any other mode neither happens,
 * and the physics component keeps its last inputs.
 */
#include "vehicle/vehicle_input.h"

#include <cmath>

#include "vehicle/game_input.h"

namespace pelangi {

void VehicleInput::OnStart() {
  networkView = GetComponent<NetworkView>();
  vehiclePhysics = GetComponent<VehiclePhysics>();
}

float VehicleInput::MoveToward(float value, float target, float step) {
  // Snapping within one step prevents hovering around the target: 0.98 toward 1 by 0.05 returns 1,
  // not 1.03.
  if (std::fabs(target - value) <= step) return target;
  return value + (target > value ? step : -step);
}

void VehicleInput::OnPhysicsStep() {
  // Read every step: the mode can change under a running scene (tests, a menu round trip).
  const std::string mode = StoredSettings::GetString("GameType");
  if (mode == "Offline") {
    if (!externalInput) GetInput();
    ApplyInput();
  } else if (mode == "Online") {
    if (networkView && networkView->IsMine() && !externalInput) GetInput();
    ApplyInput();
  }
}

void VehicleInput::GetInput() {
  Steer = MoveToward(Steer, GameInput::steerAmount, kSteerStep);
  Accell = MoveToward(Accell, GameInput::accelAmount, kAccelStep);
  Brake = MoveToward(Brake, GameInput::brakeAmount, kBrakeStep);
  // From 0 to a target of 1 takes two steps here, but twenty for Accell.
  Handbrake = MoveToward(Handbrake, GameInput::handbrakeAmount, kHandbrakeStep);
}

void VehicleInput::ApplyInput() {
  VehiclePhysics* vp = vehiclePhysics.get();
  if (!vp) return;
  vp->steerInput = Steer;
  vp->throttleInput = Accell;
  vp->brakeInput = Brake;
  vp->handbrakeInput = Handbrake;
}

}  // namespace pelangi
