#include "vehicle/street_driver.h"

#include <algorithm>
#include <cmath>

#include "vehicle/vehicle_input.h"

namespace pelangi {

namespace {
constexpr float kComfortDecel = 2.5f;  // m/s², the braking a passenger does not notice
}

float YawTowards(const Transform& t, const glm::vec3& target) {
  const glm::vec3 local = t.InverseTransformDirection(target - t.position());
  return std::atan2(local.x, local.z);
}

DrivePedals DriveToward(const Transform& t, float forwardKmh, const glm::vec3& target, float cruiseKmh,
                        float stopIn) {
  DrivePedals p;
  const float angle = YawTowards(t, target);
  p.steer = std::clamp(angle / 0.6f, -1.f, 1.f);
  float wanted = std::fabs(angle) < 0.35f ? cruiseKmh : std::min(cruiseKmh, 15.f);
  if (stopIn >= 0.f)  // the speed from which a comfortable stop ends at the place
    wanted = std::min(wanted, 3.6f * std::sqrt(2.f * kComfortDecel * std::max(0.f, stopIn - 0.5f)));
  if (wanted < 1.f) {
    p.brake = forwardKmh > 8.f ? 1.f : 0.7f;  // stand still and stay standing
    return p;
  }
  const float gap = wanted - forwardKmh;
  if (gap > 2.f) {
    p.accel = std::clamp(gap / 12.f, 0.3f, 0.8f);
  } else if (gap < -3.f) {
    p.brake = std::clamp(-gap / 15.f, 0.2f, 1.f);
  } else {
    p.accel = 0.2f;  // holding the speed against rolling resistance
  }
  return p;
}

void ApplyPedals(VehicleInput& input, const DrivePedals& p, float quickness) {
  input.Steer = VehicleInput::MoveToward(input.Steer, p.steer, VehicleInput::kSteerStep * quickness);
  input.Accell = VehicleInput::MoveToward(input.Accell, p.accel, VehicleInput::kAccelStep * quickness);
  input.Brake = VehicleInput::MoveToward(input.Brake, p.brake, VehicleInput::kBrakeStep * quickness);
  input.Handbrake = 0.f;
}

}  // namespace pelangi
