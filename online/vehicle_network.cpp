#include "online/vehicle_network.h"

#include <algorithm>

#include "vehicle/vehicle_input.h"

// GCC 12 reports moves of the stream's value variant as reads of uninitialised members of
// alternatives that are not held; the code only ever moves a float, vector or quaternion.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace pelangi {

void VehicleNetwork::OnCreate() {
  view_ = GetComponent<NetworkView>();
  carInput = GetComponent<VehicleInput>();
}

void VehicleNetwork::OnSerializeNetworkView(NetworkStream& stream, const NetworkMessageInfo&) {
  VehicleInput* in = carInput.get();
  if (stream.IsWriting()) {
    const float values[4] = {in ? in->Steer : 0.f, in ? in->Accell : 0.f,
                             in ? in->Handbrake : 0.f, in ? in->Brake : 0.f};
    for (float v : values) stream.SendNext(v);
    stream.SendNext(transform()->position());
    stream.SendNext(transform()->rotation());
    return;
  }
  const float steer = stream.ReceiveNext<float>();
  const float accel = stream.ReceiveNext<float>();
  const float handbrake = stream.ReceiveNext<float>();
  const float brake = stream.ReceiveNext<float>();
  correctPlayerPos = stream.ReceiveNext<glm::vec3>();
  correctPlayerRot = stream.ReceiveNext<glm::quat>();
  hasState_ = true;
  if (in) {
    in->Steer = steer;
    in->Accell = accel;
    in->Handbrake = handbrake;
    in->Brake = brake;
  }
}

void VehicleNetwork::OnPhysicsStep() {
  if (!hasState_ || (view_ && view_->IsMine())) return;
  Transform* t = transform();
  const glm::vec3 pos = t->position();
  if (glm::distance(pos, correctPlayerPos) < kSnapDistance) {
    const float k = std::clamp(Time::fixedDeltaTime * kGain, 0.f, 1.f);
    const glm::quat from = t->rotation();
    // The short way round: q and -q are the same rotation.
    const glm::quat to = glm::dot(from, correctPlayerRot) < 0.f ? -correctPlayerRot
                                                                 : correctPlayerRot;
    t->SetPositionAndRotation(pos + (correctPlayerPos - pos) * k,
                              glm::normalize(from * (1.f - k) + to * k));
  } else {
    t->SetPositionAndRotation(correctPlayerPos, correctPlayerRot);
  }
}

}  // namespace pelangi
