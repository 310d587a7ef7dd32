// A vehicle's seat points and its mode set-up.
//
// Boarding reads the seat, the drop point and the four limb targets from here. Once, when the
// vehicle is made, it silences showroom vehicles, switches networking off offline, and online
// lets only the owner's character use the door zone (the sensors react to "BikeTrigger" only).
#pragma once

#include "platform/engine.h"
#include "platform/multiplayer.h"

namespace pelangi {

class VehicleAudio;
class VehicleNetwork;

class PlayerManager : public Behaviour {
 public:
  Ref<GameObject> DoorSensor;  // trigger with a SensorComponent naming this vehicle
  Ref<Transform> DropPoint;    // where the character stands after getting off
  Ref<Transform> SitPoint;     // where the character sits while driving
  Ref<Transform> rightHand, leftHand, rightFoot, leftFoot;  // grips, pedals or footrests
  Ref<GameObject> Audio;       // the vehicle's sound object
  Ref<VehicleAudio> vehicleAudio;      // taken at creation
  Ref<NetworkView> networkView;        // taken at creation
  Ref<VehicleNetwork> vehicleNetwork;  // taken at creation

  void OnCreate() override;
};

}  // namespace pelangi
