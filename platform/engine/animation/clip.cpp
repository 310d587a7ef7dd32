// Clips, blend trees and the controller's description: data built once, shared read-only.
#include <algorithm>
#include <cmath>

#include "platform/engine/animation.h"

namespace pelangi {

// ---- clips ------------------------------------------------------------------------------------

namespace {
AnimationClip::Channel& ChannelFor(AnimationClip& clip, std::string_view joint) {
  for (auto& c : clip.channels)
    if (c.joint == joint) return c;
  clip.channels.push_back({std::string(joint), {}, {}});
  return clip.channels.back();
}
// Keys missing before `key` (a joint first written part way through) repeat the first one given.
template <class T>
void PutKey(std::vector<T>& keys, size_t key, const T& value) {
  if (keys.size() <= key) keys.resize(key + 1, value);
  keys[key] = value;
}
}  // namespace

void AnimationClip::PoseWriter::Rotate(std::string_view joint, const glm::quat& localRot) {
  PutKey(ChannelFor(*clip_, joint).rotations, key_, glm::normalize(localRot));
}
void AnimationClip::PoseWriter::Move(std::string_view joint, const glm::vec3& localPos) {
  PutKey(ChannelFor(*clip_, joint).positions, key_, localPos);
}
void AnimationClip::PoseWriter::Root(const glm::vec3& pos, const glm::quat& rot) {
  PutKey(clip_->rootPositions, key_, pos);
  PutKey(clip_->rootRotations, key_, glm::normalize(rot));
}

std::shared_ptr<AnimationClip> AnimationClip::Bake(
    std::string name, float lengthSeconds, bool loop, float frameRate,
    const std::function<void(float, PoseWriter&)>& pose) {
  auto clip = std::make_shared<AnimationClip>();
  clip->name = std::move(name);
  clip->lengthSeconds = std::max(lengthSeconds, 1e-3f);
  clip->frameRate = std::max(frameRate, 1.f);
  clip->loop = loop;
  const size_t keys = size_t(std::ceil(clip->lengthSeconds * clip->frameRate - 1e-4f)) + 1;
  // Keys are evenly spaced over the length, so the rate is adjusted to land on its end exactly.
  clip->frameRate = float(keys - 1) / clip->lengthSeconds;
  PoseWriter w;
  w.clip_ = clip.get();
  for (size_t k = 0; k < keys; ++k) {
    w.key_ = k;
    pose(float(k) / clip->frameRate, w);
  }
  // A joint that stopped being written part way keeps its last key to the end.
  for (auto& c : clip->channels) {
    if (!c.rotations.empty()) c.rotations.resize(keys, c.rotations.back());
    if (!c.positions.empty()) c.positions.resize(keys, c.positions.back());
  }
  if (!clip->rootPositions.empty()) {
    clip->rootPositions.resize(keys, clip->rootPositions.back());
    clip->rootRotations.resize(keys, clip->rootRotations.back());
  }
  return clip;
}

size_t AnimationClip::keyCount() const {
  return size_t(std::lround(lengthSeconds * frameRate)) + 1;
}

const AnimationClip::Channel* AnimationClip::FindChannel(std::string_view joint) const {
  for (auto& c : channels)
    if (c.joint == joint) return &c;
  return nullptr;
}

// ---- blend trees ------------------------------------------------------------------------------

void BlendTree::Weights(glm::vec2 p, std::vector<float>& out) const {
  const size_t n = children.size();
  out.assign(n, 0.f);
  if (n == 0) return;
  if (n == 1) {
    out[0] = 1.f;
    return;
  }
  if (type == Type::Simple1D) {
    // The two neighbours on the line around p.x share the weight; outside, the end one holds.
    int below = -1, above = -1;
    for (size_t i = 0; i < n; ++i) {
      float x = children[i].position.x;
      if (x <= p.x && (below < 0 || x > children[size_t(below)].position.x)) below = int(i);
      if (x >= p.x && (above < 0 || x < children[size_t(above)].position.x)) above = int(i);
    }
    if (below < 0) {
      out[size_t(above)] = 1.f;
    } else if (above < 0 || above == below) {
      out[size_t(below)] = 1.f;
    } else {
      float x0 = children[size_t(below)].position.x, x1 = children[size_t(above)].position.x;
      float t = x1 > x0 ? (p.x - x0) / (x1 - x0) : 0.f;
      out[size_t(below)] = 1.f - t;
      out[size_t(above)] = t;
    }
    return;
  }
  // Freeform: gradient-band interpolation. Each child's influence falls from 1 at its own point
  // to 0 at every other child's point, taking the least over all others; then normalised. It is
  // exact on every child's point and smooth between them.
  float sum = 0.f;
  for (size_t i = 0; i < n; ++i) {
    float h = 1.f;
    const glm::vec2 pi = children[i].position;
    for (size_t j = 0; j < n && h > 0.f; ++j) {
      if (j == i) continue;
      glm::vec2 e = children[j].position - pi;
      float len2 = glm::dot(e, e);
      if (len2 < 1e-12f) continue;
      h = std::min(h, 1.f - glm::dot(p - pi, e) / len2);
    }
    out[i] = std::max(h, 0.f);
    sum += out[i];
  }
  if (sum <= 1e-9f) {  // cannot happen for distinct points; keep a pose all the same
    size_t best = 0;
    float bestD = 1e30f;
    for (size_t i = 0; i < n; ++i) {
      float d = glm::dot(p - children[i].position, p - children[i].position);
      if (d < bestD) bestD = d, best = i;
    }
    out.assign(n, 0.f);
    out[best] = 1.f;
    return;
  }
  for (float& w : out) w /= sum;
}

// ---- the controller ---------------------------------------------------------------------------

AnimatorState& AnimatorLayer::AddState(std::string stateName, Motion motion) {
  states.push_back({});
  states.back().name = std::move(stateName);
  states.back().motion = std::move(motion);
  return states.back();
}

AnimatorTransition& AnimatorLayer::AddAnyStateTransition(std::string to, float durationSeconds) {
  anyStateTransitions.push_back({});
  anyStateTransitions.back().to = std::move(to);
  anyStateTransitions.back().durationSeconds = durationSeconds;
  return anyStateTransitions.back();
}

const AnimatorState* AnimatorLayer::FindState(std::string_view stateName) const {
  for (auto& s : states)
    if (s.name == stateName) return &s;
  return nullptr;
}

void AnimatorController::AddFloat(std::string n, float defaultValue) {
  parameters.push_back({std::move(n), AnimatorParameterType::Float, defaultValue, false});
}
void AnimatorController::AddBool(std::string n, bool defaultValue) {
  parameters.push_back({std::move(n), AnimatorParameterType::Bool, 0.f, defaultValue});
}
void AnimatorController::AddTrigger(std::string n) {
  parameters.push_back({std::move(n), AnimatorParameterType::Trigger, 0.f, false});
}
AnimatorLayer& AnimatorController::AddLayer(std::string n) {
  layers.push_back({});
  layers.back().name = std::move(n);
  return layers.back();
}
int AnimatorController::FindParameter(std::string_view n) const {
  for (size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].name == n) return int(i);
  return -1;
}

const std::vector<std::string>& AnimatorController::jointNames() const {
  if (jointsBuilt_) return joints_;
  auto addClip = [&](const AnimationClip* c) {
    if (!c) return;
    for (auto& ch : c->channels)
      if (std::find(joints_.begin(), joints_.end(), ch.joint) == joints_.end())
        joints_.push_back(ch.joint);
  };
  for (auto& layer : layers)
    for (auto& st : layer.states) {
      addClip(st.motion.clip.get());
      if (st.motion.tree)
        for (auto& ch : st.motion.tree->children) addClip(ch.clip.get());
    }
  jointsBuilt_ = true;
  return joints_;
}

}  // namespace pelangi
