// Thirty dances for the students, each its own choreography: claps, points, waves, jumps,
// spins, steps, martial and Indonesian moves. Every dance is written in beats at its own tempo
// and returns to where and how it started, so it loops without a seam.
#include <algorithm>
#include <cmath>

#include "content/templates/student_animator.h"
#include "content/templates/student_pose.h"

namespace pelangi::content {
namespace {
using namespace motion;

struct Dance {
  float bpm;
  float beats;
  bool travels;  // has a root track (turns or steps away and back)
  BodyPose (*pose)(float beat);
};

float Frac(float b) {
  return b - std::floor(b);
}
int Count(float b) {
  return int(std::floor(b));
}
float Tri(float phase) {
  return 1.f - 2.f * std::fabs(Frac(phase) - 0.5f);
}  // 0..1..0
float DownOnBeat(float b) {
  return 0.5f + 0.5f * std::cos(6.2831853f * b);
}

ArmPose MixArm(const ArmPose& a, const ArmPose& b, float t);

// Bends both knees by k degrees with the thighs and feet following, so the body sinks.
void Sink(BodyPose& p, float k) {
  for (LegPose* l : {&p.leftLeg, &p.rightLeg}) {
    l->lift += k * 0.5f;
    l->knee += k;
    l->toe -= k * 0.5f;
  }
  p.spine.x += k * 0.12f;
}
// Both arms between open (0) and meeting in a clap in front of the chest (1).
void Clap(BodyPose& p, float closed, float height = 55.f) {
  ArmPose open = Arm(height - 10.f, 45.f, 75.f), shut = Arm(height, 98.f, 55.f);
  p.leftArm = p.rightArm = MixArm(open, shut, closed);
}
// A leg stepped out to one side by `out` degrees.
LegPose SideLeg(float out, float knee = 0.f) {
  return Leg(out, 0.f, knee, 0.f);
}
ArmPose HandOnHip() {
  return Arm(30.f, -25.f, 100.f, 30.f);
}

ArmPose MixArm(const ArmPose& a, const ArmPose& b, float t) {
  BodyPose pa, pb;
  pa.leftArm = a;
  pb.leftArm = b;
  return Mix(pa, pb, t).leftArm;
}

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

// 17. Moonwalk: gliding backwards a metre, then strolling back to the start.
BodyPose Moonwalk(float b) {
  BodyPose p;
  if (b < 8.f) {
    float s = Frac(b);
    bool right = Count(b) % 2 == 0;
    // The heel-up foot flattens and slides back while the other rises onto its toes.
    LegPose slide = SwingLeg(-12.f * s, 5.f), heel = SwingLeg(8.f - 12.f * s, 35.f, -20.f);
    p.rightLeg = right ? heel : slide;
    p.leftLeg = right ? slide : heel;
    p.rootPos.z = -1.2f * b / 8.f;
    p.rightArm = Arm(140.f, 60.f, 135.f);  // a hand at the brim of a hat
    p.leftArm = SwingArm(10.f * Wave(b), 20.f);
    p.chest.x = 5.f;
  } else {
    float t = (b - 8.f) / 8.f;
    p.rootPos.z = -1.2f * (1.f - t);
    float ph = (b - 8.f) / 2.f;
    p.rightLeg = SwingLeg(22.f * Wave(ph), 10.f + 25.f * std::max(std::cos(6.2832f * ph), 0.f));
    p.leftLeg = SwingLeg(-22.f * Wave(ph), 10.f + 25.f * std::max(-std::cos(6.2832f * ph), 0.f));
    p.rightArm = SwingArm(-15.f * Wave(ph), 20.f);
    p.leftArm = SwingArm(15.f * Wave(ph), 20.f);
    p.chest.z = 6.f * Wave(ph);  // a swagger
    p.head.x = 6.f * DownOnBeat(b);
  }
  return p;
}

// 18. Cha-cha: rock forward, rock back, a quick triple step to the side; then the mirror.
BodyPose ChaCha(float b) {
  BodyPose p;
  int n = Count(b) % 8;
  float f = Frac(b);
  float side = n < 4 ? 1.f : -1.f;
  LegPose& lead = side > 0 ? p.leftLeg : p.rightLeg;
  LegPose& other = side > 0 ? p.rightLeg : p.leftLeg;
  int m = n % 4;
  if (m == 0) lead = SwingLeg(25.f * std::sin(3.14159f * f), 5.f);
  if (m == 1) lead = SwingLeg(-20.f * std::sin(3.14159f * f), 5.f);
  if (m >= 2) {  // cha-cha-cha
    float q = Frac(b * 1.5f);
    other = SideLeg(12.f * std::sin(3.14159f * q), 20.f * std::sin(3.14159f * q));
  }
  p.pelvis = {0.f, 10.f * side * (m == 0 ? 1.f : -1.f), 12.f * Wave(b / 2.f)};
  p.hips.x = 0.05f * Wave(b / 2.f);
  p.rightArm = Arm(50.f, 40.f + 20.f * Wave(b / 2.f), 90.f);
  p.leftArm = Arm(50.f, 40.f - 20.f * Wave(b / 2.f), 90.f);
  p.chest.z = -6.f * Wave(b / 2.f);
  return p;
}

// 19. Arm wave: a ripple that runs from the left hand through the shoulders to the right
// hand and back, the body rolling with it.
BodyPose ArmWave(float b) {
  BodyPose p;
  float ph = b / 4.f;  // one ripple per four beats, left to right then right to left
  auto bump = [](float x) { return std::exp(-x * x * 18.f); };
  float pos = Tri(ph) * 2.f - 1.f;  // -1: at the left hand, 1: at the right hand
  float lHand = bump(pos + 1.f), lElbow = bump(pos + 0.6f), mid = bump(pos);
  float rElbow = bump(pos - 0.6f), rHand = bump(pos - 1.f);
  p.leftArm = Arm(88.f + 15.f * lElbow, 0.f, 40.f * lElbow, 0.f, -45.f * lHand + 25.f * lElbow);
  p.rightArm = Arm(88.f + 15.f * rElbow, 0.f, 40.f * rElbow, 0.f, -45.f * rHand + 25.f * rElbow);
  p.chest = {0.f, 0.f, -10.f * pos * mid - 8.f * pos};
  p.neck = {0.f, 0.f, 8.f * pos};
  p.head = {0.f, 15.f * pos, 0.f};
  p.spine.x = 8.f * Wave(b / 2.f);
  Sink(p, 10.f * DownOnBeat(b));
  return p;
}

// 20. Rock guitar: head banging, an air guitar strummed fast, a jump with a kick.
BodyPose AirGuitar(float b) {
  BodyPose p;
  p.leftArm = Arm(45.f, 70.f, 60.f, -30.f);
  p.rightArm = Arm(28.f, 95.f, 95.f, 0.f, 35.f * std::sin(6.2831853f * b * 2.f));
  p.neck.x = 30.f * DownOnBeat(b);
  p.head.x = 10.f * DownOnBeat(b);
  p.spine.x = 12.f;
  p.leftLeg = SideLeg(14.f);
  p.rightLeg = SideLeg(14.f);
  Sink(p, 18.f + 8.f * DownOnBeat(b));
  if (b >= 12.f && b < 14.f) {  // the jump and kick
    float a = std::sin(3.14159f * (b - 12.f) / 2.f);
    p.hips.y = 0.25f * a;
    p.rightLeg = Leg(70.f * a, 60.f, 90.f * a);
    p.leftLeg = SwingLeg(-20.f * a, 100.f * a);
    p.rightArm = MixArm(p.rightArm, Arm(170.f, 10.f, 10.f), a);
    p.grounded = a < 0.05f;
  }
  return p;
}

// 21. Cheer: sharp arm shapes (high V, T, low V, diagonals, punches), a high kick and claps.
BodyPose Cheer(float b) {
  BodyPose highV, t, lowV, diagR, diagL, punch, kick, clap;
  highV.leftArm = highV.rightArm = Arm(155.f, 20.f, 0.f);
  t.leftArm = t.rightArm = Arm(90.f, 0.f, 0.f);
  lowV.leftArm = lowV.rightArm = Arm(40.f, 10.f, 0.f);
  diagR.rightArm = Arm(150.f, 10.f, 0.f);
  diagR.leftArm = Arm(40.f, 0.f, 0.f);
  diagL.leftArm = Arm(150.f, 10.f, 0.f);
  diagL.rightArm = Arm(40.f, 0.f, 0.f);
  punch.rightArm = Arm(170.f, 20.f, 0.f);
  punch.leftArm = HandOnHip();
  kick = highV;
  kick.rightLeg = Leg(95.f, 90.f, 0.f, 30.f);
  kick.spine.x = -5.f;
  Clap(clap, 1.f, 80.f);
  const BodyPose* seq[16] = {&highV, &highV, &t,    &t,    &lowV, &lowV, &diagR, &diagL,
                             &punch, &punch, &clap, &clap, &kick, &t,    &clap,  &lowV};
  int n = Count(b) % 16;
  float s = Smooth(std::min(Frac(b) / 0.2f, 1.f));
  BodyPose p = Mix(*seq[(n + 15) % 16], *seq[n], s);
  p.head.x = -5.f;
  Sink(p, 6.f * DownOnBeat(b));
  return p;
}

// 22. Star jumps: crouch and leap into a star twice, then two jumps of a half turn each.
BodyPose StarJumps(float b) {
  BodyPose p;
  float f = Frac(b / 2.f) * 2.f;  // 0..2 within each jump
  float crouch = f < 0.6f ? Smooth(f / 0.6f) : f > 1.6f ? Smooth((2.f - f) / 0.4f) * 0.6f : 0.f;
  float air = f > 0.6f && f < 1.4f ? std::sin(3.14159f * (f - 0.6f) / 0.8f) : 0.f;
  p.leftArm = p.rightArm = MixArm(SwingArm(-40.f, 20.f, 20.f), Arm(140.f, 20.f, 0.f), air);
  p.leftLeg = p.rightLeg = SideLeg(30.f * air);
  p.hips.y = 0.3f * air;
  Sink(p, 70.f * crouch);
  p.spine.x += -8.f * air;
  int jump = Count(b / 2.f);
  if (jump >= 4 && jump < 6) {  // half turns in the air, in place of the star
    p.leftLeg = p.rightLeg = Leg(20.f * air, 90.f, 40.f * air);
    p.leftArm = p.rightArm = Arm(60.f, 100.f, 100.f);
  }
  float turns = std::clamp((b - 8.f - 1.2f) / 0.8f, 0.f, 1.f) +
                std::clamp((b - 10.f - 1.2f) / 0.8f, 0.f, 1.f);
  p.rootYaw = 180.f * std::min(turns, 2.f);
  if (b >= 12.f) p.rootYaw = 360.f;  // and it stays round; 360 is where it began
  return p;
}

// 23. Shuffle: fast heel-and-toe kicks, a T-step out to the side, the feet sliding.
BodyPose Shuffle(float b) {
  BodyPose p;
  float h = Wave(b);  // twice as fast as most
  bool tStep = Count(b / 4.f) % 2 == 1;
  p.rightLeg = tStep ? SideLeg(30.f * std::max(h, 0.f), 10.f)
                     : SwingLeg(30.f * std::max(h, 0.f), 15.f, -25.f);
  p.leftLeg = SwingLeg(-12.f * std::max(h, 0.f) + 25.f * std::max(-h, 0.f),
                       30.f * std::max(-h, 0.f), -20.f * std::max(-h, 0.f));
  p.rightArm = SwingArm(-25.f * h, 95.f, 20.f);
  p.leftArm = SwingArm(25.f * h, 95.f, 20.f);
  p.rootPos.x = tStep ? 0.15f * std::sin(3.14159f * Frac(b / 4.f)) : 0.f;
  p.pelvis.y = tStep ? 25.f * h : 0.f;
  p.hips.y = 0.04f * Pulse(b * 2.f, 0.3f);
  p.spine.x = 8.f;
  return p;
}

// 24. Salsa: side basic with swaying hips, then a full turn under a raised hand.
BodyPose Salsa(float b) {
  BodyPose p;
  float side = Wave(b / 4.f);
  p.leftLeg = SideLeg(14.f * std::max(-side, 0.f), 10.f);
  p.rightLeg = SideLeg(14.f * std::max(side, 0.f), 10.f);
  p.pelvis = {0.f, 8.f * side, 14.f * Wave(b / 2.f)};
  p.hips.x = 0.06f * side;
  p.rightArm = Arm(45.f, 70.f, 90.f);
  p.leftArm = Arm(45.f, 70.f, 90.f);
  float turn = Smooth(std::clamp((b - 8.f) / 4.f, 0.f, 1.f));
  p.rootYaw = 360.f * turn;
  if (b > 7.5f && b < 12.5f) {
    float up = Smooth(std::min((b - 7.5f) / 0.5f, 1.f) * std::min((12.5f - b) / 0.5f, 1.f));
    p.rightArm = MixArm(p.rightArm, Arm(170.f, 40.f, 35.f), up);
    p.leftArm = MixArm(p.leftArm, Arm(60.f, 10.f, 30.f), up);
    p.leftLeg.toe = p.rightLeg.toe = 20.f * up;
  }
  p.chest.z = -8.f * Wave(b / 2.f);
  p.head.y = 12.f * side;
  Sink(p, 14.f);
  return p;
}

// 25. Penguin: stiff arms with flat hands out, waddling round a small circle.
BodyPose Penguin(float b) {
  BodyPose p;
  float w = Wave(b / 2.f);
  p.leftArm = p.rightArm = Arm(22.f, -10.f, 0.f, 0.f, -70.f);
  p.pelvis = {0.f, 0.f, 12.f * w};
  p.chest.z = -8.f * w;
  p.leftLeg = SwingLeg(8.f * std::max(w, 0.f), 12.f * std::max(w, 0.f));
  p.rightLeg = SwingLeg(8.f * std::max(-w, 0.f), 12.f * std::max(-w, 0.f));
  p.head = {5.f * DownOnBeat(b), 0.f, 10.f * w};
  float a = 6.2831853f * b / 16.f;  // once round a circle half a metre across
  p.rootYaw = -glm::degrees(a);
  p.rootPos = {-0.25f * (1.f - std::cos(a)), 0.f, 0.25f * std::sin(a)};
  return p;
}

// 26. Shadow boxing: guard up, bouncing on the toes, jab, cross, hook, uppercut, bob and weave.
BodyPose ShadowBox(float b) {
  BodyPose p;
  const ArmPose guard = Arm(35.f, 75.f, 135.f);
  p.leftArm = p.rightArm = guard;
  p.leftLeg = SwingLeg(12.f, 15.f);
  p.rightLeg = SwingLeg(-12.f, 15.f, 15.f);
  p.pelvis.y = 20.f;
  p.chest.y = -10.f;
  float hit = std::sin(3.14159f * std::min(Frac(b) / 0.5f, 1.f));
  switch (Count(b) % 8) {
    case 0:
      p.leftArm = MixArm(guard, Arm(88.f, 85.f, 3.f), hit);
      break;  // jab
    case 1:
      p.rightArm = MixArm(guard, Arm(88.f, 95.f, 3.f), hit);  // cross
      p.chest.y = -10.f - 30.f * hit;
      break;
    case 2:
      p.leftArm = MixArm(guard, Arm(88.f, 60.f, 95.f), hit);  // hook
      p.chest.y = -10.f + 35.f * hit;
      break;
    case 3:
      p.rightArm = MixArm(guard, Arm(70.f, 90.f, 120.f, -40.f), hit);  // uppercut
      Sink(p, 20.f * (1.f - hit));
      break;
    case 4:
    case 5: {  // bob and weave
      float wv = Wave((b - 4.f) / 2.f);
      p.spine = {20.f * std::fabs(wv), 0.f, 25.f * wv};
      Sink(p, 40.f * std::fabs(wv));
      break;
    }
    default:
      break;
  }
  p.hips.y += 0.03f * Pulse(b * 2.f, 0.3f);
  return p;
}

// 27. Airplane: arms out as wings, banking, running round a wide circle.
BodyPose Airplane(float b) {
  BodyPose p = BodyPose{};
  float a = 6.2831853f * b / 16.f;
  p.rootYaw = -glm::degrees(a);  // a left-hand circle, 1.2 m across
  p.rootPos = {-0.6f * (1.f - std::cos(a)), 0.f, 0.6f * std::sin(a)};
  float bank = -18.f + 10.f * Wave(b / 4.f);
  p.leftArm = p.rightArm = Arm(88.f, 0.f, 5.f);
  p.chest = {12.f, 0.f, bank};
  p.spine.z = bank * 0.5f;
  p.head = {-10.f, -15.f, -bank * 0.5f};
  float s = Wave(b / 1.f);
  p.rightLeg = SwingLeg(18.f * s, 10.f + 35.f * std::max(std::cos(6.2832f * b), 0.f));
  p.leftLeg = SwingLeg(-18.f * s, 10.f + 35.f * std::max(-std::cos(6.2832f * b), 0.f));
  return p;
}

// 28. Knee slaps: a knee comes up and the other hand slaps it, a clap between, side by side;
// a hop at the end of each phrase.
BodyPose KneeSlap(float b) {
  BodyPose p;
  int n = Count(b) % 4;
  float f = Frac(b);
  float up = std::sin(3.14159f * f);
  if (n == 0 || n == 2) {
    bool rightKnee = n == 0;
    LegPose knee = Leg(75.f * up, 90.f, 95.f * up);
    ArmPose slap = MixArm(Arm(50.f, 60.f, 80.f), Arm(40.f, 135.f, 25.f), up);
    (rightKnee ? p.rightLeg : p.leftLeg) = knee;
    (rightKnee ? p.leftArm : p.rightArm) = slap;
    (rightKnee ? p.rightArm : p.leftArm) = Arm(60.f, 0.f, 40.f);
    p.spine.x = 15.f * up;
    p.chest.y = (rightKnee ? 15.f : -15.f) * up;
  } else {
    Clap(p, Pulse(f - 0.5f, 0.3f), 65.f);
  }
  if (Count(b) % 8 == 7) p.hips.y = 0.12f * up;
  return p;
}

// 29. Celebration: fists pumping in turn, little hops, then both fists up jumping.
BodyPose Celebrate(float b) {
  BodyPose p;
  const ArmPose fistUp = Arm(165.f, 20.f, 10.f), fistDown = Arm(95.f, 20.f, 125.f);
  float pump = Smooth(Tri(b));
  bool right = Count(b / 2.f) % 2 == 0;
  p.rightArm = MixArm(fistDown, fistUp, right ? pump : 0.f);
  p.leftArm = MixArm(fistDown, fistUp, right ? 0.f : pump);
  p.head = {-15.f * pump, right ? 15.f : -15.f, 0.f};
  float hop = Frac(b) < 0.5f ? std::sin(3.14159f * Frac(b) * 2.f) : 0.f;
  p.hips.y = 0.07f * hop;
  if (b >= 8.f && b < 12.f) {
    p.leftArm = p.rightArm = MixArm(fistDown, fistUp, pump);
    p.hips.y = 0.2f * hop;
    p.leftLeg = p.rightLeg = Leg(30.f * hop, 90.f, 70.f * hop);
  }
  p.spine.x = -8.f * pump;
  Sink(p, 15.f * (1.f - hop));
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

const Dance kDances[kStudentDanceCount] = {
    {112, 16, false, ClapStep},    {118, 16, false, Disco},        {90, 16, false, HandsInTheAir},
    {100, 16, false, Robot},       {120, 16, false, JumpingJacks}, {100, 16, true, Spin},
    {130, 16, false, Floss},       {126, 16, false, Chicken},      {140, 16, false, Twist},
    {103, 16, false, ArmSequence}, {120, 16, false, RunningMan},   {95, 16, false, Bounce},
    {96, 16, true, Silat},         {84, 16, false, Jaipong},       {132, 16, false, Saman},
    {100, 16, false, Kecak},       {100, 16, true, Moonwalk},      {120, 16, false, ChaCha},
    {96, 16, false, ArmWave},      {140, 16, false, AirGuitar},    {116, 16, false, Cheer},
    {108, 16, true, StarJumps},    {128, 16, true, Shuffle},       {100, 16, true, Salsa},
    {112, 16, true, Penguin},      {120, 16, false, ShadowBox},    {100, 16, true, Airplane},
    {126, 16, false, KneeSlap},    {132, 16, false, Celebrate},    {120, 32, true, PocoPoco},
};

}  // namespace

const std::vector<std::shared_ptr<AnimationClip>>& StudentDanceClips() {
  static const std::vector<std::shared_ptr<AnimationClip>> clips = [] {
    std::vector<std::shared_ptr<AnimationClip>> out;
    for (int i = 0; i < kStudentDanceCount; ++i) {
      const Dance& d = kDances[i];
      const float secondsPerBeat = 60.f / d.bpm;
      auto fn = d.pose;
      out.push_back(BakeBody(
          "Dance " + std::to_string(i + 1), d.beats * secondsPerBeat, true,
          [fn, secondsPerBeat](float t) { return fn(t / secondsPerBeat); }, d.travels));
    }
    return out;
  }();
  return clips;
}

}  // namespace pelangi::content
