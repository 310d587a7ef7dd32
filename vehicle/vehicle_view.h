// A vehicle's view settings for the play camera (follow distance, height, look point) and the
// driver's eye point and steering-wheel model.
#pragma once

#include "platform/engine.h"

namespace pelangi {

class VehicleView : public Behaviour {
 public:
  float viewDistance = 10.f;  // follow camera behind the vehicle, metres
  float viewHeight = 3.5f;    // follow camera height, metres
  Ref<Transform> centerView;     // the follow camera looks here
  Ref<Transform> driverView;     // the driver's eyes
  Ref<Transform> steeringWheel;  // the steering-wheel model

  // Preparation of a vehicle model: takes the objects named "Steer" and "DriverCam" from the
  // scene. Searches the whole scene, so it is run with one vehicle loaded.
  void Generate();
};

}  // namespace pelangi
