// Indonesian and martial dances: silat, jaipong, saman, kecak and poco-poco.
#include "content/templates/dance_moves.h"

namespace pelangi::content::dances {

// 13. Silat: a low stance, punches in turn, a half turn with a sweeping arm and back.
BodyPose Silat(float b) {
  BodyPose p;
  p.leftLeg = Leg(28.f, 20.f, 50.f, -20.f);
  p.rightLeg = Leg(28.f, 20.f, 50.f, -20.f);
  const ArmPose guard = Arm(25.f, -55.f, 130.f), punch = Arm(88.f, 88.f, 3.f);
  float strike = Smooth(std::min(Frac(b) / 0.25f, 1.f)) * (1.f - Smooth((Frac(b) - 0.6f) / 0.4f));
  bool rightHand = Count(b) % 2 == 0;
  p.rightArm = MixArm(guard, punch, rightHand ? strike : 0.f);
  p.leftArm = MixArm(guard, punch, rightHand ? 0.f : strike);
  p.chest.y = (rightHand ? -20.f : 20.f) * strike;
  float turn = Smooth(std::clamp(b - 7.f, 0.f, 1.f)) - Smooth(std::clamp(b - 15.f, 0.f, 1.f));
  p.rootYaw = 180.f * turn;
  if ((b > 7.f && b < 8.f) || b > 15.f) {  // the sweep during a turn
    float t = std::sin(3.14159f * Frac(b));
    p.rightArm = MixArm(p.rightArm, Arm(90.f, 20.f, 10.f), t);
    p.leftArm = MixArm(p.leftArm, Arm(110.f, 80.f, 60.f), t);
  }
  p.head.x = 5.f;
  Sink(p, 10.f * strike);
  return p;
}

// 14. Jaipong: slow and graceful; flicking wrists at the shoulder, swaying hips, tilting head.
BodyPose Jaipong(float b) {
  BodyPose p;
  bool right = Count(b / 4.f) % 2 == 0;
  float flick = 35.f * Wave(b / 2.f);
  ArmPose high = Arm(80.f, 70.f, 120.f, -40.f, flick), wide = Arm(75.f, 5.f, 40.f, 0.f, -20.f);
  p.rightArm = right ? high : wide;
  p.leftArm = right ? wide : high;
  p.pelvis = {0.f, 8.f * Wave(b / 4.f), 10.f * Wave(b / 2.f)};
  p.hips.x = 0.05f * Wave(b / 2.f);
  p.neck = {0.f, 0.f, 12.f * Wave(b / 2.f + 0.25f)};
  p.chest = {0.f, right ? 15.f : -15.f, -5.f * Wave(b / 2.f)};
  (right ? p.leftLeg : p.rightLeg) = Leg(10.f, 60.f, 20.f, 20.f);  // toe resting forward
  Sink(p, 16.f);
  return p;
}

// 15. Saman: kneeling, the body rocking forward and back in quick time, hands clapping,
// slapping the chest and waving up.
BodyPose Saman(float b) {
  BodyPose p;
  p.leftLeg = p.rightLeg = Leg(-8.f, 90.f, 150.f, 80.f);  // sitting on the heels
  p.hips.y = 0.f;
  float rock = Wave(b / 2.f);
  int part = Count(b / 4.f) % 4;
  p.spine.x = 18.f * rock + 10.f;
  p.chest.x = 10.f * rock;
  if (part == 0 || part == 2) {
    Clap(p, Pulse(b * 2.f, 0.25f), 50.f);
  } else if (part == 1) {  // hands slap the chest, then the thighs
    bool chest = Count(b) % 2 == 0;
    p.leftArm = p.rightArm = chest ? Arm(30.f, 110.f, 150.f) : Arm(30.f, 70.f, 45.f);
  } else {  // arms wave up in turn
    p.rightArm = Arm(100.f + 60.f * std::max(Wave(b / 2.f), 0.f), 60.f, 30.f);
    p.leftArm = Arm(100.f + 60.f * std::max(-Wave(b / 2.f), 0.f), 60.f, 30.f);
  }
  p.head = {-10.f * rock, 20.f * Wave(b / 4.f), 0.f};
  return p;
}

// 16. Kecak-style: wide squat, arms thrust up with shaking hands, the body leaning back and
// swaying, a thrust forward on every fourth beat.
BodyPose Kecak(float b) {
  BodyPose p;
  p.leftLeg = SideLeg(25.f);
  p.rightLeg = SideLeg(25.f);
  float shake = 30.f * std::sin(6.2831853f * b * 4.f);
  float thrust = Pulse(b / 4.f, 0.15f);
  p.leftArm = MixArm(Arm(150.f, 30.f, 20.f, 0.f, shake), Arm(95.f, 80.f, 0.f, 0.f, shake), thrust);
  p.rightArm =
      MixArm(Arm(150.f, 30.f, 20.f, 0.f, -shake), Arm(95.f, 80.f, 0.f, 0.f, -shake), thrust);
  p.spine = {-12.f + 30.f * thrust, 0.f, 10.f * Wave(b / 8.f)};
  p.head = {-15.f + 20.f * thrust, 0.f, 8.f * std::sin(6.2831853f * b * 2.f)};
  Sink(p, 40.f + 10.f * DownOnBeat(b));
  return p;
}

// 30. Poco-poco: tap right, tap left, two steps back, two forward, then a quarter turn to the
// right; four rounds bring it back to the front.
BodyPose PocoPoco(float b) {
  BodyPose p;
  int round = Count(b / 8.f);
  float q = Frac(b / 8.f) * 8.f;  // 0..8 in the round
  int n = int(q);
  float f = q - float(n);
  float tap = std::sin(3.14159f * f);
  if (n < 2)
    p.rightLeg = SideLeg(14.f * tap, 15.f * tap);
  else if (n < 4)
    p.leftLeg = SideLeg(14.f * tap, 15.f * tap);
  else
    (n % 2 == 0 ? p.rightLeg : p.leftLeg) = SwingLeg(n < 6 ? -18.f * tap : 18.f * tap, 20.f * tap);
  float back = n < 4 ? 0.f : n < 6 ? (float(n - 4) + f) / 2.f : 1.f - (float(n - 6) + f) / 2.f;
  float yaw = 90.f * float(round) + 90.f * Smooth(std::clamp(q - 7.f, 0.f, 1.f));
  p.rootYaw = yaw;
  // The steps back and forward are along the way the student faces in this round.
  float r = glm::radians(90.f * float(round));
  p.rootPos = glm::vec3(std::sin(r), 0.f, std::cos(r)) * (-0.35f * back);
  p.rightArm = Arm(35.f, 70.f, 95.f, 0.f, 30.f * Pulse(b, 0.2f));
  p.leftArm = Arm(35.f, 70.f, 95.f, 0.f, 30.f * Pulse(b, 0.2f));
  p.pelvis.z = 8.f * Wave(b / 2.f);
  p.head.y = 10.f * Wave(b / 4.f);
  Sink(p, 10.f * DownOnBeat(b));
  return p;
}

}  // namespace pelangi::content::dances
