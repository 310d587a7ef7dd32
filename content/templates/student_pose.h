// Whole-body poses of a student, in the words a choreographer uses, and clips baked from them.
//
// Angles are degrees. Limbs are aimed rather than rotated joint by joint:
//   arm   raise 0 hangs down, 90 is level, 175 points up; swing 0 is out to the side, 90 in
//         front, -60 behind; elbow bends the forearm (towards the front when the arm hangs);
//         twist turns the arm about its length (positive: thumb outwards)
//   leg   lift 0 stands, 90 is level; swing 90 in front, 0 out to the side, -90 behind;
//         knee bends the shin back; toe points the foot (positive: toes down)
//   body  (pitch forward, yaw right, roll right) for pelvis, spine, chest, neck and head
// Left and right take the same numbers for mirrored poses. With `grounded` the hips drop as
// the knees bend, so the lower foot stays on the floor; `hips` adds an offset on top (metres,
// for a student 1.6 m tall: the clips scale it to each body).
#pragma once
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace pelangi::content::motion {

struct ArmPose {
  float raise = 7.f, swing = 0.f, elbow = 10.f, twist = 0.f, wrist = 0.f;
};
struct LegPose {
  float lift = 0.f, swing = 90.f, knee = 0.f, toe = 0.f, twist = 0.f;
};
struct BodyPose {
  glm::vec3 hips{0.f};
  glm::vec3 pelvis{0.f}, spine{0.f}, chest{0.f}, neck{0.f}, head{0.f};
  ArmPose leftArm, rightArm;
  LegPose leftLeg, rightLeg;
  bool grounded = true;
  glm::vec3 rootPos{0.f};  // the root track: where the whole body stands (metres)
  float rootYaw = 0.f;     // and which way it faces (degrees, right turn positive)
};

inline ArmPose Arm(float raise, float swing, float elbow, float twist = 0.f, float wrist = 0.f) {
  return {raise, swing, elbow, twist, wrist};
}
inline LegPose Leg(float lift, float swing, float knee, float toe = 0.f) {
  return {lift, swing, knee, toe, 0.f};
}
ArmPose SwingArm(float fwd, float elbow, float out = 8.f);  // forward (+) or back (-), degrees
LegPose SwingLeg(float fwd, float knee, float toe = 0.f);   // forward (+) or back (-), degrees

BodyPose Mix(const BodyPose& a, const BodyPose& b, float t);  // every number lerped
float Smooth(float t);                                        // 0..1 eased in and out
float Wave(float phase);                                      // sin of 2π·phase
float Pulse(float phase, float width = 0.25f);                // 1 at whole phases, 0 past width
// Poses at beats, eased from one to the next; the last holds; sampled at `beat`.
struct Keyed {
  struct Key {
    float beat;
    BodyPose pose;
  };
  std::vector<Key> keys;
  Keyed& At(float beat, BodyPose pose) {
    keys.push_back({beat, std::move(pose)});
    return *this;
  }
  BodyPose Sample(float beat) const;
};

// Bakes a clip at 30 keys per second from pose(t), t in seconds. With rootTrack the clip
// carries root motion (the root track of every key); else it has none.
std::shared_ptr<AnimationClip> BakeBody(std::string name, float lengthSeconds, bool loop,
                                        const std::function<BodyPose(float)>& pose,
                                        bool rootTrack = false);

}  // namespace pelangi::content::motion
