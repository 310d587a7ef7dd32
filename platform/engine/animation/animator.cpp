// The animator: parameters, the state machine with cross-fades, pose evaluation, root motion.
#include <algorithm>
#include <cmath>

#include "platform/engine/animation/animation_system.h"
#include "platform/engine/animation/animator_impl.h"
#include "platform/engine/log.h"

namespace pelangi {

// ---- pose accumulation ------------------------------------------------------------------------

void PoseAccum::Reset(size_t n) {
  // The weights start at zero too, so a joint that nothing adds to comes out of Resolve exactly as
  // the fill pose.
  rot.assign(n, glm::vec4(0.f));
  pos.assign(n, glm::vec3(0.f));
  rotW.assign(n, 0.f);
  posW.assign(n, 0.f);
}
// Sums weighted quaternions as plain 4-vectors; Resolve normalizes the sum. q and -q are the same
// rotation, so without the sign flip two nearly equal poses could cancel out.
void PoseAccum::AddRot(size_t j, const glm::quat& q, float w) {
  glm::vec4 v(q.x, q.y, q.z, q.w);
  if (rotW[j] > 0.f && glm::dot(rot[j], v) < 0.f) v = -v;  // the same hemisphere as the sum
  rot[j] += v * w;
  rotW[j] += w;
}
void PoseAccum::AddPos(size_t j, const glm::vec3& p, float w) {
  pos[j] += p * w;
  posW[j] += w;
}
// Turns the weighted sums into one pose per joint. Weight missing from 1 is made up from fill: a
// joint with total weight 0.4 ends as 0.4 of the animation and 0.6 of fill.
void PoseAccum::Resolve(const std::vector<JointPose>& fill, std::vector<JointPose>& out) const {
  out.resize(fill.size());
  for (size_t j = 0; j < fill.size(); ++j) {
    glm::vec4 r = rot[j];
    if (rotW[j] < 1.f) {
      glm::vec4 f(fill[j].rot.x, fill[j].rot.y, fill[j].rot.z, fill[j].rot.w);
      if (glm::dot(r, f) < 0.f) f = -f;
      r += f * (1.f - rotW[j]);
    }
    float len = glm::length(r);
    // glm::quat takes w first, while the sum is stored x, y, z, w. A sum of almost no length has
    // no direction to normalize, so the fill rotation stands in.
    out[j].rot = len > 1e-9f ? glm::quat(r.w / len, r.x / len, r.y / len, r.z / len) : fill[j].rot;
    // Rotations are normalized whatever their weight, but positions must be divided by it once it
    // reaches 1, or a total of 1.01 would stretch the body.
    out[j].pos = posW[j] < 1.f ? pos[j] + fill[j].pos * (1.f - posW[j]) : pos[j] / posW[j];
  }
}

namespace {

// Has static lifetime, so GetCurrentStateName can return a reference to it when there is no state.
const std::string kEmpty;

// Interpolates linearly and renormalizes, going the short way round: b is negated when it lies in
// the opposite hemisphere from a.
glm::quat Nlerp(const glm::quat& a, glm::quat b, float t) {
  if (glm::dot(a, b) < 0.f) b = -b;
  glm::quat q(a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t,
              a.z + (b.z - a.z) * t);
  return glm::normalize(q);
}

// Where a normalized time falls in a clip: key index, the next one, and the fraction between.
struct KeyAt {
  size_t k0, k1;
  float a;
};
// keys must be at least 1, since keys - 1 is unsigned; both callers rule out zero first. With 31
// keys, a looping clip at 1.25 wraps to 0.25, so f is 7.5: keys 7 and 8, half way between.
KeyAt Locate(const AnimationClip& c, float normTime, size_t keys) {
  float n = c.loop ? normTime - std::floor(normTime) : std::clamp(normTime, 0.f, 1.f);
  float f = n * float(keys - 1);
  size_t k0 = std::min(size_t(std::max(f, 0.f)), keys - 1);
  // On the last key both indices are the same, which holds that key instead of reading past the
  // end.
  size_t k1 = std::min(k0 + 1, keys - 1);
  return {k0, k1, f - float(k0)};
}

// Rotations are read with indices worked out from the position count, so both root tracks need the
// same number of keys.
RootPose RootAt(const AnimationClip& c, float normTime) {
  if (c.rootPositions.empty()) return {};
  KeyAt k = Locate(c, normTime, c.rootPositions.size());
  return {glm::mix(c.rootPositions[k.k0], c.rootPositions[k.k1], k.a),
          Nlerp(c.rootRotations[k.k0], c.rootRotations[k.k1], k.a)};
}
// The inverse of Compose: Compose(a, Rel(a, b)) gives b back.
RootPose Rel(const RootPose& a, const RootPose& b) {  // b seen from a
  glm::quat inv = glm::inverse(a.rot);
  return {inv * (b.pos - a.pos), glm::normalize(inv * b.rot)};
}
RootPose Compose(const RootPose& x, const RootPose& y) {
  return {x.pos + x.rot * y.pos, glm::normalize(x.rot * y.rot)};
}
// The root's motion from normalized time n0 to n1, across loop ends.
RootPose RootDelta(const AnimationClip& c, float n0, float n1) {
  if (c.rootPositions.empty()) return {};
  if (!c.loop || n1 <= n0) return Rel(RootAt(c, n0), RootAt(c, n1));
  // Counts the loop ends crossed. From 0.9 to 2.2 there are two: the path is 0.9 to the end, one
  // whole lap, then the start to 0.2, which makes 1.3 laps.
  int cycles = int(std::floor(n1)) - int(std::floor(n0));
  if (cycles <= 0) return Rel(RootAt(c, n0), RootAt(c, n1));
  RootPose start{c.rootPositions.front(), c.rootRotations.front()};
  RootPose end{c.rootPositions.back(), c.rootRotations.back()};
  // The pieces are composed rather than added, because each one starts in the direction the
  // previous one left the body facing.
  RootPose d = Rel(RootAt(c, n0), end);
  RootPose lap = Rel(start, end);
  // The cap bounds the work when one step spans a huge number of laps; laps beyond it add no
  // motion.
  for (int i = 1; i < std::min(cycles, 64); ++i) d = Compose(d, lap);
  return Compose(d, Rel(start, RootAt(c, n1 - std::floor(n1))));
}

}  // namespace

// ---- the animator -----------------------------------------------------------------------------

Animator::Animator() : impl_(std::make_unique<Impl>()) {
  impl_->chains[int(AvatarIKGoal::LeftFoot)] = {
      "LeftUpperLeg", "LeftLowerLeg", "LeftFoot", {0, 0, 1}};
  impl_->chains[int(AvatarIKGoal::RightFoot)] = {
      "RightUpperLeg", "RightLowerLeg", "RightFoot", {0, 0, 1}};
  impl_->chains[int(AvatarIKGoal::LeftHand)] = {
      "LeftUpperArm", "LeftLowerArm", "LeftHand", {0, 0, -1}};
  impl_->chains[int(AvatarIKGoal::RightHand)] = {
      "RightUpperArm", "RightLowerArm", "RightHand", {0, 0, -1}};
  // The system stores the raw pointer and updates animators in the order they were added, so
  // construction order is evaluation order.
  AnimationSystem::Get().Add(this);
}

Animator::~Animator() {
  // Must happen before the object is gone, as the system's list would otherwise keep a dangling
  // pointer.
  AnimationSystem::Get().Remove(this);
}

void Animator::OnCreate() {
  impl_->Sync(controller.get());
}

// Reloads the run-time state when the controller pointer has changed. Parameter and state calls go
// through here first, so a newly assigned controller takes effect at the next call, and values set
// under the old one are dropped.
void Animator::Impl::Sync(const AnimatorController* c) {
  if (ctl == c) return;
  ctl = c;
  // Joints, clip maps and masks belong to the old controller; the next Bind rebuilds them.
  bound = false;
  params.clear();
  layers.clear();
  warned.clear();
  if (!c) return;
  // Every parameter is kept as a float at the same index as in the controller; bools and triggers
  // are 0 or 1.
  for (auto& p : c->parameters)
    params.push_back(p.type == AnimatorParameterType::Float ? p.defaultFloat
                                                            : (p.defaultBool ? 1.f : 0.f));
  layers.resize(c->layers.size());
  for (size_t i = 0; i < c->layers.size(); ++i) {
    const AnimatorLayer& L = c->layers[i];
    // Stays 0, the first state, when defaultState is empty or matches nothing.
    int def = 0;
    for (size_t s = 0; s < L.states.size(); ++s)
      if (L.states[s].name == L.defaultState) def = int(s);
    // State -1 marks a layer without states; evaluation and the getters test for it before
    // indexing.
    layers[i].cur = {L.states.empty() ? -1 : def, 0.f};
    // The base layer has nothing below it to blend with, so its weight is fixed at 1 whatever its
    // default says.
    layers[i].weight = i == 0 ? 1.f : L.defaultWeight;
  }
}

// Looks up a parameter's index and checks its type, returning -1 on a mismatch. A trigger also
// passes as a bool, so SetBool and GetBool work on triggers, but a bool does not pass as a
// trigger.
int Animator::Impl::Param(std::string_view name, AnimatorParameterType want) {
  int i = ctl ? ctl->FindParameter(name) : -1;
  bool ok = i >= 0 && (ctl->parameters[size_t(i)].type == want ||
                       (want == AnimatorParameterType::Bool &&
                        ctl->parameters[size_t(i)].type == AnimatorParameterType::Trigger));
  if (ok) return i;
  // One warning per name, whatever type was asked for, keeps a call made every frame from flooding
  // the log. Sync empties the list, so a new controller warns afresh.
  if (ctl && std::find(warned.begin(), warned.end(), name) == warned.end()) {
    warned.emplace_back(name);
    Log::Warning("Animator: no " +
                 std::string(want == AnimatorParameterType::Float  ? "float"
                             : want == AnimatorParameterType::Bool ? "bool"
                                                                   : "trigger") +
                 " parameter '" + std::string(name) + "' in '" + ctl->name + "'");
  }
  return -1;
}

void Animator::SetFloat(std::string_view n, float v) {
  impl_->Sync(controller.get());
  // Values that are not finite are dropped, keeping the old value, since they would spread into
  // blend weights and from there into every joint.
  if (int i = impl_->Param(n, AnimatorParameterType::Float); i >= 0 && std::isfinite(v))
    impl_->params[size_t(i)] = v;
}
float Animator::GetFloat(std::string_view n) const {
  // Reading syncs as well, so a getter called right after the controller is assigned returns that
  // controller's defaults.
  impl_->Sync(controller.get());
  int i = impl_->Param(n, AnimatorParameterType::Float);
  return i >= 0 ? impl_->params[size_t(i)] : 0.f;
}
void Animator::SetBool(std::string_view n, bool v) {
  impl_->Sync(controller.get());
  if (int i = impl_->Param(n, AnimatorParameterType::Bool); i >= 0) impl_->params[size_t(i)] = v;
}
bool Animator::GetBool(std::string_view n) const {
  impl_->Sync(controller.get());
  int i = impl_->Param(n, AnimatorParameterType::Bool);
  return i >= 0 && impl_->params[size_t(i)] != 0.f;
}
void Animator::SetTrigger(std::string_view n) {
  impl_->Sync(controller.get());
  if (int i = impl_->Param(n, AnimatorParameterType::Trigger); i >= 0) impl_->params[size_t(i)] = 1;
}
void Animator::ResetTrigger(std::string_view n) {
  impl_->Sync(controller.get());
  if (int i = impl_->Param(n, AnimatorParameterType::Trigger); i >= 0) impl_->params[size_t(i)] = 0;
}
// Asks the controller directly, so a missing name can be probed without logging a warning.
bool Animator::HasParameter(std::string_view n) const {
  return controller && controller->FindParameter(n) >= 0;
}

// ---- states -----------------------------------------------------------------------------------

int Animator::Impl::StateIndex(int layer, std::string_view state, const char* op) {
  if (!ctl || layer < 0 || layer >= int(layers.size())) {
    Log::Warning(std::string("Animator.") + op + ": no layer " + std::to_string(layer) +
                 " to play '" + std::string(state) + "'");
    return -1;
  }
  const auto& states = ctl->layers[size_t(layer)].states;
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == state) return int(i);
  Log::Warning(std::string("Animator.") + op + ": no state '" + std::string(state) + "' on layer " +
               std::to_string(layer) + " of '" + ctl->name + "'");
  return -1;
}

