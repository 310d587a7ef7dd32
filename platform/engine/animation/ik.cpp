// Inverse kinematics: the per-layer IK pass and the two-bone limb solver.
#include <algorithm>
#include <cmath>
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtx/quaternion.hpp>

#include "platform/engine/animation/animator_impl.h"

namespace pelangi {

namespace {
glm::quat FromTo(const glm::vec3& a, const glm::vec3& b) {
  float la = glm::length(a), lb = glm::length(b);
  if (la < 1e-9f || lb < 1e-9f) return glm::quat(1.f, 0.f, 0.f, 0.f);
  return glm::rotation(a / la, b / lb);
}
}  // namespace

// The classic analytic solution: the triangle upper-middle-end with sides of fixed length is
// opened or closed (law of cosines) so that the end lies at the target's distance, in the
// plane the limb bends in now, then swung as a whole to point at the target.
void SolveTwoBoneIK(Transform& upper, Transform& middle, Transform& end, const glm::vec3& target,
                    const glm::vec3& hintDir, float positionWeight) {
  float w = std::clamp(positionWeight, 0.f, 1.f);
  if (w <= 0.f || !std::isfinite(target.x + target.y + target.z)) return;
  const glm::vec3 a = upper.position(), b = middle.position(), c = end.position();
  const float la = glm::length(b - a), lb = glm::length(c - b);
  if (la < 1e-6f || lb < 1e-6f) return;
  const glm::vec3 goal = glm::mix(c, target, w);
  glm::vec3 d = goal - a;
  float dist = glm::length(d);
  if (dist < 1e-6f) return;
  const glm::vec3 dir = d / dist;
  // A fully straight limb has no bend plane and flips; keep the tiniest bend.
  const float reach = (la + lb) * 0.99999f;
  const float minReach = std::max(std::fabs(la - lb), (la + lb) * 1e-4f);
  dist = std::clamp(dist, minReach, reach);

  // The bend side: where the middle joint sticks out now, else the hint, else any side.
  auto perpendicular = [&](glm::vec3 v) { return v - dir * glm::dot(v, dir); };
  glm::vec3 side = perpendicular(b - a);
  if (glm::length(side) < la * 0.02f) side = perpendicular(hintDir);
  if (glm::length(side) < 1e-6f)
    side = perpendicular(std::fabs(dir.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0));
  side = glm::normalize(side);

  const float x = (la * la - lb * lb + dist * dist) / (2.f * dist);
  const float y = std::sqrt(std::max(la * la - x * x, 0.f));
  const glm::vec3 bNew = a + dir * x + side * y;
  upper.SetRotation(glm::normalize(FromTo(b - a, bNew - a) * upper.rotation()));
  const glm::vec3 b2 = middle.position(), c2 = end.position();
  const glm::vec3 cNew = a + dir * dist;
  middle.SetRotation(glm::normalize(FromTo(c2 - b2, cNew - b2) * middle.rotation()));
}

void Animator::Impl::RunIK(Animator& self, int layer) {
  for (size_t g = 0; g < 4; ++g) {
    IKGoalState& goal = goals[g];
    goal.posWeight = goal.rotWeight = 0.f;
    if (Transform* e = chainT[g][2]) {
      goal.pos = e->position();
      goal.rot = e->rotation();
    }
  }
  // By index and re-reading the list: a callback may add components.
  GameObject* go = self.gameObject();
  for (size_t i = 0; i < go->components().size(); ++i) {
    auto* b = dynamic_cast<Behaviour*>(go->components()[i].get());
    if (b && b->isActiveAndEnabled() && !b->destroyRequested()) b->OnAnimatorIK(layer);
  }
  const glm::quat selfRot = self.transform()->rotation();
  for (size_t g = 0; g < 4; ++g) {
    const IKGoalState& goal = goals[g];
    Transform *u = chainT[g][0], *m = chainT[g][1], *e = chainT[g][2];
    if (!u || !m || !e) continue;
    if (goal.posWeight > 0.f)
      SolveTwoBoneIK(*u, *m, *e, goal.pos, selfRot * chains[g].bendHint, goal.posWeight);
    if (goal.rotWeight > 0.f)
      e->SetRotation(glm::normalize(glm::slerp(e->rotation(), goal.rot, goal.rotWeight)));
  }
}

// ---- goals ------------------------------------------------------------------------------------

namespace {
size_t GoalIndex(AvatarIKGoal g) {
  return std::min(size_t(g), size_t(3));
}
}  // namespace

void Animator::SetIKPosition(AvatarIKGoal g, const glm::vec3& p) {
  if (std::isfinite(p.x + p.y + p.z)) impl_->goals[GoalIndex(g)].pos = p;
}
void Animator::SetIKRotation(AvatarIKGoal g, const glm::quat& r) {
  if (std::isfinite(r.x + r.y + r.z + r.w) && glm::length(r) > 1e-6f)
    impl_->goals[GoalIndex(g)].rot = glm::normalize(r);
}
void Animator::SetIKPositionWeight(AvatarIKGoal g, float w) {
  if (std::isfinite(w)) impl_->goals[GoalIndex(g)].posWeight = std::clamp(w, 0.f, 1.f);
}
void Animator::SetIKRotationWeight(AvatarIKGoal g, float w) {
  if (std::isfinite(w)) impl_->goals[GoalIndex(g)].rotWeight = std::clamp(w, 0.f, 1.f);
}
glm::vec3 Animator::GetIKPosition(AvatarIKGoal g) const {
  return impl_->goals[GoalIndex(g)].pos;
}
glm::quat Animator::GetIKRotation(AvatarIKGoal g) const {
  return impl_->goals[GoalIndex(g)].rot;
}
float Animator::GetIKPositionWeight(AvatarIKGoal g) const {
  return impl_->goals[GoalIndex(g)].posWeight;
}
float Animator::GetIKRotationWeight(AvatarIKGoal g) const {
  return impl_->goals[GoalIndex(g)].rotWeight;
}
void Animator::SetIKChain(AvatarIKGoal g, IKChain chain) {
  impl_->chains[GoalIndex(g)] = std::move(chain);
  impl_->bound = false;
}
const IKChain& Animator::GetIKChain(AvatarIKGoal g) const {
  return impl_->chains[GoalIndex(g)];
}

}  // namespace pelangi
