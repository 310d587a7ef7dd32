// Internal: an animator's running state. Not for game code.
#pragma once
#include <unordered_map>
#include <vector>

#include "platform/engine/animation.h"

namespace pelangi {

struct JointPose {
  glm::vec3 pos{0.f};
  glm::quat rot{1.f, 0.f, 0.f, 0.f};
};
struct RootPose {
  glm::vec3 pos{0.f};
  glm::quat rot{1.f, 0.f, 0.f, 0.f};
};

// Weighted sums of the root track's pose and of its motion over this frame.
struct RootAccum {
  glm::vec3 absPos{0.f}, deltaPos{0.f};
  glm::vec4 absRot{0.f}, deltaRot{0.f};
  static void AddQ(glm::vec4& sum, const glm::quat& q, float w) {
    glm::vec4 v(q.x, q.y, q.z, q.w);
    if (glm::dot(sum, v) < 0.f) v = -v;
    sum += v * w;
  }
  void Add(const RootPose& abs, const RootPose& delta, float w) {
    absPos += abs.pos * w;
    deltaPos += delta.pos * w;
    AddQ(absRot, abs.rot, w);
    AddQ(deltaRot, delta.rot, w);
  }
  static glm::quat Q(const glm::vec4& v) {
    float len = glm::length(v);
    return len > 1e-9f ? glm::quat(v.w / len, v.x / len, v.y / len, v.z / len)
                       : glm::quat(1.f, 0.f, 0.f, 0.f);
  }
};

// Weighted sum of poses of every bound joint; rotations are summed on one hemisphere and
// normalised at the end (accurate for the small angles between the poses we blend).
struct PoseAccum {
  std::vector<glm::vec4> rot;
  std::vector<glm::vec3> pos;
  std::vector<float> rotW, posW;
  void Reset(size_t n);
  void AddRot(size_t j, const glm::quat& q, float w);
  void AddPos(size_t j, const glm::vec3& p, float w);
  // Resolves into out; joints with less than full weight are filled up from fill.
  void Resolve(const std::vector<JointPose>& fill, std::vector<JointPose>& out) const;
};

struct Playback {
  int state = -1;
  float normTime = 0.f;
};

struct LayerRuntime {
  Playback cur;
  Playback from;  // source of the cross-fade (unless fromSnapshot)
  bool fading = false;
  bool fromSnapshot = false;  // the fade started mid-fade: it fades from the frozen pose
  float fadeElapsed = 0.f, fadeDuration = 0.f;
  float weight = 1.f;
  std::vector<JointPose> pose;      // this layer's last output
  std::vector<JointPose> snapshot;  // frozen source pose of an interrupting fade
  std::vector<char> masked;         // joints this layer drives (1) or not (0)
};

struct IKGoalState {
  glm::vec3 pos{0.f};
  glm::quat rot{1.f, 0.f, 0.f, 0.f};
  float posWeight = 0.f, rotWeight = 0.f;
};

struct Animator::Impl {
  const AnimatorController* ctl = nullptr;  // what params/layers were built for
  std::vector<float> params;                // bools and triggers as 0/1
  std::vector<LayerRuntime> layers;
  std::vector<std::string> warned;

  bool bound = false;
  std::vector<std::string> names;  // bound joints: the controller's, then IK limbs'
  std::vector<Transform*> joints;  // per name (null: not found)
  std::vector<JointPose> rest;     // bind pose
  std::unordered_map<const AnimationClip*, std::vector<int>> channelJoint;
  int bodyRoot = -1;  // index of the body root joint, or -1
  std::array<IKChain, 4> chains;
  std::array<IKGoalState, 4> goals;

  std::array<std::array<Transform*, 3>, 4> chainT{};  // upper, middle, end per goal

  void Sync(const AnimatorController* c);  // parameters and layers for this controller
  void Bind(const Animator& self);         // joints, once the tree is built
  int Param(std::string_view name, AnimatorParameterType want);
  int StateIndex(int layer, std::string_view state, const char* op);
  void StartFade(int layer, int state, float duration);
  float ParamValue(const std::string& name) const;
  void TreeWeights(const BlendTree& t, std::vector<float>& out) const;
  float MotionLength(const Motion& m) const;
  bool MotionLoops(const Motion& m) const;
  void AddClip(const AnimationClip& c, float normTime, float w);
  void AddMotion(const Motion& m, float n0, float n1, float w, RootAccum* root);
  bool Holds(const AnimatorTransition& t, float sourceNormTime) const;
  void Fire(int layer, const AnimatorTransition& t);
  void CheckTransitions(int layer);
  void RunIK(Animator& self, int layer);

  // Scratch buffers, kept to avoid allocating every frame.
  PoseAccum accum;
  std::vector<float> weights;
  mutable std::vector<float> lengthWeights;
  std::vector<JointPose> tmp;
};

}  // namespace pelangi
