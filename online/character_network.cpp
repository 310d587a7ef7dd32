#include "online/character_network.h"


#include "character/character_controller.h"

// GCC 12 reports moves of the stream's value variant as reads of uninitialised members of
// alternatives that are not held; only floats, bools, vectors and quaternions are moved here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace pelangi {

void CharacterNetwork::OnCreate() {
  view_ = GetComponent<NetworkView>();
  characterInput = GetComponent<CharacterInput>();
  follower_.SetPrediction(PoseBuffer::StudentPrediction());
  if (!view_ || view_->viewId() == 0) return;  // not made by the room service
  // Named for its player, so scripts and tests find each student; only the local student
  // answers to the "Player" tag the controls and cameras look for.
  gameObject()->name = "Pemain_" + std::to_string(view_->ownerActorNr());
  if (!view_->IsMine()) gameObject()->tag = "Untagged";
}

void CharacterNetwork::OnSerializeNetworkView(NetworkStream& stream, const NetworkMessageInfo& info) {
  CharacterInput* in = characterInput.get();
  if (stream.IsWriting()) {
    if (transform()->parent()) return;  // seated: nothing the copies would read
    const float steer = in ? in->Steer() : 0.f, accel = in ? in->Accell() : 0.f;
    const bool jump = in && in->Jump();
    const float key[3] = {steer, accel, jump ? 1.f : 0.f};
    if (!ShouldWrite(key, 3)) return;
    stream.SendNext(steer);
    stream.SendNext(accel);
    stream.SendNext(jump);
    WritePose(stream);
    return;
  }
  const float steer = stream.ReceiveNext<float>();
  const float accel = stream.ReceiveNext<float>();
  const bool jump = stream.ReceiveNext<bool>();
  ReadPose(stream, info);
  ++recordsRead;
  if (in) {
    in->SetSteer(steer);
    in->SetAccell(accel);
    in->SetJump(jump);
  }
}

void CharacterNetwork::OnFrame() {
  // Seated, the copy rides in its copy of the vehicle (the boarding pins it to the seat); out
  // again, it plays on from the seat towards the owner's new records.
  if (transform()->parent()) {
    seated_ = true;
    return;
  }
  if (seated_) follower_.Restart(transform());
  seated_ = false;
  Follow();
}

}  // namespace pelangi
