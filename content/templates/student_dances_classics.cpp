// Dance-floor classics: clap step, disco, hands in the air, robot, jumping jacks, spin, floss,
// the chicken dance, twist, the arm sequence, running man and the hip-hop bounce.
#include "content/templates/dance_moves.h"

namespace pelangi::content::dances {

// 1. Clap step: step-touch from side to side, a clap on every touch.
BodyPose ClapStep(float b) {
  BodyPose p;
  float side = Count(b / 2.f) % 2 == 0 ? 1.f : -1.f;  // the right foot steps out first
  float out = 18.f * Tri(b / 2.f);
  (side > 0 ? p.rightLeg : p.leftLeg) = SideLeg(out, 10.f * Tri(b / 2.f));
  p.hips.x = 0.05f * side * Tri(b / 2.f);
  p.pelvis.z = 5.f * side * Tri(b / 2.f);
  Clap(p, Pulse(b / 2.f - 1.f, 0.2f));
  p.head = {-5.f * Pulse(b, 0.3f), 10.f * side, 0.f};
  Sink(p, 12.f * DownOnBeat(b));
  return p;
}

// 2. Disco: the right hand points to the sky, then down across to the left hip.
BodyPose Disco(float b) {
  BodyPose p;
  float up = Smooth(Tri(b / 2.f));
  p.rightArm = MixArm(Arm(40.f, 125.f, 5.f), Arm(160.f, 25.f, 0.f), up);
  p.leftArm = HandOnHip();
  p.pelvis = {0.f, 0.f, 8.f * Wave(b / 2.f)};
  p.hips.x = 0.04f * Wave(b / 2.f);
  p.chest = {0.f, -15.f + 25.f * up, -5.f * up};
  p.head = {-15.f * up + 10.f * (1.f - up), 20.f * up, 0.f};
  p.rightLeg = SideLeg(10.f * up, 15.f * up);
  Sink(p, 10.f * DownOnBeat(b));
  return p;
}

// 3. Hands in the air, swaying slowly from side to side as at a concert.
BodyPose HandsInTheAir(float b) {
  BodyPose p;
  float sway = Wave(b / 4.f);
  p.leftArm = Arm(158.f + 8.f * sway, 10.f, 12.f, 0.f, 20.f * Wave(b));
  p.rightArm = Arm(158.f - 8.f * sway, 10.f, 12.f, 0.f, -20.f * Wave(b));
  p.chest = {-6.f, 0.f, 12.f * sway};
  p.spine = {-3.f, 0.f, 6.f * sway};
  p.pelvis.z = -5.f * sway;
  p.hips.x = -0.04f * sway;
  p.head = {-10.f, 0.f, 10.f * sway};
  Sink(p, 8.f * DownOnBeat(b));
  return p;
}

// 4. Robot: stiff arms that snap from pose to pose, head and chest turning in jerks.
BodyPose Robot(float b) {
  static const float kHead[8] = {0, 45, 45, 0, -45, -45, 0, 0};
  static const float kChest[8] = {0, 0, 30, 30, 0, -30, -30, 0};
  int n = Count(b) % 8, m = (n + 1) % 8;
  float t = Smooth(std::min(Frac(b) / 0.15f, 1.f));  // snaps, then holds
  auto pose = [](int i) {
    BodyPose p;
    p.head.y = kHead[i];
    p.chest.y = kChest[i];
    bool rightUp = i % 2 == 0;
    p.rightArm = rightUp ? Arm(85.f, 0.f, 90.f, 90.f) : Arm(40.f, 60.f, 90.f);
    p.leftArm = rightUp ? Arm(40.f, 60.f, 90.f) : Arm(85.f, 0.f, 90.f, 90.f);
    p.leftArm.wrist = p.rightArm.wrist = 0.f;
    return p;
  };
  BodyPose p = Mix(pose(n), pose(m), t);
  Sink(p, 6.f * (Count(b) % 2));
  return p;
}

// 5. Jumping jacks: jump to legs apart and hands over the head, jump back together.
BodyPose JumpingJacks(float b) {
  BodyPose p;
  float ph = Frac(b / 2.f);
  float open = Smooth(Tri(b / 2.f));
  float air = std::sin(3.14159265f * Frac(b)) * (Frac(b) < 0.6f ? 1.f : 0.f);
  p.leftLeg = p.rightLeg = SideLeg(14.f * open);
  p.leftArm = p.rightArm = Arm(10.f + 160.f * open, 5.f, 5.f);
  p.hips.y = 0.14f * air;
  p.grounded = true;
  p.leftLeg.toe = p.rightLeg.toe = 25.f * air;
  Sink(p, 18.f * (1.f - air) * (ph < 0.05f || (ph > 0.45f && ph < 0.55f) ? 1.f : 0.6f));
  p.head.x = -8.f * air;
  return p;
}

// 6. Spin: sway with the arms out, a full turn on the toes, a pose, and a turn back.
BodyPose Spin(float b) {
  BodyPose p;
  float spinOut = Smooth(std::clamp((b - 4.f) / 4.f, 0.f, 1.f));
  float spinBack = Smooth(std::clamp((b - 12.f) / 4.f, 0.f, 1.f));
  p.rootYaw = 360.f * spinOut - 360.f * spinBack;
  bool spinning = (b > 4.f && b < 8.f) || b > 12.f;
  bool posing = b >= 8.f && b <= 12.f;
  p.leftArm = p.rightArm = Arm(spinning ? 85.f : 70.f + 15.f * Wave(b / 2.f), 10.f, 15.f);
  if (posing) {
    float t = Smooth(std::min((b - 8.f) / 0.5f, 1.f) * std::min((12.f - b) / 0.5f, 1.f));
    p.rightArm = MixArm(p.rightArm, Arm(165.f, 20.f, 10.f), t);
    p.leftArm = MixArm(p.leftArm, HandOnHip(), t);
    p.pelvis.z = 10.f * t;
    p.head = {-10.f * t, -15.f * t, 0.f};
  }
  if (spinning) {
    p.leftLeg.toe = p.rightLeg.toe = 20.f;
    p.rightLeg = Leg(20.f, 60.f, 60.f, 30.f);  // a passé: the right foot lifts to the knee
    p.hips.y = 0.03f;
  }
  p.chest.z = spinning ? 0.f : 10.f * Wave(b / 2.f);
  return p;
}

// 7. Floss: straight arms swing to one side in front and the other behind, hips the other way.
BodyPose Floss(float b) {
  BodyPose p;
  float s = Wave(b / 2.f), c = std::cos(6.2831853f * b / 2.f);
  // The arms swap front and back each time they pass the hips.
  bool rightFront = c > 0.f;
  p.rightArm = Arm(30.f, rightFront ? 110.f + 40.f * s : -40.f + 40.f * s, 5.f);
  p.leftArm = Arm(30.f, rightFront ? -40.f - 40.f * s : 110.f - 40.f * s, 5.f);
  p.hips.x = -0.07f * s;
  p.pelvis = {0.f, 0.f, -12.f * s};
  p.chest = {5.f, 0.f, 8.f * s};
  p.head = {0.f, 0.f, 6.f * s};
  Sink(p, 8.f);
  return p;
}

// 8. Chicken dance: flapping wings, a wiggle down and up, four claps.
BodyPose Chicken(float b) {
  BodyPose p;
  int part = Count(b / 4.f) % 4;
  if (part == 0) {  // wings
    float flap = Tri(b * 2.f);
    p.leftArm = p.rightArm = Arm(25.f + 50.f * flap, -35.f, 145.f);
    p.neck = {15.f * Wave(b), 0.f, 0.f};
  } else if (part == 1 || part == 2) {  // the wiggle down and back up
    float down = part == 1 ? Frac(b / 4.f) : 1.f - Frac(b / 4.f);
    p.leftArm = p.rightArm = Arm(30.f, -35.f, 145.f);
    p.pelvis = {-15.f, 18.f * Wave(b * 2.f), 0.f};
    p.spine.x = 20.f * down;
    Sink(p, 70.f * down);
  } else {  // claps
    Clap(p, Pulse(b, 0.2f));
  }
  Sink(p, 8.f * DownOnBeat(b));
  return p;
}

// 9. Twist: knees bent, hips twisting one way and shoulders the other, sinking and rising.
BodyPose Twist(float b) {
  BodyPose p;
  float tw = Wave(b / 2.f);
  p.pelvis = {0.f, 35.f * tw, 0.f};
  p.chest = {10.f, -30.f * tw, 0.f};
  p.rightArm = Arm(45.f, 80.f + 25.f * tw, 95.f);
  p.leftArm = Arm(45.f, 80.f - 25.f * tw, 95.f);
  p.leftLeg.twist = p.rightLeg.twist = -25.f * tw;
  p.rightLeg.toe = 15.f * std::max(tw, 0.f);
  Sink(p, 30.f + 35.f * Tri(b / 8.f));
  return p;
}

// 10. Arm sequence: arms out, palms up, hands to shoulders, to the head, to the hips; a hip
// roll and a hop.
BodyPose ArmSequence(float b) {
  BodyPose p;
  const ArmPose down = Arm(7.f, 0.f, 10.f);
  const ArmPose out = Arm(85.f, 88.f, 0.f);
  const ArmPose palm = Arm(85.f, 88.f, 0.f, 90.f);
  const ArmPose shoulder = Arm(75.f, 115.f, 130.f);
  const ArmPose head = Arm(150.f, 30.f, 140.f);
  const ArmPose hip = Arm(25.f, 60.f, 60.f);
  const ArmPose backHip = Arm(25.f, -70.f, 80.f);
  const ArmPose seq[6] = {out, palm, shoulder, head, hip, backHip};
  // The right arm takes each move on an even beat, the left follows on the odd one after.
  auto armAt = [&](float beat, bool right) {
    int m = Count(beat) - (right ? 0 : 1);
    if (m < 0) return down;
    int k = std::min(m / 2, 5);
    float t = m % 2 == 0 ? Smooth(std::min(Frac(beat) / 0.4f, 1.f)) : 1.f;
    return MixArm(k == 0 ? down : seq[k - 1], seq[k], t);
  };
  if (b < 12.f) {
    p.rightArm = armAt(b, true);
    p.leftArm = armAt(b, false);
    p.pelvis.z = 6.f * Wave(b / 2.f);
  } else {
    p.rightArm = p.leftArm = MixArm(backHip, down, Smooth((b - 14.f) / 1.f));
    p.pelvis = {0.f, 15.f * std::sin(3.14159f * (b - 12.f)),
                10.f * std::cos(3.14159f * (b - 12.f))};
    p.hips = {0.05f * std::sin(3.14159f * (b - 12.f)), 0.f, 0.f};
    if (b > 15.f) p.hips.y = 0.1f * std::sin(3.14159f * (b - 15.f));
  }
  Sink(p, 8.f * DownOnBeat(b));
  return p;
}

// 11. Running man: one knee up while the other foot slides back, arms pumping.
BodyPose RunningMan(float b) {
  BodyPose p;
  float s = Wave(b / 2.f);
  float r = std::max(s, 0.f), l = std::max(-s, 0.f);
  p.rightLeg = SwingLeg(65.f * r - 20.f * l, 90.f * r + 10.f);
  p.leftLeg = SwingLeg(65.f * l - 20.f * r, 90.f * l + 10.f);
  p.rightArm = SwingArm(-40.f * s, 95.f);
  p.leftArm = SwingArm(40.f * s, 95.f);
  p.spine.x = 10.f;
  p.head.x = 8.f * Pulse(b, 0.3f);
  return p;
}

// 12. Hip-hop bounce: deep bounce on every beat, forearms crossing and swinging, head nods.
BodyPose Bounce(float b) {
  BodyPose p;
  float sw = Wave(b / 4.f);
  p.rightArm = Arm(45.f, 105.f + 20.f * sw, 85.f);
  p.leftArm = Arm(40.f, 105.f - 20.f * sw, 85.f);
  p.chest = {8.f * DownOnBeat(b), 15.f * sw, 0.f};
  p.neck.x = 18.f * DownOnBeat(b);
  p.leftLeg = SideLeg(10.f);
  p.rightLeg = SideLeg(10.f);
  p.pelvis.z = 5.f * sw;
  Sink(p, 20.f + 28.f * DownOnBeat(b));
  return p;
}

}  // namespace pelangi::content::dances
