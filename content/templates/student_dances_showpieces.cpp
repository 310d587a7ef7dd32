// Steps, sports and show pieces: moonwalk, cha-cha, arm wave, rock guitar, cheer, star jumps,
// shuffle, salsa, penguin, shadow boxing, airplane, knee slaps and the celebration.
#include "content/templates/dance_moves.h"

namespace pelangi::content::dances {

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

}  // namespace pelangi::content::dances
