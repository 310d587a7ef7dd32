// How a copy's pose buffer copes with real networks: records sent on the owner's tick reach it
// through a simulated link (delay, jitter, loss and reordering from a fixed seed, so every run
// is the same), and the copy is drawn at 60 frames a second. The checks are on the drawn path:
// how far it strays from the owner's true path, the largest frame-to-frame step beyond the
// owner's own motion, and the delay the buffer settles on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "online/pose_buffer.h"

namespace pelangi {
namespace {

struct Link {
  double delay = 0, jitter = 0;  // one way, uniform in delay +- jitter
  double loss = 0;               // share of records lost
};

struct Playback {
  float worstStray = 0;  // from the owner's path, at the copy's own point in time
  float worstJump = 0;   // a frame's step beyond the owner's motion over the same frame
  double delay = 0;      // the buffer's delay at the end
  std::vector<double> delays;  // after each second
};

// The owner's records on its 0.1 s tick, in arrival order, and the receiver's side of them:
// what has arrived by a frame reaches the buffer, and records not ahead of the last one read are
// dropped, as the client does with unsequenced records.
struct Arrivals {
  struct Record {
    double sent, arrives;
    int seq;
  };
  std::vector<Record> records;
  size_t next = 0;
  double lastSent = -1;
  bool started = false;

  // A deterministic draw in [0, 1).
  static double Draw(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return double(state >> 8) / double(1u << 24);
  }
  void Sort() {
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return a.arrives < b.arrives; });
  }
  // Pushes what has arrived by `now` (onRecord runs before each push); false while nothing has.
  bool Deliver(PoseBuffer& buffer, double now, const std::function<glm::vec3(double)>& path,
               const glm::vec3& drawn, const std::function<void()>& onRecord = {}) {
    const glm::quat rot(1.f, 0.f, 0.f, 0.f);
    while (next < records.size() && records[next].arrives <= now) {
      const Record& r = records[next++];
      if (r.sent <= lastSent) continue;  // stale: older than one already read
      lastSent = r.sent;
      if (onRecord) onRecord();
      if (!started) buffer.Seed(now, path(r.sent), rot);
      buffer.Push(now, path(r.sent), rot, drawn, r.seq);
      started = true;
    }
    return started;
  }
};

// Owner path: position at send time t. Frames at 60 a second for `seconds`; records every
// 0.1 s through `link(t)`; the receiver drops records not ahead of the last one read, as the
// client does with unsequenced records.
Playback Play(const std::function<glm::vec3(double)>& path, const std::function<Link(double)>& link,
         double seconds, uint32_t seed = 7) {
  uint32_t state = seed;
  Arrivals stream;
  for (int k = 0; k * 0.1 <= seconds; ++k) {
    const double t = 0.1 + k * 0.1;
    const Link l = link(t);
    if (Arrivals::Draw(state) < l.loss) continue;
    stream.records.push_back({t, t + l.delay + (2 * Arrivals::Draw(state) - 1) * l.jitter, k % 64});
  }
  stream.Sort();

  PoseBuffer buffer;
  Playback run;
  glm::vec3 drawn(0.f), lastDrawn(0.f);
  for (int frame = 1; frame <= int(seconds * 60); ++frame) {
    const double now = frame / 60.0;
    if (!stream.Deliver(buffer, now, path, drawn)) continue;
    glm::quat q;
    EXPECT_TRUE(buffer.Sample(now, drawn, q));
    if (frame > 60) {
      // Stray: the distance to the owner's path over the last second, near where it is drawn.
      float best = 1e9f;
      for (double t = now - 1.0; t <= now; t += 0.002) best = std::min(best, glm::distance(drawn, path(t)));
      run.worstStray = std::max(run.worstStray, best);
      // Every path here runs at 60 km/h: the owner's own step in a frame.
      run.worstJump = std::max(run.worstJump, glm::distance(drawn, lastDrawn) - 16.7f / 60.f);
    }
    lastDrawn = drawn;
    if (frame % 60 == 0) run.delays.push_back(buffer.delay());
  }
  run.delay = buffer.delay();
  return run;
}

