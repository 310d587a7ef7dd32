// Keeps copies of a vehicle in step across an online room: the owner streams the four control
// values and the pose; copies apply the values to their relay and are drawn from the received
// poses (online/pose_buffer.h). A vehicle whose owner changes carries on moving: the new owner
// starts from the drawn pose at its speed, the old one plays back from where it stands.
//
// Record, in order: Steer, Accell, Handbrake, Brake (handbrake before brake), position, rotation.
// A vehicle standing still sends one a second.
#pragma once

#include "platform/engine.h"
#include "online/pose_buffer.h"
#include "platform/multiplayer.h"

namespace pelangi {

class VehicleInput;

class VehicleNetwork : public NetworkBehaviour {
 public:
  Ref<VehicleInput> carInput;  // taken at creation
  glm::vec3 correctPlayerPos{0.f};
  glm::quat correctPlayerRot{1.f, 0.f, 0.f, 0.f};

  void OnCreate() override;
  void OnSerializeNetworkView(NetworkStream& stream, const NetworkMessageInfo& info) override;
  void OnFrame() override;
  static inline int64_t recordsRead = 0;  // in this process, for the traffic figures

  bool hasState() const { return follower_.hasState(); }
  const ReplicaFollower& follower() const { return follower_; }

 private:
  Ref<NetworkView> view_;
  ReplicaFollower follower_;
  RestFilter rest_;
};

}  // namespace pelangi
