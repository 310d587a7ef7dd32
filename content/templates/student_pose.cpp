#include "content/templates/student_pose.h"

#include <algorithm>
#include <cmath>
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/quaternion.hpp>

namespace pelangi::content::motion {
namespace {

// The reference body: a student 1.6 m tall (the skeleton scales every length with height).
constexpr float kHipsHeight = 0.88f;
constexpr float kHipSide = 0.09f, kHipDrop = 0.03f, kThigh = 0.39f, kShin = 0.39f;
constexpr float kAnkleHeight = 0.07f;  // the sole is this far below the ankle joint
constexpr float kKneeRadius = 0.06f;

const glm::vec3 kDown(0.f, -1.f, 0.f);

glm::quat Body(const glm::vec3& pyr) {  // pitch forward, yaw right, roll right
  glm::vec3 r = glm::radians(pyr);
  return glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
         glm::angleAxis(-r.z, glm::vec3(0, 0, 1));
}

// Aims a limb that hangs along -Y: raise away from down, swing round from the side (side = +1
// for the right, -1 for the left) to the front, then twist about its own length.
glm::quat Aim(float raise, float swing, float twist, float side) {
  // Straight up has no unique shortest turn. A negative raise aims the other way round, so a
  // leg swung from front to back passes under the body, not round the side.
  raise = std::clamp(raise, -175.f, 175.f);
  float r = glm::radians(raise), s = glm::radians(swing);
  glm::vec3 dir(side * std::cos(s) * std::sin(r), -std::cos(r), std::sin(s) * std::sin(r));
  glm::quat q = glm::rotation(kDown, glm::normalize(dir));
  return glm::angleAxis(glm::radians(twist) * side, glm::normalize(dir)) * q;
}

glm::quat ArmRot(const ArmPose& a, float side) {
  return Aim(a.raise, a.swing, a.twist, side);
}
glm::quat ElbowRot(const ArmPose& a) {
  return glm::angleAxis(glm::radians(-a.elbow), glm::vec3(1, 0, 0));
}
glm::quat WristRot(const ArmPose& a) {
  return glm::angleAxis(glm::radians(-a.wrist), glm::vec3(1, 0, 0));
}
glm::quat LegRot(const LegPose& l, float side) {
  return Aim(l.lift, l.swing, l.twist, side);
}
glm::quat KneeRot(const LegPose& l) {
  return glm::angleAxis(glm::radians(l.knee), glm::vec3(1, 0, 0));
}
glm::quat FootRot(const LegPose& l) {
  return glm::angleAxis(glm::radians(l.toe), glm::vec3(1, 0, 0));
}

// How far the lowest point of a leg (the sole, or the knee when kneeling) is above the floor
// for the reference body with the hips at hipsY.
float LowestY(const BodyPose& p, const LegPose& l, float side, float hipsY) {
  glm::quat hr = Body(p.pelvis);
  glm::quat thigh = hr * LegRot(l, side);
  glm::vec3 hip = glm::vec3(0, hipsY, 0) + hr * glm::vec3(side * kHipSide, -kHipDrop, 0);
  glm::vec3 knee = hip + thigh * glm::vec3(0, -kThigh, 0);
  glm::vec3 ankle = knee + thigh * KneeRot(l) * glm::vec3(0, -kShin, 0);
  return std::min(ankle.y - kAnkleHeight, knee.y - kKneeRadius);
}

ArmPose MixArm(const ArmPose& a, const ArmPose& b, float t) {
  auto m = [t](float x, float y) { return x + (y - x) * t; };
  return {m(a.raise, b.raise), m(a.swing, b.swing), m(a.elbow, b.elbow), m(a.twist, b.twist),
          m(a.wrist, b.wrist)};
}
LegPose MixLeg(const LegPose& a, const LegPose& b, float t) {
  auto m = [t](float x, float y) { return x + (y - x) * t; };
  return {m(a.lift, b.lift), m(a.swing, b.swing), m(a.knee, b.knee), m(a.toe, b.toe),
          m(a.twist, b.twist)};
}

}  // namespace

ArmPose SwingArm(float fwd, float elbow, float out) {
  return {std::sqrt(fwd * fwd + out * out), glm::degrees(std::atan2(fwd, out)), elbow, 0.f, 0.f};
}
LegPose SwingLeg(float fwd, float knee, float toe) {
  return {fwd, 90.f, knee, toe, 0.f};
}

BodyPose Mix(const BodyPose& a, const BodyPose& b, float t) {
  BodyPose o;
  o.hips = glm::mix(a.hips, b.hips, t);
  o.pelvis = glm::mix(a.pelvis, b.pelvis, t);
  o.spine = glm::mix(a.spine, b.spine, t);
  o.chest = glm::mix(a.chest, b.chest, t);
  o.neck = glm::mix(a.neck, b.neck, t);
  o.head = glm::mix(a.head, b.head, t);
  o.leftArm = MixArm(a.leftArm, b.leftArm, t);
  o.rightArm = MixArm(a.rightArm, b.rightArm, t);
  o.leftLeg = MixLeg(a.leftLeg, b.leftLeg, t);
  o.rightLeg = MixLeg(a.rightLeg, b.rightLeg, t);
  o.grounded = t < 0.5f ? a.grounded : b.grounded;
  o.rootPos = glm::mix(a.rootPos, b.rootPos, t);
  o.rootYaw = a.rootYaw + (b.rootYaw - a.rootYaw) * t;
  return o;
}

float Smooth(float t) {
  t = std::clamp(t, 0.f, 1.f);
  return t * t * (3.f - 2.f * t);
}
float Wave(float phase) {
  return std::sin(6.2831853f * phase);
}
float Pulse(float phase, float width) {
  float f = phase - std::floor(phase);
  float d = std::min(f, 1.f - f) / std::max(width, 1e-3f);
  return d >= 1.f ? 0.f : 0.5f + 0.5f * std::cos(3.14159265f * d);
}

BodyPose Keyed::Sample(float beat) const {
  if (keys.empty()) return {};
  if (beat <= keys.front().beat) return keys.front().pose;
  for (size_t i = 0; i + 1 < keys.size(); ++i)
    if (beat < keys[i + 1].beat) {
      float span = keys[i + 1].beat - keys[i].beat;
      float t = span > 0.f ? (beat - keys[i].beat) / span : 1.f;
      return Mix(keys[i].pose, keys[i + 1].pose, Smooth(t));
    }
  return keys.back().pose;
}

std::shared_ptr<AnimationClip> BakeBody(std::string name, float lengthSeconds, bool loop,
                                        const std::function<BodyPose(float)>& pose,
                                        bool rootTrack) {
  auto clip = AnimationClip::Bake(
      std::move(name), lengthSeconds, loop, 30.f, [&](float t, AnimationClip::PoseWriter& w) {
        BodyPose p = pose(t);
        glm::vec3 hips = p.hips;
        if (p.grounded) {
          hips.y -= std::min(LowestY(p, p.leftLeg, -1.f, kHipsHeight + hips.y),
                             LowestY(p, p.rightLeg, 1.f, kHipsHeight + hips.y));
        }
        w.Move("Hips", hips);
        w.Rotate("Hips", Body(p.pelvis));
        w.Rotate("Spine", Body(p.spine));
        w.Rotate("Chest", Body(p.chest));
        w.Rotate("Neck", Body(p.neck));
        w.Rotate("Head", Body(p.head));
        static const char* const kLimbs[2][6] = {{"LeftUpperArm", "LeftLowerArm", "LeftHand",
                                                  "LeftUpperLeg", "LeftLowerLeg", "LeftFoot"},
                                                 {"RightUpperArm", "RightLowerArm", "RightHand",
                                                  "RightUpperLeg", "RightLowerLeg", "RightFoot"}};
        for (int i = 0; i < 2; ++i) {
          const float side = i == 0 ? -1.f : 1.f;  // the student's left is -X
          const ArmPose& arm = i == 0 ? p.leftArm : p.rightArm;
          const LegPose& leg = i == 0 ? p.leftLeg : p.rightLeg;
          const char* const* n = kLimbs[i];
          w.Rotate(n[0], ArmRot(arm, side));
          w.Rotate(n[1], ElbowRot(arm));
          w.Rotate(n[2], WristRot(arm));
          w.Rotate(n[3], LegRot(leg, side));
          w.Rotate(n[4], KneeRot(leg));
          w.Rotate(n[5], FootRot(leg));
        }
        if (rootTrack)
          w.Root(p.rootPos, glm::angleAxis(glm::radians(p.rootYaw), glm::vec3(0, 1, 0)));
      });
  clip->positionsAreOffsets = true;
  clip->offsetReferenceHeight = kHipsHeight;
  return clip;
}

}  // namespace pelangi::content::motion
