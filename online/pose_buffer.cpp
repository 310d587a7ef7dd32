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

void PoseBuffer::SetInterval(double seconds) { interval_ = std::clamp(seconds, 0.01, 1.0); }

void PoseBuffer::Clear() {
  count_ = 0;
  seeded_ = false;
  timed_ = false;
  standing_ = false;
  lastSeq_ = -1;
  offsetCount_ = offsetNext_ = 0;
  sampled_ = false;
  moving_ = false;
  easePos_ = glm::vec3(0.f);
  easeRot_ = glm::quat(1.f, 0.f, 0.f, 0.f);
}

void PoseBuffer::Seed(double /*now*/, const glm::vec3& pos, const glm::quat& rot) {
  // The records go; what was learnt of the network's timing stays.
  count_ = 0;
  seed_ = {0.0, pos, rot, false};
  seeded_ = true;
  moving_ = false;
  easePos_ = glm::vec3(0.f);
  easeRot_ = glm::quat(1.f, 0.f, 0.f, 0.f);
}

void PoseBuffer::Retarget() {
  std::array<double, kWindow> sorted{};
  std::copy(offsets_.begin(), offsets_.begin() + long(offsetCount_), sorted.begin());
  std::sort(sorted.begin(), sorted.begin() + long(offsetCount_));
  const size_t n = offsetCount_;
  if (n == 0) return;
  medianOffset_ = sorted[n / 2];
  const double late = sorted[std::min(n - 1, size_t(double(n - 1) * 0.95 + 0.5))];
  const double extra = std::clamp(late - medianOffset_ - kLateAllowance, 0.0, kMaxExtraDelay);
  targetOffset_ = medianOffset_ + interval_ + extra;
}

void PoseBuffer::SetLatency(double seconds) {
  latencyTarget_ = std::clamp(seconds, 0.0, 1.0);
  if (!sampled_) latency_ = latencyTarget_;
}

double PoseBuffer::lead() const {
  if (prediction_.share <= 0.f || !moving_) return 0.0;
  const double lag = std::max(0.0, playOffset_ - medianOffset_) + latency_;
  return std::min(double(prediction_.share) * lag, prediction_.maxLead) * double(steady_);
}

void PoseBuffer::Motion() {
  moving_ = false;
  speed_ = turnRate_ = climb_ = 0.f;
  steady_ = 0.f;
  if (count_ < 2) return;
  // Chord velocities of the last three spans, newest first; each is the body's velocity in
  // the middle of its span.
  struct Span {
    glm::vec3 v;
    double mid, dt;
  };
  Span spans[3];
  int n = 0;
  for (size_t i = count_ - 1; i >= 1 && n < 3; --i, ++n) {
    const Sample_& a = At(i - 1);
    const Sample_& b = At(i);
    const double dt = b.time - a.time;
    if (dt <= 1e-4 || !a.received || !b.received) break;
    spans[n] = {(b.pos - a.pos) / float(dt), (a.time + b.time) / 2, dt};
  }
  if (n == 0) return;
  auto flat = [](const glm::vec3& v) { return std::sqrt(v.x * v.x + v.z * v.z); };
  auto angle = [](const glm::vec3& v) { return std::atan2(v.z, v.x); };
  auto turn = [&](const Span& newer, const Span& older) {
    if (flat(newer.v) < 0.5f || flat(older.v) < 0.5f) return 0.f;
    float d = angle(newer.v) - angle(older.v);
    while (d > 3.14159265f) d -= 6.2831853f;
    while (d < -3.14159265f) d += 6.2831853f;
    return d / float(std::max(newer.mid - older.mid, 1e-3));
  };
  auto accel = [&](const Span& newer, const Span& older) {
    return (flat(newer.v) - flat(older.v)) / float(std::max(newer.mid - older.mid, 1e-3));
  };
  moving_ = true;
  accel_ = 0.f;
  if (n >= 2) {
    turnRate_ = std::clamp(turn(spans[0], spans[1]), -kMaxTurnRate, kMaxTurnRate);
    if (prediction_.accelerates) accel_ = std::clamp(accel(spans[0], spans[1]), -kMaxAccel, kMaxAccel);
  }
  // The speed and heading at the newest record: the newest chord's, carried on for half its span.
  speed_ = std::max(0.f, flat(spans[0].v) + accel_ * float(spans[0].dt / 2));
  climb_ = spans[0].v.y;
  heading_ = angle(spans[0].v) + turnRate_ * float(spans[0].dt / 2);
  // Erratic motion predicts less. With one span there is nothing to say it is steady.
  float erratic = 1.f;
  if (n >= 2) {
    if (!prediction_.accelerates)
      erratic = std::fabs(accel(spans[0], spans[1])) / prediction_.accelScale;
    else if (n >= 3)
      erratic = std::fabs(accel_ - accel(spans[1], spans[2])) / prediction_.accelScale;
    else
      erratic = 0.5f;
    if (n >= 3)
      erratic += std::fabs(turnRate_ - turn(spans[1], spans[2])) / prediction_.turnScale;
    else if (flat(spans[1].v) < 0.5f)
      erratic += 1.f;  // just moved off
  }
  steady_ = 1.f / (1.f + erratic);
}