void Animator::Impl::StartFade(int layer, int state, float duration) {
  LayerRuntime& L = layers[size_t(layer)];
  // A fade without length is a plain switch, and also ends any fade in progress.
  if (duration <= 0.f) {
    L.cur = {state, 0.f};
    L.fading = false;
    return;
  }
  // L.pose is only filled once Bind has run. Before that an interrupted fade has no pose to
  // freeze, so the new one starts from the current state instead.
  if (L.fading && bound) {
    L.snapshot = L.pose;  // fade on from where the interrupted fade had got to
    L.fromSnapshot = true;
  } else {
    // The old state must be saved before cur is overwritten below; it keeps playing while it fades
    // out.
    L.from = L.cur;
    L.fromSnapshot = false;
  }
  // The destination becomes current at once, so its name and time read back from the first moment
  // of the fade.
  L.cur = {state, 0.f};
  L.fading = true;
  L.fadeElapsed = 0.f;
  L.fadeDuration = duration;
}

void Animator::Play(std::string_view state, int layer, float normalizedTime) {
  impl_->Sync(controller.get());
  int s = impl_->StateIndex(layer, state, "Play");
  if (s < 0) return;
  LayerRuntime& L = impl_->layers[size_t(layer)];
  // The time is taken as given, so 1.5 starts a loop half way through its second pass.
  L.cur = {s, std::isfinite(normalizedTime) ? normalizedTime : 0.f};
  L.fading = false;
}

