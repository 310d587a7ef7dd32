// Skeletal animation: clips, blend trees, a state machine per character, and inverse kinematics.
//
// An Animator drives the joints under its object (plain child transforms found by name) from an
// AnimatorController: layers of named states, each playing a clip or a blend tree, with
// transitions on float, bool and trigger parameters that cross-fade over a duration.
//
// Each frame, after every OnLateFrame, the engine evaluates every enabled animator in creation
// order (see engine_loop.h):
//   1. transitions are checked and time advances by Time::deltaTime x speed
//   2. the layers' poses are sampled, blended and written to the joints
//   3. root motion: with applyRootMotion, the clip's root track moves and turns the animator's
//      object; without it the root track is shown on the body root joint ("Hips") instead
//   4. for each layer with ikPass: the IK goals are cleared (weight 0), OnAnimatorIK(layer) is
//      called on every enabled behaviour of the animator's object, then both hands and both
//      feet are solved with two-bone IK towards the goals that have a weight
//
// Hidden start-up state: the animation system registers itself with the engine when the first
// animator is created. A controller is built once and then shared, read-only, by any number of
// animators; its clips too.
#pragma once
#include <array>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/core.h"

namespace pelangi {

// ---- clips ------------------------------------------------------------------------------------

// A clip: joint rotations (and optionally positions) sampled at a fixed rate, plus an optional
// root track (the whole body's motion relative to the animator's object). Keys are evenly spaced:
// key k is at time k / frameRate; the last key is at `lengthSeconds`.
class AnimationClip {
 public:
  struct Channel {
    std::string joint;                 // joint object name, e.g. "LeftUpperArm"
    std::vector<glm::quat> rotations;  // local rotations, one per key (empty: not animated)
    std::vector<glm::vec3> positions;  // local positions, one per key (empty: not animated)
  };

  std::string name;
  float lengthSeconds = 1.f;
  float frameRate = 30.f;  // keys per second
  bool loop = true;        // loops: time wraps; else it holds the last key
  // Positions as offsets from each joint's rest position, so one clip fits bodies of any size;
  // with a reference height they also scale with the bound body root's rest height (an offset
  // made for hips 0.88 m high moves hips 0.72 m high by 0.72/0.88 of it).
  bool positionsAreOffsets = false;
  float offsetReferenceHeight = 0.f;  // 0: offsets in metres as they stand
  std::vector<Channel> channels;
  std::vector<glm::vec3> rootPositions;  // root track (empty: no root motion)
  std::vector<glm::quat> rootRotations;

  // Writes one key's pose while baking (see Bake).
  class PoseWriter {
   public:
    void Rotate(std::string_view joint, const glm::quat& localRot);  // the joint's local rotation
    void Move(std::string_view joint, const glm::vec3& localPos);    // the joint's local position
    void Root(const glm::vec3& pos, const glm::quat& rot);           // root track key

   private:
    friend class AnimationClip;
    AnimationClip* clip_ = nullptr;
    size_t key_ = 0;
  };
  // Builds a clip by calling pose(t, writer) for every key from t = 0 to t = length.
  static std::shared_ptr<AnimationClip> Bake(std::string name, float lengthSeconds, bool loop,
                                             float frameRate,
                                             const std::function<void(float, PoseWriter&)>& pose);
  size_t keyCount() const;
  const Channel* FindChannel(std::string_view joint) const;
};

// A blend of clips placed on a line (Simple1D: position.x against parameterX) or a plane
// (Freeform2D: position against (parameterX, parameterY)). The children play in step: one
// normalized time for all, the tree's length the weighted mean of theirs.
class BlendTree {
 public:
  enum class Type { Simple1D, Freeform2D };
  struct Child {
    std::shared_ptr<AnimationClip> clip;
    glm::vec2 position{0.f};
  };

  Type type = Type::Simple1D;
  std::string parameterX, parameterY;
  std::vector<Child> children;

