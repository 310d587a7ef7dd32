// What the student stands next to: one flag per kind of tagged zone, from the physics engine's
// trigger and contact reports on the student's colliders.
#pragma once

#include "character/character_manager.h"
#include "platform/engine.h"

namespace pelangi {

// On a vehicle's door-zone object: the vehicle it belongs to.
class SensorComponent : public Behaviour {
 public:
  Ref<GameObject> Car;
};

class CharacterSensor : public Behaviour {
 public:
  Ref<CharacterManager> characterManager;
  Ref<GameObject> Parent;
  Ref<GameObject> Tanda;   // marker of the last pick-up or finish zone entered
  bool Pickup = false;
  bool BikeTrigger = false;
  bool Penumpang = false;
  bool Finish = false;
  bool FuelPump = false;
  bool Crash = false;
  bool Laut = false;

  void OnCreate() override;
  void OnTriggerStay(Collider& other) override;
  void OnTriggerEnter(Collider& other) override;
  void OnTriggerExit(Collider& other) override;
  void OnCollisionEnter(Collision& collision) override;
  void OnCollisionExit(Collision& collision) override;
};

// The same sensor under a second name; its flags are kept the same way.
class VehicleSensor : public CharacterSensor {};

}  // namespace pelangi
