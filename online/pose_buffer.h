// Where a copy of another player's student or vehicle is drawn: a short history of received
// poses, played back a little in the past so there is always a pose on each side to blend.
//
// Records are written on the owner's send tick (10 a second by default) and numbered; they
// arrive with the network's jitter, and now and then one is lost. Each record is placed on the
// owner's own timeline (its number times the send interval), so jitter does not make playback
// speed up and slow down, and a lost record is a longer span, not a pause. Playback runs behind
// the newest record by the send interval plus what the arrivals' lateness needs: the spread
// between the median arrival and the 95th percentile of the last few seconds, less one frame's
// worth that a short extrapolation covers. At loopback (no jitter) that is the send interval
// alone; under a phone network's jitter it grows, and it shrinks again when the jitter goes.
// The delay changes by at most a tenth of the time passing, so the copy only ever plays a
// little slower or faster, never steps.
//
// When the next record is late, the copy carries on along its last velocity at full speed for
// `kFullExtrapolation`, then ever slower (it stops within `kDampedExtrapolation` more), so a
// copy heading into a corner does not run far past it. When the late record arrives, the
// difference between where the copy was drawn and where the record puts it is eased out over
// about `kEaseTime`, not taken in one frame. A record after a pause of the sender (a body at
// rest sends one a second, and its records skip no numbers; a student who sat in a vehicle
// sent none) is placed by its arrival and starts a new span from where the copy stood. A jump of `kSnapDistance` (10 units) or more between the drawn pose and
// a new record is a teleport (a respawn, a flip, a placed object) and is taken at once.
//
// Played back like that alone, a copy is drawn the playback delay plus the record's time on
// the way behind its owner's present: a quarter of a second under a phone network, three
// metres at town speed. So a copy with a `Prediction` is drawn ahead of its playback point by
// that lag (`SetLatency` gives the time on the way; the delay the buffer knows), capped, and
// less while the recent records show the body speeding up, braking or changing its turn: from
// the newest record it runs on at the speed and the turn rate of the newest records (a car in
// a bend keeps to the bend instead of running off along its tangent). A corrected prediction
// is eased out like any other correction. Students, who stop and turn at once, predict less
// and only while their step is steady, so a stop is not run past by much.
//
// Times are the receiver's game clock (Time::time) at arrival: the stream carries no send time.
#pragma once
#include <array>
#include <cstddef>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace pelangi {

class PoseBuffer {
 public:
  static constexpr double kDefaultInterval = 0.1;   // the owner's send interval, 10 a second
  static constexpr double kMaxExtraDelay = 0.4;     // beyond the send interval, at most
  static constexpr double kLateAllowance = 0.02;    // lateness a short extrapolation covers
  static constexpr double kDelaySlew = 0.1;         // delay change per second passing
  static constexpr double kFullExtrapolation = 0.1;
  static constexpr double kDampedExtrapolation = 0.1;
  static constexpr double kEaseTime = 0.15;
  static constexpr double kPauseGap = 0.5;  // an arrival this far off the owner's timeline
  static constexpr float kSnapDistance = 10.f;
  static constexpr double kLatencySlew = 0.1;  // latency estimate change per second passing
  static constexpr float kMaxTurnRate = 3.f;   // radians per second a prediction turns at most
  static constexpr float kMaxTurn = 1.f;       // radians a prediction turns at most
  static constexpr float kMaxAccel = 12.f;     // units per second squared a prediction keeps

  // How far ahead of its playback a copy is drawn. `share` of the lag (0: not at all, the copy
  // is drawn on its owner's past path), at most `maxLead` seconds. With `accelerates` the
  // prediction keeps the newest records' speeding up or braking (a vehicle's pedals), and a
  // change of `accelScale` units per second squared in it between spans halves the lead;
  // without, the lead halves at that speed change itself (a student starts and stops at once).
  // A turn rate change of `turnScale` radians per second between spans halves it too.
  struct Prediction {
    float share = 0.f;
    double maxLead = 0.35;
    float accelScale = 6.f;
    float turnScale = 1.5f;
    bool accelerates = false;
  };
  static Prediction VehiclePrediction() { return {1.f, 0.35, 12.f, 1.5f, true}; }
  static Prediction StudentPrediction() { return {0.85f, 0.25, 2.f, 2.f, false}; }
  void SetPrediction(const Prediction& p) { prediction_ = p; }
  // The time a record takes from its owner's present to its arrival here (for a copy in a room,
  // the owner's way to the server and the server's to us); the estimate heads for it gently.
  void SetLatency(double seconds);
  // The seconds ahead of playback the copy is drawn now.
  double lead() const;

