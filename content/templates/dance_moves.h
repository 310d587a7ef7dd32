// What the students' dances are made of: beat arithmetic, a few recurring moves (sinking on the
// knees, clapping, stepping out, a hand on the hip), and the thirty choreographies, each a pose
// for any beat of its loop.
#pragma once
#include <algorithm>
#include <cmath>

#include "content/templates/student_pose.h"

namespace pelangi::content::dances {
using namespace motion;

// The arm pose a fraction t of the way from a to b.
inline ArmPose MixArm(const ArmPose& a, const ArmPose& b, float t) {
  BodyPose pa, pb;
  pa.leftArm = a;
  pb.leftArm = b;
  return Mix(pa, pb, t).leftArm;
}

inline float Frac(float b) {
  return b - std::floor(b);
}
inline int Count(float b) {
  return int(std::floor(b));
}
inline float Tri(float phase) {
  return 1.f - 2.f * std::fabs(Frac(phase) - 0.5f);
}  // 0..1..0
inline float DownOnBeat(float b) {
  return 0.5f + 0.5f * std::cos(6.2831853f * b);
}

// Bends both knees by k degrees with the thighs and feet following, so the body sinks.
inline void Sink(BodyPose& p, float k) {
  for (LegPose* l : {&p.leftLeg, &p.rightLeg}) {
    l->lift += k * 0.5f;
    l->knee += k;
    l->toe -= k * 0.5f;
  }
  p.spine.x += k * 0.12f;
}
// Both arms between open (0) and meeting in a clap in front of the chest (1).
inline void Clap(BodyPose& p, float closed, float height = 55.f) {
  ArmPose open = Arm(height - 10.f, 45.f, 75.f), shut = Arm(height, 98.f, 55.f);
  p.leftArm = p.rightArm = MixArm(open, shut, closed);
}
// A leg stepped out to one side by `out` degrees.
inline LegPose SideLeg(float out, float knee = 0.f) {
  return Leg(out, 0.f, knee, 0.f);
}
inline ArmPose HandOnHip() {
  return Arm(30.f, -25.f, 100.f, 30.f);
}

// Dance-floor classics (student_dances_classics.cpp).
BodyPose ClapStep(float beat);
BodyPose Disco(float beat);
BodyPose HandsInTheAir(float beat);
BodyPose Robot(float beat);
BodyPose JumpingJacks(float beat);
BodyPose Spin(float beat);
BodyPose Floss(float beat);
BodyPose Chicken(float beat);
BodyPose Twist(float beat);
BodyPose ArmSequence(float beat);
BodyPose RunningMan(float beat);
BodyPose Bounce(float beat);
// Indonesian and martial dances (student_dances_indonesian.cpp).
BodyPose Silat(float beat);
BodyPose Jaipong(float beat);
BodyPose Saman(float beat);
BodyPose Kecak(float beat);
BodyPose PocoPoco(float beat);
// Steps, sports and show pieces (student_dances_showpieces.cpp).
BodyPose Moonwalk(float beat);
BodyPose ChaCha(float beat);
BodyPose ArmWave(float beat);
BodyPose AirGuitar(float beat);
BodyPose Cheer(float beat);
BodyPose StarJumps(float beat);
BodyPose Shuffle(float beat);
BodyPose Salsa(float beat);
BodyPose Penguin(float beat);
BodyPose ShadowBox(float beat);
BodyPose Airplane(float beat);
BodyPose KneeSlap(float beat);
BodyPose Celebrate(float beat);

}  // namespace pelangi::content::dances