void Animator::CrossFade(std::string_view state, float durationSeconds, int layer) {
  impl_->Sync(controller.get());
  int s = impl_->StateIndex(layer, state, "CrossFade");
  if (s < 0) return;
  impl_->StartFade(layer, s, std::isfinite(durationSeconds) ? durationSeconds : 0.f);
}

const std::string& Animator::GetCurrentStateName(int layer) const {
  impl_->Sync(controller.get());
  if (layer < 0 || layer >= int(impl_->layers.size())) return kEmpty;
  int s = impl_->layers[size_t(layer)].cur.state;
  // The reference points into the controller, so it is good only as long as that controller is
  // alive.
  return s < 0 ? kEmpty : impl_->ctl->layers[size_t(layer)].states[size_t(s)].name;
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
  impl_->Sync(controller.get());
  AnimatorStateInfo info;
  if (layer < 0 || layer >= int(impl_->layers.size())) return info;
  const Playback& p = impl_->layers[size_t(layer)].cur;
  if (p.state < 0) return info;
  const AnimatorState& st = impl_->ctl->layers[size_t(layer)].states[size_t(p.state)];
  info.name = st.name;
  info.normalizedTime = p.normTime;
  // For a blend tree this follows the parameters as they are now, so it can differ from frame to
  // frame.
  info.lengthSeconds = impl_->MotionLength(st.motion);
  info.loop = impl_->MotionLoops(st.motion);
  return info;
}

