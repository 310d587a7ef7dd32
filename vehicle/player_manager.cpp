/*
 * Looks up the vehicle's own components, then sets them up for the scene and the stored mode. The
 * lookups come first because the branches after them use the results, and a missing component is
 * skipped. The menu case returns before the mode is read.
 */
#include "vehicle/player_manager.h"

#include "online/vehicle_network.h"
#include "vehicle/vehicle_audio.h"

namespace pelangi {

void PlayerManager::OnCreate() {
  vehicleAudio = GetComponent<VehicleAudio>();
  networkView = GetComponent<NetworkView>();
  vehicleNetwork = GetComponent<VehicleNetwork>();

  if (SceneManager::ActiveSceneName() == "Menu") {
    if (vehicleAudio) vehicleAudio->SetEnabled(false);
    if (Audio) Audio->SetActive(false);
    return;
  }
  const std::string mode = StoredSettings::GetString("GameType");
  // A mode other than the two below leaves the networking and the door tag as they were.
  if (mode == "Offline") {
    if (networkView) networkView->SetEnabled(false);
    if (vehicleNetwork) vehicleNetwork->SetEnabled(false);
  } else if (mode == "Online") {
    if (networkView) networkView->SetEnabled(true);
    if (vehicleNetwork) vehicleNetwork->SetEnabled(true);
    // The room's shared vehicle is open to everyone: boarding takes it over.
    const bool boardable = networkView && (networkView->IsMine() || networkView->isRoomObject());
    if (DoorSensor) DoorSensor->tag = boardable ? "BikeTrigger" : "Untagged";
  }
}

}  // namespace pelangi
