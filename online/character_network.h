// Keeps copies of a student in step across an online room: the owner streams the input relay's
// values and the pose; copies hand the values to their relay (so the same walking animates
// them) and are drawn from the received poses (online/pose_buffer.h).
//
// Record, in order: Steer, Accell, Jump, position, rotation. None is sent while the student sits
// in a vehicle (copies ride in their copy of the vehicle and read none), and one a second while
// it stands still.
#pragma once

#include "online/replicated_body.h"

namespace pelangi {

class CharacterInput;

class CharacterNetwork : public ReplicatedBody {
 public:
  Ref<CharacterInput> characterInput;  // taken at creation

  void OnCreate() override;
  void OnSerializeNetworkView(NetworkStream& stream, const NetworkMessageInfo& info) override;
  void OnFrame() override;
  static inline int64_t recordsRead = 0;  // in this process, for the traffic figures

 private:
  bool seated_ = false;  // the copy was riding in a vehicle last frame
};

}  // namespace pelangi
