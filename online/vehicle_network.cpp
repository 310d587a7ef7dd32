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
  follower_.SetPrediction(PoseBuffer::VehiclePrediction());
}

void VehicleNetwork::OnSerializeNetworkView(NetworkStream& stream, const NetworkMessageInfo& info) {
  VehicleInput* in = carInput.get();
  if (stream.IsWriting()) {
    const float steer = in ? in->Steer : 0.f, accel = in ? in->Accell : 0.f;
    const float handbrake = in ? in->Handbrake : 0.f, brake = in ? in->Brake : 0.f;
    const float values[4] = {steer, accel, handbrake, brake};  // handbrake before brake
    if (!ShouldWrite(values, 4)) return;
    for (float v : values) stream.SendNext(v);
    WritePose(stream);
    return;
  }
  const float steer = stream.ReceiveNext<float>();
  const float accel = stream.ReceiveNext<float>();
  const float handbrake = stream.ReceiveNext<float>();
  const float brake = stream.ReceiveNext<float>();
  ReadPose(stream, info);
  ++recordsRead;
  if (in) {
    in->Steer = steer;
    in->Accell = accel;
    in->Handbrake = handbrake;
    in->Brake = brake;
  }
}

void VehicleNetwork::OnFrame() { Follow(); }

}  // namespace pelangi