glm::vec3 Straight(double t) { return {16.7f * float(t), 0.f, 0.f}; }  // 60 km/h east

TEST(PoseSmoothingTest, TheDelayFollowsTheJitterTheCopySeesAndNotMore) {
  struct Case {
    const char* name;
    Link link;
    double low, high;  // the settled delay beyond the send interval
  } cases[] = {
      {"loopback", {0.0005, 0.0, 0}, 0.0, 0.0},
      {"a frame of jitter", {0.002, 0.008, 0}, 0.0, 0.0},
      {"4g, two links", {0.12, 0.04, 0.02}, 0.005, 0.05},
      {"poor, two links", {0.3, 0.1, 0.06}, 0.05, 0.12},
  };
  for (const Case& c : cases) {
    const Playback run = Play(Straight, [&](double) { return c.link; }, 12);
    EXPECT_GE(run.delay - 0.1, c.low - 1e-9) << c.name;
    EXPECT_LE(run.delay - 0.1, c.high + 1e-9) << c.name;
  }

  // Jitter that comes and goes: the delay grows while it lasts and falls back after it.
  const Playback run = Play(Straight, [](double t) {
    return t > 4 && t < 10 ? Link{0.2, 0.08, 0.01} : Link{0.2, 0.0, 0};
  }, 20);
  EXPECT_NEAR(run.delays[3], 0.1, 1e-6) << "steady before the jitter";
  EXPECT_GT(run.delays[9], 0.13) << "grown under the jitter";
  EXPECT_NEAR(run.delays.back(), 0.1, 0.005) << "back once it has gone";
  EXPECT_LT(run.worstJump, 0.3f) << "the delay changes without steps";
}

TEST(PoseSmoothingTest, JitterLossAndReorderingDoNotMakeTheCopyJump) {
  struct Case {
    const char* name;
    Link link;
    float stray, jump;
  } cases[] = {
      {"4g", {0.12, 0.04, 0.02}, 0.1f, 0.1f},
      {"poor", {0.3, 0.1, 0.06}, 0.3f, 0.15f},
  };
  for (const Case& c : cases) {
    // A drive east, then a quarter circle of 15 m radius, then north.
    auto path = [](double t) -> glm::vec3 {
      const float v = 16.7f, r = 15.f, turnAt = 3.f, turn = 3.14159f / 2 * r / v;
      if (t < turnAt) return {v * float(t), 0.f, 0.f};
      if (t < turnAt + turn) {
        const float a = float(t - turnAt) * v / r;
        return {v * turnAt + r * std::sin(a), 0.f, r - r * std::cos(a)};
      }
      return {v * turnAt + r, 0.f, r + v * float(t - turnAt - turn)};
    };
    const Playback run = Play(path, [&](double) { return c.link; }, 10, 11);
    EXPECT_LT(run.worstStray, c.stray) << c.name;
    EXPECT_LT(run.worstJump, c.jump) << c.name;
  }
}

// Records stop right at a sharp corner (lost, then late): the copy carries on straight only
// briefly, slowing, rather than running on past the corner; when the records come again it
// eases back onto the owner's path without a step.
TEST(PoseSmoothingTest, ExtrapolationStopsShortOfOvershootingACornerAndEasesBack) {
  auto path = [](double t) -> glm::vec3 {  // east at 60 km/h, a sharp turn north at x = 50
    if (t < 3) return {16.7f * float(t), 0.f, 0.f};
    return {50.1f, 0.f, 16.7f * float(t - 3)};
  };
  const Playback run = Play(path, [](double t) {
    return t > 2.95 && t < 3.45 ? Link{0.06, 0, 1.0} : Link{0.06, 0, 0};
  }, 6);
  // Half a second without records: the old buffer ran on 250 ms at full speed (4.2 m past the
  // last record); now at most 0.1 s at full speed and slowing after.
  EXPECT_LT(run.worstStray, 16.7f * float(PoseBuffer::kFullExtrapolation + PoseBuffer::kDampedExtrapolation) + 0.2f);
  // Coming back from half a second ahead of the records at a right angle, the copy eases back
  // over a few frames: the steps stay well under the metre a player would see as a snap.
  EXPECT_LT(run.worstJump, 0.75f);
}

