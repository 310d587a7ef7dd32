// Keeps copies of a student in step across an online room: the owner streams the input relay's
// values and the pose; copies hand the values to their relay (so the same walking animates
// them) and glide toward the pose.
//
// Record, in order: Steer, Accell, Jump, position, rotation.
#pragma once

#include "platform/engine.h"
#include "platform/multiplayer.h"

namespace pelangi {

class CharacterInput;

// Moves a copy toward its last received pose: 4x the step of the way while under 10 m away,
// at once from 10 m on. Shared by the student and vehicle streams.
void GlideTowardPose(Transform* t, const glm::vec3& targetPos, const glm::quat& targetRot);

class CharacterNetwork : public NetworkBehaviour {
 public:
  Ref<CharacterInput> characterInput;  // taken at creation
  glm::vec3 correctPlayerPos{0.f};
  glm::quat correctPlayerRot{1.f, 0.f, 0.f, 0.f};

  void OnCreate() override;
  void OnSerializeNetworkView(NetworkStream& stream, const NetworkMessageInfo& info) override;
  void OnPhysicsStep() override;

 private:
  Ref<NetworkView> view_;
  bool hasState_ = false;
};

}  // namespace pelangi
