// The engine sound of a vehicle: pitch by speed band (it drops back at each band boundary, as
// a gear change would), rising or settling with the throttle, and a volume that follows it.
//
// Enabled only while someone drives the vehicle; the loop plays while enabled and stops when
// the driver gets out, keeping the pitch and volume it had.
#pragma once

#include "platform/engine.h"
#include "platform/vehicle_physics.h"

namespace pelangi {

class VehicleAudio : public Behaviour {
 public:
  Ref<AudioSource> Engine;
  float Speed = 0.f;  // body speed in world units per second, times 3.2

  Ref<Rigidbody> body;                 // taken at start
  Ref<VehiclePhysics> vehiclePhysics;  // taken at start

  void PitchControl();  // pitch from the speed band; leaves it alone on a band boundary
  void EngineVolume();  // volume from the throttle, over this frame's duration

  void OnEnable() override;
  void OnDisable() override;
  void OnStart() override;
  void OnPhysicsStep() override;
  void OnFrame() override;

 private:
  float Throttle() const;
  void StartEngine();
};

}  // namespace pelangi