bool Animator::IsInTransition(int layer) const {
  impl_->Sync(controller.get());
  return layer >= 0 && layer < int(impl_->layers.size()) && impl_->layers[size_t(layer)].fading;
}
int Animator::layerCount() const {
  impl_->Sync(controller.get());
  return int(impl_->layers.size());
}
float Animator::GetLayerWeight(int layer) const {
  impl_->Sync(controller.get());
  return layer >= 0 && layer < int(impl_->layers.size()) ? impl_->layers[size_t(layer)].weight
                                                         : 0.f;
}
void Animator::SetLayerWeight(int layer, float weight) {
  impl_->Sync(controller.get());
  // Layer 0 is left out on purpose: its weight stays at the 1 that Sync gave it.
  if (layer > 0 && layer < int(impl_->layers.size()) && std::isfinite(weight))
    impl_->layers[size_t(layer)].weight = std::clamp(weight, 0.f, 1.f);
}

Transform* Animator::GetBoneTransform(std::string_view joint) const {
  // Binding here lets callers fetch joints before the first Update, even though the method is
  // const.
  const_cast<Animator*>(this)->impl_->Bind(*this);
  for (size_t i = 0; i < impl_->names.size() && i < impl_->joints.size(); ++i)
    if (impl_->names[i] == joint) return impl_->joints[i];
  return nullptr;
}

void Animator::SetBodyRootJoint(std::string joint) {
  bodyRoot_ = std::move(joint);
  // The joint's index is worked out in Bind, so the new name counts from the next binding.
  impl_->bound = false;
}

void Animator::Rebind() {
  // Sync does nothing while the pointers match; clearing this one forces a full reload of the same
  // controller.
  impl_->ctl = nullptr;  // parameters, states and joints start afresh
  impl_->Sync(controller.get());
  impl_->Bind(*this);
}

