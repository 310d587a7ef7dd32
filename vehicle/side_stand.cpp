/*
 * Mirrors the physics component's stand state onto the model's active flag, late each frame.
 */
#include "vehicle/side_stand.h"

namespace pelangi {

void SideStand::OnCreate() {
  vehiclePhysics = GetComponent<VehiclePhysics>();
}

void SideStand::OnLateFrame() {
  GameObject* stand = Stand.get();
  VehiclePhysics* vp = vehiclePhysics.get();
  if (!stand || !vp) return;
  const bool down = vp->standDown();
  // SetActive runs only when the state differs.
  if (stand->activeSelf() != down) stand->SetActive(down);
}

}  // namespace pelangi
