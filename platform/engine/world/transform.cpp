/*
 * Turns each transform's local position, rotation and scale into world values and back by walking
 * up the parent chain on every call; no world value is stored. World setters convert their
 * argument into the parent's space and pass it to the local setters. Rotations are quaternions,
 * with Euler degrees converted on the way in and out. Reparenting goes through World, which also
 * updates active state and scene ids, while sibling order and path lookup work on the child lists
 * directly.
 */
#include <algorithm>
#include <cmath>
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/euler_angles.hpp>
#include <glm/gtx/quaternion.hpp>

#include "platform/engine/core.h"
#include "platform/engine/world/world.h"

namespace pelangi {
namespace {
// fmod keeps the sign, so -90 becomes 270. Values within rounding of a full turn become 0, so
// -0.00001 does not read as 359.99999.
float Wrap360(float deg) {
  float d = std::fmod(deg, 360.f);
  if (d < 0) d += 360.f;
  if (d >= 359.9999f) d = 0.f;
  return d;
}
// Euler angles in degrees, applied Z, then X, then Y (yaw last), as the game's data is written.
glm::quat FromEuler(const glm::vec3& deg) {
  glm::vec3 r = glm::radians(deg);
  return glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
         glm::angleAxis(r.z, glm::vec3(0, 0, 1));
}
// Must extract in the same Y, X, Z order that FromEuler multiplies in. The angles may differ from
// those set while meaning the same rotation: (100, 0, 0) reads back as about (80, 180, 180).
glm::vec3 ToEuler(const glm::quat& q) {
  glm::mat4 m = glm::toMat4(q);
  float y, x, z;
  glm::extractEulerAngleYXZ(m, y, x, z);
  return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}
}  // namespace

glm::quat EulerToQuat(const glm::vec3& degrees) { return FromEuler(degrees); }
glm::vec3 QuatToEuler(const glm::quat& q) { return ToEuler(q); }

glm::vec3 Transform::localEulerAngles() const { return ToEuler(localRot_); }
void Transform::SetLocalEulerAngles(const glm::vec3& d) { SetLocalRotation(FromEuler(d)); }

glm::mat4 Transform::localToWorldMatrix() const {
  glm::mat4 m = glm::translate(glm::mat4(1.f), localPos_) * glm::toMat4(localRot_) *
                glm::scale(glm::mat4(1.f), localScale_);
  return parent_ ? parent_->localToWorldMatrix() * m : m;
}
glm::mat4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

glm::vec3 Transform::position() const {
  return parent_ ? glm::vec3(parent_->localToWorldMatrix() * glm::vec4(localPos_, 1.f))
                 : localPos_;
}
glm::quat Transform::rotation() const {
  return parent_ ? parent_->rotation() * localRot_ : localRot_;
}
// Multiplies the scales per axis and ignores the rotations between them, so under a rotated parent
// with uneven scale it is only an approximation.
glm::vec3 Transform::lossyScale() const {
  return parent_ ? parent_->lossyScale() * localScale_ : localScale_;
}
// Needs a parent chain without a zero scale, since the parent's matrix is inverted.
void Transform::SetPosition(const glm::vec3& p) {
  SetLocalPosition(parent_ ? glm::vec3(parent_->worldToLocalMatrix() * glm::vec4(p, 1.f)) : p);
}
void Transform::SetRotation(const glm::quat& r) {
  // World rotation is parent times local, so local is the parent's inverse times the world
  // rotation.
  SetLocalRotation(parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * r) : r);
}
void Transform::SetPositionAndRotation(const glm::vec3& p, const glm::quat& r) {
  SetPosition(p);
  SetRotation(r);
}
glm::vec3 Transform::eulerAngles() const { return ToEuler(rotation()); }
void Transform::SetEulerAngles(const glm::vec3& d) { SetRotation(FromEuler(d)); }