  // The owner's send interval (1 / its serialization rate); records are placed on it.
  void SetInterval(double seconds);
  double interval() const { return interval_; }
  // A record arrived at `now`; `drawnPos` is where the copy is drawn at this moment; `seq` is the
  // record's number in its stream (0-63, wrapping), or -1 when unknown. Returns true when the
  // copy should jump onto the record (a teleport).
  bool Push(double now, const glm::vec3& pos, const glm::quat& rot, const glm::vec3& drawnPos,
            int seq = -1);
  // Starts the history from a pose the copy already shows (its first record, getting out of a
  // vehicle), so playback begins where the copy stands instead of jumping.
  void Seed(double now, const glm::vec3& pos, const glm::quat& rot);
  // The pose to draw at `now` (call once a frame, with a clock that does not go back); false
  // while nothing has arrived.
  bool Sample(double now, glm::vec3& pos, glm::quat& rot);
  glm::vec3 Velocity() const;  // of the newest two records, units per second
  // How far behind the median arrival playback runs now, and where it is heading.
  double delay() const { return playOffset_ - medianOffset_; }
  double targetDelay() const { return targetOffset_ - medianOffset_; }
  void Clear();  // forgets the records and the timing learnt (a new owner)
  bool empty() const { return count_ == 0 && !seeded_; }
  size_t size() const { return count_; }

 private:
  struct Sample_ {
    double time = 0;  // on the owner's timeline, shifted to this receiver's clock
    glm::vec3 pos{0.f};
    glm::quat rot{1.f, 0.f, 0.f, 0.f};
    bool received = true;  // false: a seed or a hold (where the copy stood), no speed to give
  };
  static constexpr size_t kCapacity = 8;
  static constexpr size_t kWindow = 32;  // arrivals the lateness is measured over
  const Sample_& At(size_t i) const { return ring_[(head_ + i) % kCapacity]; }  // 0: oldest
  void Append(const Sample_& s);
  void Raw(double t, glm::vec3& pos, glm::quat& rot, double lead = 0) const;
  void Draw(double now, glm::vec3& pos, glm::quat& rot) const;  // playback plus the lead, no ease
  void Retarget();
  void Motion();  // the newest records' speed, heading, turn rate and steadiness

  std::array<Sample_, kCapacity> ring_{};
  size_t head_ = 0, count_ = 0;
  bool seeded_ = false;  // a seed waits for the first record
  Sample_ seed_;
  double interval_ = kDefaultInterval;
  // Timing: each arrival's offset from the owner's timeline; playback is the owner's timeline
  // at now - playOffset_.
  bool timed_ = false;
  bool standing_ = false;  // the last two records were the same pose (a body at rest)
  int lastSeq_ = -1;
  double lastArrival_ = 0, lastTick_ = 0;
  std::array<double, kWindow> offsets_{};
  size_t offsetCount_ = 0, offsetNext_ = 0;
  double medianOffset_ = 0, targetOffset_ = 0, playOffset_ = 0;
  double lastSampleAt_ = 0;
  bool sampled_ = false;
  // Prediction: the motion of the newest records, in the ground plane (x, z).
  Prediction prediction_;
  double latency_ = 0, latencyTarget_ = 0;
  bool moving_ = false;  // the newest two records are received ones with a time between them
  float speed_ = 0, accel_ = 0, heading_ = 0, turnRate_ = 0, steady_ = 0;
  float climb_ = 0;  // vertical speed
  // What is still being eased out of the drawn pose after a correction.
  glm::vec3 easePos_{0.f};
  glm::quat easeRot_{1.f, 0.f, 0.f, 0.f};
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
  // A record was read; `seq` its number in the stream (-1 unknown).
  void OnRecord(Transform* t, const glm::vec3& pos, const glm::quat& rot, int seq = -1);
  void Follow(Transform* t, Rigidbody* body, bool mine);                   // once per frame
  // Plays on from where the copy stands now, forgetting older records (a student getting out of
  // a vehicle, whose records paused while it was seated).
  void Restart(Transform* t);
  // How far ahead of playback the copy is drawn (none by default; see PoseBuffer).
  void SetPrediction(const PoseBuffer::Prediction& p) { buffer_.SetPrediction(p); }
  bool hasState() const { return hasState_; }
  const PoseBuffer& buffer() const { return buffer_; }

 private:
  PoseBuffer buffer_;
  bool hasState_ = false;
  bool following_ = false;       // the body is held kinematic for playback
  bool bodyWasKinematic_ = false;
};

}  // namespace pelangi