void PoseBuffer::Draw(double now, glm::vec3& pos, glm::quat& rot) const {
  Raw(now - playOffset_, pos, rot, lead());
}

void PoseBuffer::Raw(double tp, glm::vec3& pos, glm::quat& rot, double lead) const {
  const double t = tp + lead;
  const Sample_& first = At(0);
  if (t <= first.time || count_ == 1) {
    pos = first.pos;
    rot = first.rot;
    return;
  }
  for (size_t i = 0; i + 1 < count_; ++i) {
    const Sample_& a = At(i);
    const Sample_& b = At(i + 1);
    if (t <= b.time) {
      const float k = float((t - a.time) / std::max(b.time - a.time, 1e-6));
      pos = glm::mix(a.pos, b.pos, k);
      rot = Nlerp(a.rot, b.rot, k);
      return;
    }
  }
  // Past the newest record: along the last motion at full speed as far as the prediction
  // reaches (or a moment, without one), then slowing to a stop.
  const Sample_& last = At(count_ - 1);
  double ahead = t - last.time;
  const double full = std::max(kFullExtrapolation, lead);
  if (ahead > full) {
    const double over = ahead - full;
    ahead = full + kDampedExtrapolation * (1.0 - std::exp(-over / kDampedExtrapolation));
  }
  if (prediction_.share <= 0.f || !moving_) {
    pos = last.pos + Velocity() * float(ahead);
    rot = last.rot;
    return;
  }
  // At the newest records' speed (speeding up or braking, never backing) and turn rate: an arc
  // (a line when it hardly turns).
  float a = float(ahead);
  if (accel_ < 0.f) a = std::min(a, speed_ / -accel_);  // braked to a stop by then
  const float dist = speed_ * a + accel_ * a * a / 2;
  const float turned = std::clamp(turnRate_ * a, -kMaxTurn, kMaxTurn);
  glm::vec3 step(0.f, climb_ * a, 0.f);
  if (std::fabs(turned) < 1e-4f) {
    step.x = dist * std::cos(heading_);
    step.z = dist * std::sin(heading_);
  } else {
    const float r = dist / turned;  // the arc's radius, signed
    step.x = r * (std::sin(heading_ + turned) - std::sin(heading_));
    step.z = r * (std::cos(heading_) - std::cos(heading_ + turned));
  }
  pos = last.pos + step;
  // Heading grows from x towards z, which is a negative turn about the up axis.
  rot = glm::normalize(glm::angleAxis(-turned, glm::vec3(0.f, 1.f, 0.f)) * last.rot);
}