// ---- binding ----------------------------------------------------------------------------------

namespace {
Transform* FindJoint(Transform* root, std::string_view name) {
  // Breadth first, so the joint nearest the root wins if a name repeats further down.
  std::vector<Transform*> q{root};
  for (size_t i = 0; i < q.size(); ++i) {
    Transform* t = q[i];
    // The root itself is skipped, so an animator's object that shares a joint's name is never
    // driven as that joint.
    if (i > 0 && t->gameObject()->name == name) return t;
    for (Transform* c : t->children()) q.push_back(c);
  }
  return nullptr;
}
}  // namespace

// Resolves names to transforms and indices once, so that evaluating a frame needs no searching for
// joints. It runs before every Update and returns at once unless the controller or the body root
// joint changed.
void Animator::Impl::Bind(const Animator& self) {
  Sync(self.controller.get());
  if (bound || !ctl) return;
  Transform* root = self.gameObject()->transform();
  // The controller's joints, then the IK limbs' other joints: every joint IK may turn is put
  // back to its animated (or rest) pose each frame, so a goal dropped leaves nothing behind.
  names = ctl->jointNames();
  for (auto& c : chains)
    for (const std::string* n : {&c.upper, &c.middle, &c.end})
      if (!n->empty() && std::find(names.begin(), names.end(), *n) == names.end())
        names.push_back(*n);
  // A joint bound before keeps its first rest pose; the current one is the animator's output.
  std::vector<Transform*> oldJoints = std::move(joints);
  // Saved before both arrays are refilled below, so that rest poses can be carried over.
  std::vector<JointPose> oldRest = std::move(rest);
  joints.assign(names.size(), nullptr);
  rest.assign(names.size(), {});
  for (size_t i = 0; i < names.size(); ++i) {
    joints[i] = FindJoint(root, names[i]);
    // A missing joint keeps its slot as null, so the indices in names, joints and rest still line
    // up.
    if (!joints[i]) continue;
    rest[i] = {joints[i]->localPosition(), joints[i]->localRotation()};
    // Matched by transform, not by name. Without this, a Rebind in mid-stride would take the
    // stride as the rest pose, and unanimated joints and position offsets would build on it.
    for (size_t k = 0; k < oldJoints.size() && k < oldRest.size(); ++k)
      if (oldJoints[k] == joints[i]) rest[i] = oldRest[k];
  }
  bodyRoot = -1;
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == self.bodyRootJoint()) bodyRoot = int(i);
  // Holds, for each clip, the joint index of each of its channels in channel order; AddClip relies
  // on that order.
  channelJoint.clear();
  auto mapClip = [&](const AnimationClip* c) {
    // A clip used by several states is mapped once; a second pass would append its channels again.
    if (!c || channelJoint.count(c)) return;
    std::vector<int>& m = channelJoint[c];
    for (auto& ch : c->channels) {
      auto it = std::find(names.begin(), names.end(), ch.joint);
      m.push_back(it == names.end() ? -1 : int(it - names.begin()));
    }
  };
  for (auto& L : ctl->layers)
    for (auto& st : L.states) {
      mapClip(st.motion.clip.get());
      if (st.motion.tree)
        for (auto& ch : st.motion.tree->children) mapClip(ch.clip.get());
    }
  for (size_t l = 0; l < layers.size(); ++l) {
    const auto& mask = ctl->layers[l].mask;
    // No mask means every joint is driven; otherwise all start at 0 and the listed ones are
    // switched on.
    layers[l].masked.assign(names.size(), mask.empty() ? 1 : 0);
    for (size_t i = 0; i < names.size(); ++i)
      if (std::find(mask.begin(), mask.end(), names[i]) != mask.end()) layers[l].masked[i] = 1;
    // Gives the pose its full size, so a fade interrupted before the first evaluation still has a
    // valid snapshot.
    layers[l].pose = rest;
  }
  for (size_t g = 0; g < 4; ++g) {
    auto at = [&](const std::string& n) -> Transform* {
      auto it = std::find(names.begin(), names.end(), n);
      return it == names.end() ? nullptr : joints[size_t(it - names.begin())];
    };
    // A limb joint that was not found is stored as null in its chain.
    chainT[g] = {at(chains[g].upper), at(chains[g].middle), at(chains[g].end)};
  }
  bound = true;
}