// A body at rest sends one record a second, numbered as if none were skipped; when it moves off
// (here 0.3 s after the last of them), the copy moves off from where it stood within a send
// interval and its delay, without a lurch, and then runs the usual delay behind, not the
// skipped time more.
TEST(PoseSmoothingTest, AfterARestTheCopyMovesOffWithoutALurch) {
  PoseBuffer buffer;
  const glm::quat rot(1.f, 0.f, 0.f, 0.f);
  const double start = 5.3, latency = 0.06;
  auto owner = [&](double t) { return glm::vec3(t < start ? 0.f : 3.f * float(t - start), 0.f, 0.f); };
  glm::vec3 drawn(0.f), last(0.f);
  int seq = 0;
  float worst = 0, lagAt7 = 0;
  double movedAt = -1;
  buffer.Seed(0.1, drawn, rot);
  for (int frame = 6; frame <= 600; ++frame) {
    const double now = frame / 60.0;
    // Records on the owner's tick (every 0.1 s): each second while at rest, every tick from the
    // first one after it moves off; each 60 ms on its way.
    const double sent = now - latency;
    const int tick = int(std::lround(sent * 10));
    const bool onTick = std::fabs(sent * 10 - tick) < 0.5 / 6 && sent > 0;
    if (onTick && (tick * 0.1 > start || tick % 10 == 0))
      buffer.Push(now, owner(tick * 0.1), rot, drawn, seq++ % 64);
    glm::quat q;
    ASSERT_TRUE(buffer.Sample(now, drawn, q));
    worst = std::max(worst, glm::distance(drawn, last) - 3.f / 60.f);
    if (movedAt < 0 && drawn.x > 0.01f) movedAt = now;
    if (frame == 420) lagAt7 = (owner(now).x - drawn.x) / 3.f;
    last = drawn;
  }
  EXPECT_LT(worst, 0.02f) << "no step beyond the walking speed";
  EXPECT_GT(movedAt, start);
  EXPECT_LT(movedAt, start + 0.1 + latency + 0.1 + 0.05) << "moved off within its delay of the first record";
  EXPECT_NEAR(lagAt7, latency + 0.1, 0.04) << "the latency and the send interval behind, no more";
}

// A copy that predicts: records of the owner's path on its tick, each `latency` (plus up to
// `jitter`) on its way, the buffer told that latency; the drawn pose at every frame, with the
// owner's true pose at the same instant.
struct Predicted {
  std::vector<double> at;
  std::vector<glm::vec3> drawn, owner;
  float worstJump = 0;  // a frame's step beyond the owner's own over the same frame
};

Predicted PlayPredicted(const std::function<glm::vec3(double)>& path, const PoseBuffer::Prediction& how,
                        double latency, double jitter, double seconds, uint32_t seed = 5) {
  uint32_t state = seed;
  Arrivals stream;
  for (int k = 0; k * 0.1 <= seconds; ++k)
    stream.records.push_back({0.1 + k * 0.1, 0.1 + k * 0.1 + latency + Arrivals::Draw(state) * jitter, k % 64});
  stream.Sort();
  PoseBuffer buffer;
  buffer.SetPrediction(how);
  Predicted run;
  glm::vec3 drawn(0.f), last(0.f);
  for (int frame = 1; frame <= int(seconds * 60); ++frame) {
    const double now = frame / 60.0;
    if (!stream.Deliver(buffer, now, path, drawn, [&] { buffer.SetLatency(latency + jitter / 2); })) continue;
    glm::quat q;
    EXPECT_TRUE(buffer.Sample(now, drawn, q));
    if (frame > 60) {
      const float own = glm::distance(path(now), path(now - 1.0 / 60));
      run.worstJump = std::max(run.worstJump, glm::distance(drawn, last) - own);
      run.at.push_back(now);
      run.drawn.push_back(drawn);
      run.owner.push_back(path(now));
    }
    last = drawn;
  }
  return run;
}

