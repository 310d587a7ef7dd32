// What the stream components of a student and of a vehicle share: the object's network view, the
// last pose received, the copy's drawn history (online/pose_buffer.h) and the owner's rest filter.
// Each record is the body's own input values, then its world position and rotation.
#pragma once

#include "online/pose_buffer.h"
#include "platform/engine.h"
#include "platform/multiplayer.h"

namespace pelangi {

class ReplicatedBody : public NetworkBehaviour {
 public:
  glm::vec3 correctPlayerPos{0.f};
  glm::quat correctPlayerRot{1.f, 0.f, 0.f, 0.f};

  bool hasState() const { return follower_.hasState(); }
  const ReplicaFollower& follower() const { return follower_; }

 protected:
  // The owner: whether a record with these input values is worth sending now (not at rest, or
  // the one a second of a body at rest); then the inputs go first and WritePose ends the record.
  bool ShouldWrite(const float* inputs, int count);
  void WritePose(NetworkStream& stream);
  // A copy: the pose that ends a record arrived (after the inputs were read).
  // `info` gives the record's number in the stream, which places it on the owner's timeline.
  void ReadPose(NetworkStream& stream, const NetworkMessageInfo& info = NetworkMessageInfo());
  // Once a frame: a copy is drawn from its history; the owner's body moves by itself.
  void Follow();

  Ref<NetworkView> view_;
  ReplicaFollower follower_;
  RestFilter rest_;
};

}  // namespace pelangi