// ---- evaluation -------------------------------------------------------------------------------

float Animator::Impl::ParamValue(const std::string& name) const {
  int i = ctl->FindParameter(name);
  return i >= 0 ? params[size_t(i)] : 0.f;
}

void Animator::Impl::TreeWeights(const BlendTree& t, std::vector<float>& out) const {
  // An axis without a parameter name stays at 0, as does one whose parameter the controller lacks.
  glm::vec2 p(t.parameterX.empty() ? 0.f : ParamValue(t.parameterX),
              t.parameterY.empty() ? 0.f : ParamValue(t.parameterY));
  t.Weights(p, out);
}

float Animator::Impl::MotionLength(const Motion& m) const {
  if (m.clip) return m.clip->lengthSeconds;
  if (!m.tree || m.tree->children.empty()) return 0.f;
  // A scratch buffer reused between calls, separate from the one AddMotion loops over.
  std::vector<float>& w = lengthWeights;
  TreeWeights(*m.tree, w);
  float len = 0.f;
  // The weighted mean of the clip lengths: weights 0.25 and 0.75 on clips of 1.0 s and 0.6 s give
  // 0.25 + 0.45 = 0.70 s.
  for (size_t i = 0; i < w.size(); ++i)
    if (m.tree->children[i].clip) len += w[i] * m.tree->children[i].clip->lengthSeconds;
  return len;
}

// A tree counts as looping as soon as one of its clips loops.
bool Animator::Impl::MotionLoops(const Motion& m) const {
  if (m.clip) return m.clip->loop;
  if (m.tree)
    for (auto& c : m.tree->children)
      if (c.clip && c.clip->loop) return true;
  return false;
}

void Animator::Impl::AddClip(const AnimationClip& c, float normTime, float w) {
  if (w <= 0.f) return;
  auto it = channelJoint.find(&c);
  if (it == channelJoint.end()) return;
  const size_t keys = c.keyCount();
  if (keys == 0) return;
  KeyAt k = Locate(c, normTime, keys);
  float offsetScale = 1.f;
  // With a rest height of 0.72 and a reference of 0.80 the scale is 0.9, so a dip of 0.10 becomes
  // 0.09.
  if (c.positionsAreOffsets && c.offsetReferenceHeight > 0.f && bodyRoot >= 0)
    offsetScale = rest[size_t(bodyRoot)].pos.y / c.offsetReferenceHeight;
  for (size_t ci = 0; ci < c.channels.size(); ++ci) {
    int j = it->second[ci];
    if (j < 0) continue;
    const auto& ch = c.channels[ci];
    // A channel whose key count differs from the clip's is skipped, as k.k0 and k.k1 are only in
    // range for that count.
    if (ch.rotations.size() == keys)
      accum.AddRot(size_t(j), Nlerp(ch.rotations[k.k0], ch.rotations[k.k1], k.a), w);
    if (ch.positions.size() == keys) {
      glm::vec3 p = glm::mix(ch.positions[k.k0], ch.positions[k.k1], k.a);
      // Offsets become full local positions before they are accumulated, so clips of both kinds
      // can be blended together.
      if (c.positionsAreOffsets) p = rest[size_t(j)].pos + p * offsetScale;
      accum.AddPos(size_t(j), p, w);
    }
  }
}

// Samples a state's motion at its new time into accum with weight w; adds its root pose and
// its root motion since the old time into root.
void Animator::Impl::AddMotion(const Motion& m, float n0, float n1, float w, RootAccum* root) {
  if (m.clip) {
    AddClip(*m.clip, n1, w);
    if (root) root->Add(RootAt(*m.clip, n1), RootDelta(*m.clip, n0, n1), w);
    return;
  }
  if (!m.tree) return;
  std::vector<float>& local = weights;  // AddClip leaves it alone
  TreeWeights(*m.tree, local);
  for (size_t i = 0; i < local.size(); ++i) {
    const AnimationClip* c = m.tree->children[i].clip.get();
    if (!c || local[i] <= 0.f) continue;
    // All children are sampled at the same normalized time, which keeps their steps aligned; their
    // shares of w add up to w.
    AddClip(*c, n1, w * local[i]);
    if (root) root->Add(RootAt(*c, n1), RootDelta(*c, n0, n1), w * local[i]);
  }
}

