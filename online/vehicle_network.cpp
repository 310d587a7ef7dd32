#include "online/vehicle_network.h"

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
    if (!rest_.ShouldSend(Time::time, values, 4, transform()->position(), transform()->rotation()))
      return;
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
  follower_.OnRecord(transform(), correctPlayerPos, correctPlayerRot);
  ++recordsRead;
  if (in) {
    in->Steer = steer;
    in->Accell = accel;
    in->Handbrake = handbrake;
    in->Brake = brake;
  }
}

void VehicleNetwork::OnFrame() {
  follower_.Follow(transform(), GetComponent<Rigidbody>(), view_ && view_->IsMine());
}

}  // namespace pelangi