bool PoseBuffer::Push(double now, const glm::vec3& pos, const glm::quat& rot,
                      const glm::vec3& drawnPos, int seq) {
  // Where the copy would be drawn now without this record, to ease out the difference.
  glm::vec3 before(0.f);
  glm::quat beforeRot(1.f, 0.f, 0.f, 0.f);
  const bool hadPose = count_ > 0 && sampled_;
  if (hadPose) Draw(now, before, beforeRot);

  // Its place on the owner's timeline: the ticks since the last record (its number, or the
  // time between arrivals when it has none), one interval each.
  double tick = now;
  bool pause = false;  // placed by its arrival: it says nothing of the network's timing
  if (timed_) {
    int steps = 0;
    if (seq >= 0 && lastSeq_ >= 0)
      steps = (seq - lastSeq_ + 64) % 64;
    else
      steps = int(std::lround((now - lastArrival_) / interval_));
    tick = lastTick_ + std::max(steps, 1) * interval_;
    // A body at rest skips records without numbering them: after one, this record may come
    // any number of ticks later, so it goes no earlier than its arrival at the usual lateness.
    if (standing_ && now - medianOffset_ > tick + interval_ / 2) {
      tick = now - medianOffset_;
      pause = true;
    }
    // Far later than the timeline says: the owner paused (seated, a stall) and this record
    // starts again. Far earlier: the numbers wrapped over a long loss. Either way the timeline
    // starts again from this arrival, at the usual lateness.
    if (std::fabs(now - tick - medianOffset_) > kPauseGap) {
      tick = now - medianOffset_;
      pause = true;
    }
  }
  if (!pause) {
    offsets_[offsetNext_] = now - tick;
    offsetNext_ = (offsetNext_ + 1) % kWindow;
    offsetCount_ = std::min(offsetCount_ + 1, kWindow);
  }
  const bool first = !timed_;
  timed_ = true;
  lastSeq_ = seq;
  lastArrival_ = now;
  lastTick_ = tick;
  standing_ = count_ > 0 && glm::distance(At(count_ - 1).pos, pos) < 0.001f &&
              std::fabs(glm::dot(At(count_ - 1).rot, rot)) > 0.9999999f;
  Retarget();
  if (first) playOffset_ = targetOffset_;

  if (glm::distance(drawnPos, pos) >= kSnapDistance) {
    count_ = 0;
    seeded_ = false;
    Append({tick - interval_, pos, rot, false});
    Append({tick, pos, rot});
    easePos_ = glm::vec3(0.f);
    easeRot_ = glm::quat(1.f, 0.f, 0.f, 0.f);
    Motion();
    return true;
  }
  if (count_ == 0 && seeded_) {
    // Playback starts on the seed and heads for this record.
    seed_.time = std::min(tick - interval_, now - playOffset_);
    Append(seed_);
    seeded_ = false;
  } else if (pause && count_ > 0 && At(count_ - 1).time < tick - interval_) {
    // The owner stood where its last record put it until just before this one.
    Sample_ hold = At(count_ - 1);
    hold.time = tick - interval_;
    hold.received = false;
    Append(hold);
  }
  Append({tick, pos, rot});
  Motion();

  if (hadPose) {
    glm::vec3 after;
    glm::quat afterRot;
    Draw(now, after, afterRot);
    easePos_ += before - after;
    if (glm::length(easePos_) > kSnapDistance) easePos_ = glm::vec3(0.f);
    easeRot_ = glm::normalize(easeRot_ * beforeRot * glm::inverse(afterRot));
  }
  return false;
}

bool PoseBuffer::Sample(double now, glm::vec3& pos, glm::quat& rot) {
  if (count_ == 0) {
    if (!seeded_) return false;
    pos = seed_.pos;
    rot = seed_.rot;
    lastSampleAt_ = now;  // standing on the seed: the delay keeps while nothing plays
    return true;
  }
  const double dt = sampled_ ? std::max(0.0, now - lastSampleAt_) : 0.0;
  lastSampleAt_ = now;
  sampled_ = true;
  // The delay heads for its target by at most a tenth of the time passing.
  const double step = kDelaySlew * dt;
  playOffset_ += std::clamp(targetOffset_ - playOffset_, -step, step);
  const double latencyStep = kLatencySlew * dt;
  latency_ += std::clamp(latencyTarget_ - latency_, -latencyStep, latencyStep);
  Draw(now, pos, rot);
  const float keep = float(std::exp(-dt / kEaseTime));
  easePos_ *= keep;
  easeRot_ = Nlerp(glm::quat(1.f, 0.f, 0.f, 0.f), easeRot_, keep);
  pos += easePos_;
  rot = glm::normalize(easeRot_ * rot);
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
#include "platform/multiplayer.h"

namespace pelangi {

void ReplicaFollower::OnRecord(Transform* t, const glm::vec3& pos, const glm::quat& rot, int seq) {
  const double now = Time::time;
  buffer_.SetInterval(1.0 / std::max(1, Network::SerializationRate()));
  // The record came from its owner to the server and from there to us: our own half of the
  // round trip, and the owner's, which we take to be like ours.
  buffer_.SetLatency(Network::RoundTripTime());
  if (!hasState_) {
    hasState_ = true;
    buffer_.Seed(now, t->position(), t->rotation());
  }
  if (buffer_.Push(now, pos, rot, t->position(), seq)) t->SetPositionAndRotation(pos, rot);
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