bool Animator::Impl::Holds(const AnimatorTransition& t, float sourceNormTime) const {
  if (t.conditions.empty() && !t.hasExitTime) return false;  // would fire every frame
  // The clock of a loop counts on past 1, so an exit time of 0.9 still holds at 1.3: it is a
  // moment to reach, not a window in each lap.
  if (t.hasExitTime && sourceNormTime < t.exitTime) return false;
  for (auto& c : t.conditions) {
    int i = ctl->FindParameter(c.parameter);
    // A condition on an unknown parameter keeps the transition from ever firing.
    if (i < 0) return false;
    float v = params[size_t(i)];
    switch (c.mode) {
      case AnimatorCondition::Mode::If:
        if (v == 0.f) return false;
        break;
      case AnimatorCondition::Mode::IfNot:
        if (v != 0.f) return false;
        break;
      case AnimatorCondition::Mode::Greater:
        // Strict: a value equal to the threshold satisfies neither Greater nor Less.
        if (!(v > c.threshold)) return false;
        break;
      case AnimatorCondition::Mode::Less:
        if (!(v < c.threshold)) return false;
        break;
    }
  }
  return true;
}

void Animator::Impl::Fire(int layer, const AnimatorTransition& t) {
  const auto& states = ctl->layers[size_t(layer)].states;
  int to = -1;
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == t.to) to = int(i);
  // Checked before the triggers are cleared, so a transition without a valid destination does not
  // use them up.
  if (to < 0) return;
  for (auto& c : t.conditions) {  // a trigger is used up by the transition it starts
    int i = ctl->FindParameter(c.parameter);
    // Parameters are shared by all layers, which are checked from 0 upwards, so a trigger used
    // here is no longer set for the layers above.
    if (i >= 0 && ctl->parameters[size_t(i)].type == AnimatorParameterType::Trigger)
      params[size_t(i)] = 0.f;
  }
  StartFade(layer, to, t.durationSeconds);
}

// Starts at most one transition per call, with the any-state ones taking precedence.
void Animator::Impl::CheckTransitions(int layer) {
  const AnimatorLayer& L = ctl->layers[size_t(layer)];
  LayerRuntime& R = layers[size_t(layer)];
  if (R.cur.state < 0) return;
  for (auto& t : L.anyStateTransitions) {
    // During a fade, cur is already the destination, so repeating the same request does not
    // restart the fade.
    if (!t.canTransitionToSelf && t.to == L.states[size_t(R.cur.state)].name) continue;
    // These may interrupt a running fade, which is when StartFade takes its snapshot.
    if (Holds(t, R.cur.normTime)) return Fire(layer, t);
  }
  if (R.fading) return;  // a state's own transitions wait until it is fully in
  for (auto& t : L.states[size_t(R.cur.state)].transitions)
    if (Holds(t, R.cur.normTime)) return Fire(layer, t);
}

