#include "online/character_network.h"

#include <algorithm>

#include "character/character_controller.h"

// GCC 12 reports moves of the stream's value variant as reads of uninitialised members of
// alternatives that are not held; only floats, bools, vectors and quaternions are moved here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace pelangi {

void GlideTowardPose(Transform* t, const glm::vec3& targetPos, const glm::quat& targetRot) {
  constexpr float kSnapDistance = 10.f, kGain = 4.f;
  const glm::vec3 pos = t->position();
  if (glm::distance(pos, targetPos) >= kSnapDistance) {
    t->SetPositionAndRotation(targetPos, targetRot);
    return;
  }
  const float k = std::clamp(Time::fixedDeltaTime * kGain, 0.f, 1.f);
  const glm::quat from = t->rotation();
  const glm::quat to = glm::dot(from, targetRot) < 0.f ? -targetRot : targetRot;  // short way
  t->SetPositionAndRotation(pos + (targetPos - pos) * k, glm::normalize(from * (1.f - k) + to * k));
}

void CharacterNetwork::OnCreate() {
  view_ = GetComponent<NetworkView>();
  characterInput = GetComponent<CharacterInput>();
  if (!view_ || view_->viewId() == 0) return;  // not made by the room service
  // Named for its player, so scripts and tests find each student; only the local student
  // answers to the "Player" tag the controls and cameras look for.
  gameObject()->name = "Pemain_" + std::to_string(view_->ownerActorNr());
  if (!view_->IsMine()) gameObject()->tag = "Untagged";
}

void CharacterNetwork::OnSerializeNetworkView(NetworkStream& stream, const NetworkMessageInfo&) {
  CharacterInput* in = characterInput.get();
  if (stream.IsWriting()) {
    stream.SendNext(in ? in->Steer() : 0.f);
    stream.SendNext(in ? in->Accell() : 0.f);
    stream.SendNext(in ? in->Jump() : false);
    stream.SendNext(transform()->position());
    stream.SendNext(transform()->rotation());
    return;
  }
  const float steer = stream.ReceiveNext<float>();
  const float accel = stream.ReceiveNext<float>();
  const bool jump = stream.ReceiveNext<bool>();
  correctPlayerPos = stream.ReceiveNext<glm::vec3>();
  correctPlayerRot = stream.ReceiveNext<glm::quat>();
  hasState_ = true;
  if (in) {
    in->SetSteer(steer);
    in->SetAccell(accel);
    in->SetJump(jump);
  }
}

void CharacterNetwork::OnPhysicsStep() {
  if (!hasState_ || (view_ && view_->IsMine())) return;
  GlideTowardPose(transform(), correctPlayerPos, correctPlayerRot);
}

}  // namespace pelangi
