/*
 * Turns tagged trigger and contact reports into flags that other code can poll. Stay reports set
 * four of the flags and may also hand over a marker or a vehicle, while enter reports set FuelPump
 * and Laut. Leaving a zone does not reset Tanda or the manager's Car, which keep their last value.
 */
#include "character/character_sensor.h"

namespace pelangi {
namespace {

// The zone's marker: the first child of the zone's parent, when there is one.
void TakeMarker(Collider& zone, Ref<GameObject>& marker) {
  Transform* parent = zone.transform()->parent();
  if (parent && parent->childCount() > 0) marker = parent->GetChild(0)->gameObject();
}

}  // namespace

void CharacterSensor::OnCreate() { characterManager = GetComponent<CharacterManager>(); }

void CharacterSensor::OnTriggerStay(Collider& other) {
  if (other.CompareTag("Pickup")) {
    Pickup = true;
    TakeMarker(other, Tanda);
  }
  if (other.CompareTag("BikeTrigger")) {
    BikeTrigger = true;
    auto* zone = other.GetComponent<SensorComponent>();
    // Written again on each stay report, so the zone's vehicle replaces one that SpawnVehicle
    // stored while the student stands here.
    if (zone && characterManager) characterManager->Car = zone->Car;
  }
  Penumpang = other.CompareTag("Penumpang");
  if (other.CompareTag("Finish")) {
    Finish = true;
    TakeMarker(other, Tanda);
  }
}

void CharacterSensor::OnTriggerEnter(Collider& other) {
  if (other.CompareTag("POM")) FuelPump = true;
  if (other.CompareTag("Laut")) Laut = true;
}

void CharacterSensor::OnTriggerExit(Collider& other) {
  if (other.CompareTag("Pickup")) Pickup = false;
  if (other.CompareTag("BikeTrigger")) BikeTrigger = false;
  if (other.CompareTag("Penumpang")) {
    Penumpang = false;
    Log::Message("keluar ");
  }
  if (other.CompareTag("Finish")) Finish = false;
  if (other.CompareTag("POM")) FuelPump = false;
}

void CharacterSensor::OnCollisionEnter(Collision& collision) {
  if (collision.tag() == "Car") Crash = true;
}

void CharacterSensor::OnCollisionExit(Collision&) { Crash = false; }

}  // namespace pelangi