  void Add(std::shared_ptr<AnimationClip> clip, glm::vec2 position) {
    children.push_back({std::move(clip), position});
  }
  // Weights of the children (summing to 1) at p; for Simple1D only p.x counts.
  void Weights(glm::vec2 p, std::vector<float>& out) const;
};

// What a state plays: a clip or a blend tree (exactly one of the two).
struct Motion {
  std::shared_ptr<AnimationClip> clip;
  std::shared_ptr<BlendTree> tree;
  Motion() = default;
  Motion(std::shared_ptr<AnimationClip> c) : clip(std::move(c)) {}
  Motion(std::shared_ptr<BlendTree> t) : tree(std::move(t)) {}
};

// ---- the controller ---------------------------------------------------------------------------

enum class AnimatorParameterType { Float, Bool, Trigger };

struct AnimatorParameter {
  std::string name;
  AnimatorParameterType type = AnimatorParameterType::Float;
  float defaultFloat = 0.f;
  bool defaultBool = false;
};

struct AnimatorCondition {
  enum class Mode { If, IfNot, Greater, Less };  // If/IfNot: bools and triggers
  Mode mode = Mode::If;
  std::string parameter;
  float threshold = 0.f;
};

struct AnimatorTransition {
  std::string to;                             // destination state
  std::vector<AnimatorCondition> conditions;  // all must hold
  bool hasExitTime = false;                   // also wait until the source reaches exitTime
  float exitTime = 1.f;                       // normalized time of the source state
  float durationSeconds = 0.25f;              // cross-fade length
  bool canTransitionToSelf = false;           // any-state transitions only

  AnimatorTransition& When(std::string parameter, AnimatorCondition::Mode mode,
                           float threshold = 0.f) {
    conditions.push_back({mode, std::move(parameter), threshold});
    return *this;
  }
};

struct AnimatorState {
  std::string name;
  Motion motion;
  float speed = 1.f;
  std::vector<AnimatorTransition> transitions;  // checked in order; the first that holds wins

  AnimatorTransition& AddTransition(std::string to, float durationSeconds = 0.25f) {
    transitions.push_back({});
    transitions.back().to = std::move(to);
    transitions.back().durationSeconds = durationSeconds;
    return transitions.back();
  }
};

struct AnimatorLayer {
  std::string name;
  float defaultWeight = 1.f;      // layers above 0 override the ones below by their weight
  bool ikPass = false;            // run OnAnimatorIK and the IK solve for this layer
  std::vector<std::string> mask;  // joints this layer drives; empty: all of them
  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> anyStateTransitions;  // checked before the state's own
  std::string defaultState;                             // empty: the first state

  AnimatorState& AddState(std::string name, Motion motion);
  AnimatorTransition& AddAnyStateTransition(std::string to, float durationSeconds = 0.25f);
  const AnimatorState* FindState(std::string_view name) const;
};

class AnimatorController {
 public:
  std::string name;
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimatorLayer> layers;

  void AddFloat(std::string name, float defaultValue = 0.f);
  void AddBool(std::string name, bool defaultValue = false);
  void AddTrigger(std::string name);
  AnimatorLayer& AddLayer(std::string name);
  int FindParameter(std::string_view name) const;  // index, or -1

  // Joint names animated by any clip of any layer (built on first use; the controller must not
  // change after an animator has used it).
  const std::vector<std::string>& jointNames() const;

 private:
  mutable std::vector<std::string> joints_;
  mutable bool jointsBuilt_ = false;
};

struct AnimatorStateInfo {
  std::string name;            // the state playing, or being faded into
  float normalizedTime = 0.f;  // 0 at the start; counts on past 1 for loops (1.5: half way, 2nd)
  float lengthSeconds = 0.f;   // of one pass of its motion
  bool loop = false;
  bool IsName(std::string_view n) const { return name == n; }
};

// ---- the animator -----------------------------------------------------------------------------

enum class AvatarIKGoal { LeftFoot = 0, RightFoot = 1, LeftHand = 2, RightHand = 3 };

// The three joints of a limb and the side its middle joint bends to (in the animator object's
// space, used when the limb is straight and the bend plane is otherwise undefined).
struct IKChain {
  std::string upper, middle, end;
  glm::vec3 bendHint{0.f, 0.f, 1.f};
};

class Animator : public Behaviour {
 public:
  Animator();
  ~Animator() override;