void Animator::Update(float dt) {
  Impl& m = *impl_;
  m.Bind(*this);
  if (!m.ctl || m.layers.empty() || !std::isfinite(dt)) return;
  // Time never runs backwards, but a negative speed can still play a state in reverse.
  dt = std::max(dt, 0.f) * speed;
  const size_t nj = m.joints.size();
  RootAccum root;
  // A buffer kept between frames, which saves allocating a pose on every update.
  std::vector<JointPose>& final = m.tmp;

  for (size_t l = 0; l < m.layers.size(); ++l) {
    const AnimatorLayer& L = m.ctl->layers[l];
    LayerRuntime& R = m.layers[l];
    if (R.cur.state < 0) continue;
    // Runs before the clocks move, so exit times are judged on the time last shown, and a state
    // entered now already advances by this frame's dt.
    m.CheckTransitions(int(l));
    // Advance the states' clocks.
    auto advance = [&](Playback& p) {
      const AnimatorState& st = L.states[size_t(p.state)];
      float len = m.MotionLength(st.motion);
      float n0 = p.normTime;
      // Converts seconds to laps: 0.02 s at speed 1 in a 0.8 s motion adds 0.025. A motion of no
      // length keeps its clock still instead of dividing by zero.
      if (len > 1e-6f) p.normTime += dt * st.speed / len;
      // A loop played for hours keeps its clock small, where a float still has the precision
      // for smooth motion; whole rounds come off, so the pose and the root motion are unchanged.
      if (p.normTime > 4096.f && m.MotionLoops(st.motion)) {
        p.normTime -= 2048.f;
        // The old time must drop by the same amount; left near 4096 against a new time near 2048,
        // RootDelta would see time running backwards.
        n0 -= 2048.f;
      }
      return n0;
    };
    float cur0 = advance(R.cur);
    // The outgoing state keeps moving while it fades, unless a frozen snapshot has taken its
    // place.
    float from0 = R.fading && !R.fromSnapshot ? advance(R.from) : 0.f;
    float f = 1.f;
    if (R.fading) {
      R.fadeElapsed += dt;
      // The incoming state's share: 0.1 s into a 0.25 s fade it is 0.4, and the outgoing pose gets
      // the other 0.6.
      f = R.fadeDuration > 0.f ? std::min(R.fadeElapsed / R.fadeDuration, 1.f) : 1.f;
    }
    m.accum.Reset(nj);
    // Only the base layer moves the body; a gesture on a higher layer cannot push the object
    // along.
    RootAccum* rootOut = l == 0 ? &root : nullptr;
    m.AddMotion(L.states[size_t(R.cur.state)].motion, cur0, R.cur.normTime, f, rootOut);
    if (R.fading && f < 1.f) {
      if (R.fromSnapshot) {
        for (size_t j = 0; j < nj && j < R.snapshot.size(); ++j) {
          // A snapshot holds joint poses only, so it contributes no root pose or root motion.
          m.accum.AddRot(j, R.snapshot[j].rot, 1.f - f);
          m.accum.AddPos(j, R.snapshot[j].pos, 1.f - f);
        }
      } else {
        m.AddMotion(L.states[size_t(R.from.state)].motion, from0, R.from.normTime, 1.f - f,
                    rootOut);
      }
    }
    // Cleared after the mix, so the state's own transitions are considered from the next update
    // on.
    if (f >= 1.f) R.fading = false;
    // Joints that no clip on this layer touched come out at rest. R.pose is kept, as an
    // interrupted fade starts from it.
    m.accum.Resolve(m.rest, R.pose);
    if (l == 0) {
      final = R.pose;
    } else if (R.weight > 0.f) {
      for (size_t j = 0; j < nj; ++j)
        if (R.masked[j]) {
          // A joint the layer drives but its clips do not animate is pulled towards its rest pose,
          // not left as the layers below had it; a mask prevents that.
          final[j].rot = Nlerp(final[j].rot, R.pose[j].rot, R.weight);
          final[j].pos = glm::mix(final[j].pos, R.pose[j].pos, R.weight);
        }
    }
  }
  if (final.size() != nj) return;

  // Root motion: onto the object, or shown on the body root joint.
  Transform* self = transform();
  if (applyRootMotion) {
    glm::vec3 dPos = root.deltaPos;
    glm::quat dRot = RootAccum::Q(root.deltaRot);
    // Leaves the transform alone when nothing moved. The absolute value is needed because w = -1
    // is also no rotation.
    if (glm::dot(dPos, dPos) > 0.f || std::fabs(dRot.w) < 1.f - 1e-7f) {
      glm::quat r = self->rotation();
      // The step is in the object's own space: scaled to its size, then turned by the rotation it
      // had before this frame's turn.
      self->SetPositionAndRotation(self->position() + r * (dPos * self->lossyScale()),
                                   glm::normalize(r * dRot));
    }
  } else if (m.bodyRoot >= 0) {
    RootPose abs{root.absPos, RootAccum::Q(root.absRot)};
    JointPose& hips = final[size_t(m.bodyRoot)];
    // Puts the root pose in front of the joint's own: a root at (0, 0, 0.5) without rotation moves
    // hips at (0, 0.9, 0) to (0, 0.9, 0.5), while the object stays put.
    hips.pos = abs.pos + abs.rot * hips.pos;
    hips.rot = glm::normalize(abs.rot * hips.rot);
  }
  // Every bound joint is rewritten each frame before IK runs, so the solve starts from the
  // animated pose and not from its own last result.
  for (size_t j = 0; j < nj; ++j)
    if (Transform* t = m.joints[j]) {
      t->SetLocalRotation(final[j].rot);
      t->SetLocalPosition(final[j].pos);
    }

  // The IK passes.
  for (size_t l = 0; l < m.layers.size(); ++l)
    if (m.ctl->layers[l].ikPass) m.RunIK(*this, int(l));
}

}  // namespace pelangi
