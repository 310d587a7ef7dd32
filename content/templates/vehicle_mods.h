// The body-kit variants of the vehicles: objects below a vehicle's "Mods" child named
// "{part}_{index}" (FrontBumper_0, FrontBumper_1, ...), all hidden until the vehicle's stored
// choice shows one, and a "{part}Mount" point per part where the garage puts its part button.
#pragma once
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace pelangi::content {

// The measures of a car body that its parts are fitted to (metres, vehicle space: +Z forward,
// +X right, ground at y = 0).
struct BodyFrame {
  float length = 4.f, width = 1.8f;
  float sill = 0.4f;      // underside of the body
  float beltY = 1.f;      // top of the lower body (bonnet, bed rails)
  float roofY = 1.5f, roofFront = 0.5f, roofBack = -1.f;
  float wheelRadius = 0.35f, frontAxle = 1.3f, rearAxle = -1.3f, track = 1.5f;
  bool pickupBed = false;  // an open bed behind the cab (from roofBack to the rear)
};

// The part groups a body takes, in the customization order. Motorbikes take none.
std::vector<std::string> PartGroupsFor(int vehicleIndex);
// Builds every variant of every group the body takes below mods (all hidden) and the mount
// points. Returns the number of variant objects made.
int BuildModVariants(Transform* mods, int vehicleIndex, const BodyFrame& frame);

}  // namespace pelangi::content
