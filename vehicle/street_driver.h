// A driver's hands and feet for a vehicle nobody at the controls drives: the wheel and pedals
// toward a point on the road at about a wanted speed, stopping short of a given place, eased
// through the vehicle's input relay as the on-screen pedals and wheel would be. Shared by the
// robot students of pelangi-bot and the town's traffic.
#pragma once
#include "platform/engine.h"

namespace pelangi {

class VehicleInput;

struct DrivePedals {
  float steer = 0.f;  // -1 left .. 1 right
  float accel = 0.f;  // 0..1 (negative: reverse)
  float brake = 0.f;  // 0..1
};

// Radians to turn to face `target` from `t`, positive to the right.
float YawTowards(const Transform& t, const glm::vec3& target);

// Toward `target` at about `cruiseKmh` (less through a sharp turn); `stopIn` metres ahead a place
// to stand still at (negative: none). `forwardKmh` is the speed along the vehicle's nose.
DrivePedals DriveToward(const Transform& t, float forwardKmh, const glm::vec3& target, float cruiseKmh,
                        float stopIn = -1.f);

// Eases the relay's values toward `p` by `quickness` times the relay's own steps (a driver's
// hands are quicker than a thumb), handbrake off.
void ApplyPedals(VehicleInput& input, const DrivePedals& p, float quickness = 3.f);

}  // namespace pelangi
