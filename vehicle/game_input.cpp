/*
 * Stores each amount as given, without clamping, so callers must keep to the ranges; the fields
 * are static, so all instances share them and the last write wins.
 */
#include "vehicle/game_input.h"

namespace pelangi {

void GameInput::VehicleAccel(float amount) { accelAmount = amount; }
void GameInput::VehicleSteer(float amount) { steerAmount = amount; }
void GameInput::VehicleBrake(float amount) { brakeAmount = amount; }
void GameInput::VehicleHandbrake(float amount) { handbrakeAmount = amount; }
void GameInput::PlayerJump() { Jump = true; }
void GameInput::PlayerJumpOff() { Jump = false; }

void GameInput::ResetTargets() {
  accelAmount = steerAmount = brakeAmount = handbrakeAmount = 0.f;
  Jump = false;
}

}  // namespace pelangi
