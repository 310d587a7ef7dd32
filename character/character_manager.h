// The per-character coordinator: which vehicle is at hand, boarding, leaving and spawning.
//
// The trigger sensor writes the vehicle of the door zone the student stands in into `Car`; the
// in-game buttons board it, leave it and spawn vehicles through the three operations below.
#pragma once

#include "platform/engine.h"
#include "platform/multiplayer.h"

namespace pelangi {

class CharacterManager : public NetworkBehaviour {
 public:
  Ref<GameObject> Vehicle;  // the vehicle this character spawned last
  bool Driving = false;
  Ref<GameObject> Car;      // the vehicle to board, or the one being driven

  void naikKendaraan();           // board Car
  void turunKendaraan();          // leave the vehicle
  void SpawnVehicle(int CarID);   // replace the spawned vehicle by one of "Vehicles/"
};

}  // namespace pelangi
