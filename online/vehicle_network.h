// Keeps copies of a vehicle in step across an online room: the owner streams the four control
// values and the pose; copies apply the values to their relay and glide toward the pose.
//
// Record, in order: Steer, Accell, Handbrake, Brake (handbrake before brake), position, rotation.
#pragma once

#include "platform/engine.h"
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
  void OnPhysicsStep() override;

  bool hasState() const { return hasState_; }

 private:
  Ref<NetworkView> view_;
  bool hasState_ = false;
};

}  // namespace pelangi
