#include "online/pose_buffer.h"

#include <algorithm>
#include <cmath>

namespace pelangi {
namespace {

glm::quat Nlerp(const glm::quat& a, glm::quat b, float t) {
  if (glm::dot(a, b) < 0.f) b = -b;  // the short way round
  return glm::normalize(a * (1.f - t) + b * t);
}

}  // namespace

void PoseBuffer::Append(const Sample_& s) {
  if (count_ == kCapacity) {
    head_ = (head_ + 1) % kCapacity;
    --count_;
  }
  ring_[(head_ + count_) % kCapacity] = s;
  ++count_;
}

void PoseBuffer::Seed(double now, const glm::vec3& pos, const glm::quat& rot) {
  Clear();
  // Placed one delay back, so playback starts on it at once and heads for the next record.
  Append({now - kDelay, pos, rot, false});
}

bool PoseBuffer::Push(double now, const glm::vec3& pos, const glm::quat& rot,
                      const glm::vec3& drawnPos) {
  if (glm::distance(drawnPos, pos) >= kSnapDistance) {
    Clear();
    Append({now - kDelay, pos, rot});
    return true;
  }
  // Two records in one frame (a late packet and its successor) are spread out, as they were
  // sent, so playback does not cross the gap between them in an instant.
  if (count_ > 0) now = std::max(now, At(count_ - 1).time + kMinSpacing);
  Append({now, pos, rot});
  return false;
}

bool PoseBuffer::Sample(double now, glm::vec3& pos, glm::quat& rot) const {
  if (count_ == 0) return false;
  const double t = now - kDelay;
  const Sample_& first = At(0);
  if (t <= first.time || count_ == 1) {
    pos = first.pos;
    rot = first.rot;
    return true;
  }
  for (size_t i = 0; i + 1 < count_; ++i) {
    const Sample_& a = At(i);
    const Sample_& b = At(i + 1);
    if (t <= b.time) {
      const float k = float((t - a.time) / std::max(b.time - a.time, 1e-6));
      pos = glm::mix(a.pos, b.pos, k);
      rot = Nlerp(a.rot, b.rot, k);
      return true;
    }
  }
  // Past the newest record: along the last velocity for a while, then standing.
  const Sample_& last = At(count_ - 1);
  const double ahead = std::min(t - last.time, kMaxExtrapolation);
  pos = last.pos + Velocity() * float(ahead);
  rot = last.rot;
  return true;
}

glm::vec3 PoseBuffer::Velocity() const {
  if (count_ < 2) return glm::vec3(0.f);
  const Sample_& a = At(count_ - 2);
  const Sample_& b = At(count_ - 1);
  const double dt = b.time - a.time;
  if (dt <= 0.0 || !a.received || !b.received) return glm::vec3(0.f);
  return (b.pos - a.pos) / float(dt);
}

}  // namespace pelangi

#include "platform/engine.h"

namespace pelangi {

void ReplicaFollower::OnRecord(Transform* t, const glm::vec3& pos, const glm::quat& rot) {
  const double now = Time::time;
  if (!hasState_) {
    hasState_ = true;
    buffer_.Seed(now, t->position(), t->rotation());
  }
  if (buffer_.Push(now, pos, rot, t->position())) t->SetPositionAndRotation(pos, rot);
}

void ReplicaFollower::Restart(Transform* t) {
  buffer_.Clear();
  if (hasState_) buffer_.Seed(Time::time, t->position(), t->rotation());
}

bool RestFilter::ShouldSend(double now, const float* inputs, int count, const glm::vec3& pos,
                            const glm::quat& rot) {
  count = std::min(count, kMaxInputs);
  bool same = sent_ && glm::length(pos - pos_) < 0.001f && std::fabs(glm::dot(rot, rot_)) > 0.9999999f;
  for (int i = 0; same && i < count; ++i) same = inputs[i] == inputs_[size_t(i)];
  if (same && now - sentAt_ < kRestInterval) return false;
  for (int i = 0; i < count; ++i) inputs_[size_t(i)] = inputs[i];
  pos_ = pos;
  rot_ = rot;
  sentAt_ = now;
  sent_ = true;
  return true;
}

void ReplicaFollower::Follow(Transform* t, Rigidbody* body, bool mine) {
  if (mine) {
    if (following_ && body) {
      // Ours now: physics carries on from the drawn pose at the copy's last speed.
      body->SetKinematic(bodyWasKinematic_);
      if (!bodyWasKinematic_) body->SetVelocity(buffer_.Velocity());
    }
    following_ = false;
    hasState_ = false;
    buffer_.Clear();
    return;
  }
  if (!hasState_) return;  // nothing received yet: the copy stays where it was made
  if (body) {
    if (!following_) bodyWasKinematic_ = body->isKinematic();
    if (!body->isKinematic()) body->SetKinematic(true);
  }
  following_ = true;
  glm::vec3 pos;
  glm::quat rot;
  if (buffer_.Sample(Time::time, pos, rot)) t->SetPositionAndRotation(pos, rot);
}

}  // namespace pelangi
