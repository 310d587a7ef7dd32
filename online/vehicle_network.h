// Keeps copies of a vehicle in step across an online room: the owner streams the four control
// values and the pose; copies apply the values to their relay and are drawn from the received
// poses (online/pose_buffer.h). A vehicle whose owner changes carries on moving: the new owner
// starts from the drawn pose at its speed, the old one plays back from where it stands.
//
// Record, in order: Steer, Accell, Handbrake, Brake (handbrake before brake), position, rotation.
// A vehicle standing still sends one a second.
#pragma once

#include "online/replicated_body.h"

namespace pelangi {

class VehicleInput;

class VehicleNetwork : public ReplicatedBody {
 public:
  Ref<VehicleInput> carInput;  // taken at creation

  void OnCreate() override;
  void OnSerializeNetworkView(NetworkStream& stream, const NetworkMessageInfo& info) override;
  void OnFrame() override;
  static inline int64_t recordsRead = 0;  // in this process, for the traffic figures
};

}  // namespace pelangi
