// Where a copy of another player's student or vehicle is drawn: a short history of received
// poses, played back a little in the past so there is always a pose on each side to blend.
//
// Records arrive about ten times a second with some jitter. Drawing `kDelay` (100 ms) behind
// the newest arrival keeps the copy between two real poses almost all the time; when records
// stop, it carries on along its last velocity for at most `kMaxExtrapolation` (250 ms) and then
// stands. A jump of `kSnapDistance` (10 units) or more between the drawn pose and a new record is
// a teleport (a respawn, a flip, a placed object) and is taken at once rather than blended.
//
// Times are the receiver's game clock (Time::time) at arrival: the stream carries no send time,
// and the receiver's own clock is what the drawing follows.
#pragma once
#include <array>
#include <cstddef>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace pelangi {

class PoseBuffer {
 public:
  static constexpr double kDelay = 0.1;
  static constexpr double kMaxExtrapolation = 0.25;
  static constexpr float kSnapDistance = 10.f;
  static constexpr double kMinSpacing = 0.05;  // half the interval of 10 records a second

  // A record arrived at `now`; `drawnPos` is where the copy is drawn at this moment. Returns true
  // when the copy should jump onto the record (first record far away, or a teleport).
  bool Push(double now, const glm::vec3& pos, const glm::quat& rot, const glm::vec3& drawnPos);
  // Starts the history from a pose the copy already shows (its first record, a change of
  // owner), so playback begins where the copy stands instead of jumping.
  void Seed(double now, const glm::vec3& pos, const glm::quat& rot);
  // The pose to draw at `now`; false while nothing has arrived.
  bool Sample(double now, glm::vec3& pos, glm::quat& rot) const;
  glm::vec3 Velocity() const;  // of the newest two records, units per second
  void Clear() { count_ = 0; }
  bool empty() const { return count_ == 0; }
  size_t size() const { return count_; }

 private:
  struct Sample_ {
    double time = 0;
    glm::vec3 pos{0.f};
    glm::quat rot{1.f, 0.f, 0.f, 0.f};
    bool received = true;  // false: a seed (where the copy stood), which has no speed to give
  };
  static constexpr size_t kCapacity = 8;
  const Sample_& At(size_t i) const { return ring_[(head_ + i) % kCapacity]; }  // 0: oldest
  void Append(const Sample_& s);
  std::array<Sample_, kCapacity> ring_{};
  size_t head_ = 0, count_ = 0;
};

}  // namespace pelangi

namespace pelangi {

// Whether the owner's next record is worth sending. A body at rest (its record the same as the
// last one sent, to a millimetre and a few hundredths of a degree) sends one a second instead of
// ten, so copies and late joiners still learn where it stands; the first record that differs
// goes at once.
class RestFilter {
 public:
  static constexpr double kRestInterval = 1.0;
  static constexpr int kMaxInputs = 4;
  bool ShouldSend(double now, const float* inputs, int count, const glm::vec3& pos,
                  const glm::quat& rot);

 private:
  std::array<float, kMaxInputs> inputs_{};
  glm::vec3 pos_{0.f};
  glm::quat rot_{1.f, 0.f, 0.f, 0.f};
  double sentAt_ = 0;
  bool sent_ = false;
};

class Rigidbody;
class Transform;

// Draws a networked object from its stream while another client owns it, and gives it back to
// physics, moving as it was, when this client becomes its owner. A copy's body is kinematic
// (it follows the drawn pose and still pushes what it meets); its own kinematic setting returns
// with the ownership.
class ReplicaFollower {
 public:
  void OnRecord(Transform* t, const glm::vec3& pos, const glm::quat& rot);  // a record was read
  void Follow(Transform* t, Rigidbody* body, bool mine);                   // once per frame
  // Plays on from where the copy stands now, forgetting older records (a student getting out of
  // a vehicle, whose records paused while it was seated).
  void Restart(Transform* t);
  bool hasState() const { return hasState_; }
  const PoseBuffer& buffer() const { return buffer_; }

 private:
  PoseBuffer buffer_;
  bool hasState_ = false;
  bool following_ = false;       // the body is held kinematic for playback
  bool bodyWasKinematic_ = false;
};

}  // namespace pelangi
