// Picks the steering control of the driving HUD from the stored "Controller" mode: the wheel
// ("Steer", and anything unknown), the arrows ("Arrow"), or the device's tilt ("Tilt").
#pragma once

#include <string>

#include "platform/engine.h"

namespace pelangi {

// A marker for on-screen controls; carries nothing.
class CommonOnScreenControl : public Behaviour {};

class ControllerManager : public Behaviour {
 public:
  Ref<GameObject> SteeringWheel;
  Ref<GameObject> Arrows;

  // The modes the controls page offers, in its order, and the stored key.
  static constexpr const char* kKey = "Controller";
  static constexpr const char* kModes[] = {"Steer", "Arrow", "Tilt"};

  void OnCreate() override;

  // Tilt steers from the accelerometer; a device without one (a desktop) would be left with
  // no steering control at all, so there the arrows stand in.
  static bool HasAccelerometer();
};

}  // namespace pelangi
