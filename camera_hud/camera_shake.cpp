#include "camera_hud/camera_shake.h"

#include <algorithm>
#include <cmath>

namespace pelangi {

void CameraShake::OnEnable() {
  current_ = this;
}

void CameraShake::OnDisable() {
  Undo();
  left_ = 0.f;
}

void CameraShake::Shake(float strength) {
  if (CameraShake* s = current_.get(); s && s->isActiveAndEnabled()) s->Add(strength);
}

void CameraShake::Add(float strength) {
  strength = std::clamp(strength, 0.f, 1.f);
  if (strength <= 0.f || strength < this->strength()) return;
  strength_ = strength;
  seconds_ = left_ = baseSeconds * (1.f + strength);
}

float CameraShake::strength() const {
  if (left_ <= 0.f || seconds_ <= 0.f) return 0.f;
  const float f = left_ / seconds_;
  return strength_ * f * f;  // dies away quickly, like a jolt
}

// Takes back this shake's last offset, unless another part of the rig set the lens since.
void CameraShake::Undo() {
  Transform* t = lens.get();
  if (!t || !applied_) return;
  applied_ = false;
  if (t->localPosition() == appliedPos_) t->SetLocalPosition(basePos_);
  if (t->localRotation() == appliedRot_) t->SetLocalRotation(baseRot_);
}

void CameraShake::OnLateFrame() {
  Transform* t = lens.get();
  if (!t) return;
  Undo();
  if (left_ <= 0.f) return;
  const float s = strength();
  left_ = std::max(0.f, left_ - Time::deltaTime);
  if (s <= 0.f) return;
  // Sines of unrelated frequencies: a rattle, not a sway, and the same for the same moment.
  const float k = float(seconds_ - left_);
  const glm::vec3 offset(std::sin(k * 71.f) * 0.8f + std::sin(k * 113.f) * 0.2f,
                         std::sin(k * 89.f + 1.3f) * 0.8f + std::sin(k * 131.f) * 0.2f, 0.f);
  const float roll = std::sin(k * 53.f + 0.7f) * maxRollDegrees * s;
  basePos_ = t->localPosition();
  baseRot_ = t->localRotation();
  appliedPos_ = basePos_ + offset * (maxOffsetMetres * s);
  appliedRot_ = baseRot_ * glm::angleAxis(glm::radians(roll), glm::vec3(0.f, 0.f, 1.f));
  t->SetLocalPosition(appliedPos_);
  t->SetLocalRotation(appliedRot_);
  applied_ = true;
}

}  // namespace pelangi
