/*
 * Orbits the camera around the student from two angles that swipes push through a decaying
 * velocity. Each late frame turns the rig, smooths the height of the orbit point, then casts a ray
 * backwards to find how far the camera can sit. The angles are kept here and overwrite the rig's
 * rotation, so after other code has turned the rig ResetValues must take them over again.
 */
#include "camera_hud/character_camera.h"

#include <algorithm>

#include "character/character_manager.h"

namespace pelangi {

glm::vec3 SmoothDamp(const glm::vec3& current, const glm::vec3& target, glm::vec3& velocity,
                     float smoothTime, float deltaTime) {
  // The lower limit keeps omega finite when smoothTime is zero.
  smoothTime = std::max(0.0001f, smoothTime);
  const float omega = 2.f / smoothTime;
  const float x = omega * deltaTime;
  const float exp = 1.f / (1.f + x + 0.48f * x * x + 0.235f * x * x * x);
  const glm::vec3 change = current - target;
  const glm::vec3 temp = (velocity + omega * change) * deltaTime;
  velocity = (velocity - omega * temp) * exp;
  glm::vec3 out = target + (change + temp) * exp;
  // Never overshoot the target.
  if (glm::dot(target - current, out - target) > 0.f) {
    out = target;
    velocity = deltaTime > 0.f ? (out - target) / deltaTime : glm::vec3(0.f);
  }
  return out;
}

void SetUpOrbitPad(TouchPad& pad) {
  // A 1280-unit swipe becomes 500 axis units, and 500 times 0.36 degrees is the half turn.
  pad.sensitivity = 180.f / (1280.f * kOrbitDegreesPerAxisUnit);  // about 0.39 per unit moved
  pad.maxValue = 40.f;  // ~100 units in one frame is a hard flick; more, a stalled frame
}

void CharacterCamera::ResetValues() {
  const glm::vec3 e = transform()->eulerAngles();
  rotationYAxis = e.y;
  rotationXAxis = e.x;
  velocityX = 0.f;
  velocityY = 0.f;
}

GameObject* CharacterCamera::OwnVehicle() const {
  const CharacterManager* manager = target ? target->GetComponent<CharacterManager>() : nullptr;
  return manager ? manager->Vehicle.get() : nullptr;
}

void CharacterCamera::OnStart() {
  const glm::vec3 e = transform()->eulerAngles();
  rotationYAxis = e.y;
  rotationXAxis = e.x;
  if (auto* body = GetComponent<Rigidbody>()) body->SetFreezeRotation(true);
}

void CharacterCamera::OnLateFrame() {
  if (!target) return;
  // A paused game's view holds: the swipe momentum is counted per frame, not per second.
  if (Time::timeScale <= 0.f) return;
  const float dt = Time::deltaTime;
  velocityX += Input::GetAxis("Camera X") * 0.03f;
  velocityY += Input::GetAxis("Camera Y") * 0.013f;
  rotationYAxis += velocityX;
  // Only the angle is limited; the momentum still decays by itself at either end.
  rotationXAxis = std::clamp(rotationXAxis - velocityY, -5.f, 45.f);
  const glm::quat q = EulerToQuat(glm::vec3(rotationXAxis, rotationYAxis, 0.f));
  transform()->SetRotation(q);
  // The clamp matters for frames longer than 0.2 s: the momentum then ends at zero instead of
  // reversing.
  const float damp = std::clamp(5.f * dt, 0.f, 1.f);
  velocityX += (0.f - velocityX) * damp;
  velocityY += (0.f - velocityY) * damp;
  // Only the offset is smoothed, not the student's position, so the camera doesn't lag behind a
  // running student.
  targetPos = SmoothDamp(targetPos, glm::vec3(0.f, targetOffset.y, 0.f), posVelocity, smoothRotate,
                         dt);
  const glm::vec3 back = q * glm::vec3(0.f, 0.f, -1.f);
  const glm::vec3 centre = target->position() + targetPos;
  float d = distance;
  if (lineOfSightMask != 0) {
    const GameObject* own = OwnVehicle();
    // The first hit outside the student's own vehicle decides, so this relies on hits coming
    // nearest first.
    for (const RaycastHit& hit : Physics::RaycastAll(centre, back, distance, lineOfSightMask)) {
      const Transform* t = hit.transform();
      if (own && t && t->IsChildOf(own->transform())) continue;
      // A wall 0.8 behind still leaves the camera at 1.5, unless distance itself is set shorter
      // than that.
      d = std::max(hit.distance, std::min(minDistance, distance));
      break;
    }
  }
  transform()->SetPosition(centre + q * glm::vec3(targetOffset.x, 1.1f, 0.1f) + back * d);
}

}  // namespace pelangi
