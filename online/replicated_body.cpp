#include "online/replicated_body.h"

#include "online/pose_trace.h"

// GCC 12 reports moves of the stream's value variant as reads of uninitialised members of
// alternatives that are not held; only vectors and quaternions are moved here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace pelangi {

bool ReplicatedBody::ShouldWrite(const float* inputs, int count) {
  return rest_.ShouldSend(Time::time, inputs, count, transform()->position(), transform()->rotation());
}

void ReplicatedBody::WritePose(NetworkStream& stream) {
  stream.SendNext(transform()->position());
  stream.SendNext(transform()->rotation());
}

void ReplicatedBody::ReadPose(NetworkStream& stream, const NetworkMessageInfo& info) {
  correctPlayerPos = stream.ReceiveNext<glm::vec3>();
  correctPlayerRot = stream.ReceiveNext<glm::quat>();
  follower_.OnRecord(transform(), correctPlayerPos, correctPlayerRot, info.seq);
}

void ReplicatedBody::Follow() {
  const bool mine = view_ && view_->IsMine();
  follower_.Follow(transform(), GetComponent<Rigidbody>(), mine);
  if (PoseTrace::enabled() && view_ && view_->viewId() != 0 && (mine || follower_.hasState()))
    PoseTrace::Write(view_->viewId(), mine, gameObject()->name, transform()->position());
}

}  // namespace pelangi
