#include "vehicle/speedometer.h"

#include <cmath>

#include "platform/vehicle_physics.h"
#include "vehicle/driving_keys.h"

namespace pelangi {

void Speedometer::OnFrame() {
  if (!label) return;
  GameObject* v = DrivenVehicle(buttons.get());
  VehiclePhysics* vp = v ? v->GetComponent<VehiclePhysics>() : nullptr;
  const int kmh = vp ? int(std::lround(vp->speedKmh())) : 0;
  if (kmh == shown_) return;  // the text is laid out again only when it changes
  shown_ = kmh;
  label->text = std::to_string(kmh) + " km/h";
}

}  // namespace pelangi