glm::vec3 Transform::forward() const { return rotation() * glm::vec3(0, 0, 1); }
glm::vec3 Transform::right() const { return rotation() * glm::vec3(1, 0, 0); }
glm::vec3 Transform::up() const { return rotation() * glm::vec3(0, 1, 0); }
glm::vec3 Transform::TransformPoint(const glm::vec3& p) const {
  return glm::vec3(localToWorldMatrix() * glm::vec4(p, 1.f));
}
glm::vec3 Transform::InverseTransformPoint(const glm::vec3& p) const {
  return glm::vec3(worldToLocalMatrix() * glm::vec4(p, 1.f));
}
// Directions only rotate; position and scale do not affect them, unlike TransformPoint.
glm::vec3 Transform::TransformDirection(const glm::vec3& d) const { return rotation() * d; }
glm::vec3 Transform::InverseTransformDirection(const glm::vec3& d) const {
  return glm::inverse(rotation()) * d;
}
void Transform::Translate(const glm::vec3& d, bool worldSpace) {
  SetPosition(position() + (worldSpace ? d : TransformDirection(d)));
}
// Multiplying on the left turns about the world axes, on the right about the object's own axes.
void Transform::Rotate(const glm::vec3& euler, bool worldSpace) {
  glm::quat q = FromEuler(euler);
  if (worldSpace)
    SetRotation(glm::normalize(q * rotation()));
  else
    SetLocalRotation(glm::normalize(localRot_ * q));
}
void Transform::Rotate(const glm::vec3& axis, float degrees, bool worldSpace) {
  // The axis may have any length except zero.
  glm::quat q = glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
  if (worldSpace)
    SetRotation(glm::normalize(q * rotation()));
  else
    SetLocalRotation(glm::normalize(localRot_ * q));
}
void Transform::LookAt(const glm::vec3& target, const glm::vec3& worldUp) {
  glm::vec3 dir = target - position();
  // A target at the same spot gives no direction, so the rotation stays.
  if (glm::length(dir) < 1e-6f) return;
  dir = glm::normalize(dir);
  glm::vec3 up = worldUp;
  // A view along the up vector leaves the roll undefined. With up (0, 1, 0) and a target straight
  // above or below, the dot product is 1 or -1 and the z axis is used instead.
  if (std::abs(glm::dot(dir, glm::normalize(up))) > 0.9999f) up = glm::vec3(0, 0, 1);
  SetRotation(glm::quatLookAtLH(dir, up));
}

Transform* Transform::root() const {
  const Transform* t = this;
  while (t->parent_) t = t->parent_;
  return const_cast<Transform*>(t);
}
void Transform::SetParent(Transform* parent, bool keepWorld) {
  glm::vec3 p = position();
  glm::quat r = rotation();
  glm::vec3 s = lossyScale();
  // May run OnEnable or OnDisable before the world pose is restored below. If the move is refused,
  // the old parent remains and the pose is written back to it.
  World::SetParent(this, parent);
  if (keepWorld) {
    SetPosition(p);
    SetRotation(r);
    glm::vec3 ps = parent_ ? parent_->lossyScale() : glm::vec3(1.f);
    // Dividing by the absolute value and multiplying by the sign avoids a division by zero. World
    // scale 2 under a parent scale of -4 gives -0.5; a parent scale of 0 gives 0.
    SetLocalScale(s / glm::max(glm::abs(ps), glm::vec3(1e-6f)) * glm::sign(ps));
  }
}
Transform* Transform::GetChild(int i) const {
  return i >= 0 && i < int(children_.size()) ? children_[size_t(i)] : nullptr;
}
// A root has no sibling list, so its index is the number of roots of the same scene that precede
// it in World::objects.
int Transform::GetSiblingIndex() const {
  if (!parent_) {
    int i = 0;
    for (GameObject* go : World::objects) {
      if (go->transform() == this) return i;
      if (!go->transform()->parent_ && go->sceneId() == gameObject()->sceneId()) ++i;
    }
    return 0;
  }
  auto& sib = parent_->children_;
  return int(std::find(sib.begin(), sib.end(), this) - sib.begin());
}
void Transform::SetSiblingIndex(int i) {
  if (!parent_) return;
  auto& sib = parent_->children_;
  sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  // Clamped after the removal: with four siblings three remain, so 9 becomes 3 and places this one
  // last. Roots are left alone.
  i = std::clamp(i, 0, int(sib.size()));
  sib.insert(sib.begin() + i, this);
}
// Follows the first matching child at each step and does not go back to try another of the same
// name. An empty path returns this transform.
Transform* Transform::Find(std::string_view path) const {
  const Transform* cur = this;
  while (!path.empty()) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* c : cur->children_)
      if (c->gameObject()->name == part && !c->gameObject()->destroyRequested()) {
        next = c;
        break;
      }
    if (!next) return nullptr;
    cur = next;
    if (slash == std::string_view::npos) break;
    path = path.substr(slash + 1);
  }
  return const_cast<Transform*>(cur);
}
// A transform counts as a child of itself.
bool Transform::IsChildOf(const Transform* t) const {
  for (const Transform* x = this; x; x = x->parent_)
    if (x == t) return true;
  return false;
}

}  // namespace pelangi