  std::shared_ptr<const AnimatorController> controller;  // set before the first frame, or Rebind()
  bool applyRootMotion = false;  // root track moves the object (true) or only the body (false)
  float speed = 1.f;             // playback speed of every layer

  // Parameters. Unknown names are reported once per name and ignored.
  void SetFloat(std::string_view name, float value);
  float GetFloat(std::string_view name) const;
  void SetBool(std::string_view name, bool value);
  bool GetBool(std::string_view name) const;
  void SetTrigger(std::string_view name);  // set until a transition consumes it
  void ResetTrigger(std::string_view name);
  bool HasParameter(std::string_view name) const;

  // States. Play switches at once (no fade) and the state name reads back immediately; an
  // unknown state is reported and the animator stays where it is.
  void Play(std::string_view state, int layer = 0, float normalizedTime = 0.f);
  void CrossFade(std::string_view state, float durationSeconds, int layer = 0);
  const std::string& GetCurrentStateName(int layer = 0) const;  // "" without a controller
  AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer = 0) const;
  bool IsInTransition(int layer = 0) const;
  int layerCount() const;
  float GetLayerWeight(int layer) const;
  void SetLayerWeight(int layer, float weight);

  // IK goals in world space, cleared before every OnAnimatorIK; set them there.
  void SetIKPosition(AvatarIKGoal goal, const glm::vec3& worldPos);
  void SetIKRotation(AvatarIKGoal goal, const glm::quat& worldRot);  // the end joint's rotation
  void SetIKPositionWeight(AvatarIKGoal goal, float weight);         // 0..1
  void SetIKRotationWeight(AvatarIKGoal goal, float weight);         // 0..1
  glm::vec3 GetIKPosition(AvatarIKGoal goal) const;
  glm::quat GetIKRotation(AvatarIKGoal goal) const;
  float GetIKPositionWeight(AvatarIKGoal goal) const;
  float GetIKRotationWeight(AvatarIKGoal goal) const;
  // The limbs IK solves. Defaults: LeftUpperLeg/LeftLowerLeg/LeftFoot, the right leg likewise,
  // LeftUpperArm/LeftLowerArm/LeftHand and the right arm likewise; knees bend forward (+Z),
  // elbows back (-Z).
  void SetIKChain(AvatarIKGoal goal, IKChain chain);
  const IKChain& GetIKChain(AvatarIKGoal goal) const;

  Transform* GetBoneTransform(std::string_view joint) const;  // a bound joint, or null
  const std::string& bodyRootJoint() const { return bodyRoot_; }
  void SetBodyRootJoint(std::string joint);  // where the root track shows without root motion

  // Evaluates now by dt seconds (the engine calls this once a frame; tests may call it).
  void Update(float dtSeconds);
  // Finds the joints again and restarts every layer in its default state (after the controller
  // or the joint tree changed).
  void Rebind();

  void OnCreate() override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  std::string bodyRoot_ = "Hips";
};

// Two-bone IK on three joints (upper, middle, end), in world space: turns upper and middle so
// that end reaches target, or as near as the limb allows along the line towards it. The bend
// plane is that of the current pose, or through hint when the limb is straight. positionWeight
// blends between the current and the solved pose. Exposed for tests and tools.
void SolveTwoBoneIK(Transform& upper, Transform& middle, Transform& end, const glm::vec3& target,
                    const glm::vec3& hintDir, float positionWeight);

}  // namespace pelangi
