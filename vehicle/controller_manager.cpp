#include "vehicle/controller_manager.h"

#include <glm/geometric.hpp>

namespace pelangi {

bool ControllerManager::HasAccelerometer() {
  // A phone at rest reads about 1 g; a desktop reads exactly zero.
  return glm::length(Input::acceleration()) > 0.05f;
}

void ControllerManager::OnCreate() {
  const std::string mode = StoredSettings::GetString(kKey);
  bool wheel = true, arrows = false;
  if (mode == "Arrow") {
    wheel = false;
    arrows = true;
  } else if (mode == "Tilt") {
    wheel = false;
    arrows = !HasAccelerometer();
  }
  if (SteeringWheel) SteeringWheel->SetActive(wheel);
  if (Arrows) Arrows->SetActive(arrows);
}

}  // namespace pelangi
