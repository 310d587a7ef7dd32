// A motorbike's side stand: shown folded down while the parked bike rests on it (the vehicle
// physics leans it onto the stand once it has stopped with nobody riding), hidden otherwise.
#pragma once

#include "platform/engine.h"
#include "platform/vehicle_physics.h"

namespace pelangi {

class SideStand : public Behaviour {
 public:
  Ref<GameObject> Stand;               // the stand's model (set with the vehicle)
  Ref<VehiclePhysics> vehiclePhysics;  // taken at creation

  void OnCreate() override;
  void OnLateFrame() override;
};

}  // namespace pelangi
