/*
 * Fills two references by object name; a failed lookup leaves the earlier reference in place.
 */
#include "vehicle/vehicle_view.h"

namespace pelangi {

void VehicleView::Generate() {
  if (GameObject* steer = GameObject::Find("Steer")) steeringWheel = steer->transform();
  if (GameObject* cam = GameObject::Find("DriverCam")) driverView = cam->transform();
}

}  // namespace pelangi