float Quantile(std::vector<float> xs, double q) {
  std::sort(xs.begin(), xs.end());
  return xs.empty() ? 0.f : xs[std::min(xs.size() - 1, size_t(double(xs.size() - 1) * q + 0.5))];
}

// A car on a circle of 30 m at 60 km/h, its records 120 ms on their way: drawn by playback
// alone it would be about a quarter of a second (3.7 m) behind its owner; predicted along its
// turn it is drawn close to where the owner is at that instant, with and without jitter.
TEST(PoseSmoothingTest, APredictedCarInABendIsDrawnNearItsOwnersPresent) {
  auto circle = [](double t) {
    const float v = 16.7f, r = 30.f, a = float(t) * v / r;
    return glm::vec3(r * std::sin(a), 0.f, r - r * std::cos(a));
  };
  struct Case {
    const char* name;
    double latency, jitter;
    float p95, max;
  } cases[] = {
      {"steady", 0.12, 0.0, 0.3f, 0.4f},
      {"4g jitter", 0.10, 0.08, 0.8f, 1.5f},
  };
  for (const Case& c : cases) {
    const Predicted run = PlayPredicted(circle, PoseBuffer::VehiclePrediction(), c.latency, c.jitter, 10);
    std::vector<float> now;
    for (size_t i = 0; i < run.at.size(); ++i) now.push_back(glm::distance(run.drawn[i], run.owner[i]));
    EXPECT_LT(Quantile(now, 0.95), c.p95) << c.name;
    EXPECT_LT(Quantile(now, 1.0), c.max) << c.name;
    EXPECT_LT(run.worstJump, 0.2f) << c.name;
  }
  // Without prediction the same copy trails by the whole lag.
  PoseBuffer::Prediction none;
  const Predicted behind = PlayPredicted(circle, none, 0.12, 0.0, 10);
  EXPECT_GT(glm::distance(behind.drawn.back(), behind.owner.back()), 3.f);
}

// Stops: a car braking hard to a standstill, and a car (a crash) and a student who stop dead.
// Drawn ahead of its records, the copy passes the place where its owner stopped until the
// record that shows the stop arrives: braking shows early and cuts the lead to little; a dead
// stop cannot be foreseen, and the copy runs past by no more than its lead (here 0.22 s) at
// its speed, a student's lead being the shorter. It comes back to the place without a step.
TEST(PoseSmoothingTest, APredictedCopyDoesNotRunFarPastASuddenStop) {
  struct Case {
    const char* name;
    PoseBuffer::Prediction how;
    float speed, braking;  // braking 0: stops dead
    float overshoot;
  } cases[] = {
      {"car braking at 9 m/s2", PoseBuffer::VehiclePrediction(), 16.7f, 9.f, 1.0f},
      {"car stopping dead", PoseBuffer::VehiclePrediction(), 16.7f, 0.f, 16.7f * 0.22f + 0.1f},
      {"student stopping dead", PoseBuffer::StudentPrediction(), 4.f, 0.f, 4.f * 0.85f * 0.22f + 0.1f},
  };
  for (const Case& c : cases) {
    const double stopAt = 3.0;
    const float stopTime = c.braking > 0 ? c.speed / c.braking : 0.f;
    const float stopX = c.speed * float(stopAt) + c.speed * stopTime / 2;
    auto path = [&](double t) {
      if (t < stopAt) return glm::vec3(c.speed * float(t), 0.f, 0.f);
      const float s = std::min(float(t - stopAt), stopTime);
      return glm::vec3(c.speed * float(stopAt) + c.speed * s - c.braking * s * s / 2, 0.f, 0.f);
    };
    const Predicted run = PlayPredicted(path, c.how, 0.12, 0.0, 7);
    float past = 0;
    for (const glm::vec3& p : run.drawn) past = std::max(past, p.x - stopX);
    EXPECT_LT(past, c.overshoot) << c.name;
    EXPECT_NEAR(run.drawn.back().x, stopX, 0.01f) << c.name << ": at rest where the owner stopped";
    EXPECT_LT(run.worstJump, 0.35f) << c.name;
  }
}

}  // namespace
}  // namespace pelangi
