/*
 * Places the driving camera's rig in the late frame. The controller first deals with a changed
 * target or mode, then lets the selected mode move the rig. The chase mode turns the target's
 * movement between frames into a smoothed heading and sets the rig behind it. Its state is partly
 * in its own fields and partly in the rig, whose current yaw and height it reads back, so anything
 * else that turns the rig changes where the next frame starts.
 */
#include "camera_hud/camera_controller.h"

#include <algorithm>
#include <cmath>

#include "vehicle/vehicle_view.h"

namespace pelangi {
namespace {

float Yaw(const Transform& t) { return t.eulerAngles().y; }

glm::quat YawRotation(float degrees) { return EulerToQuat(glm::vec3(0.f, degrees, 0.f)); }

}  // namespace

// ---- chase mode -------------------------------------------------------------------------------

void CameraSmoothFollow::SetViewConfig(VehicleView& view) {
  distance = view.viewDistance;
  height = view.viewHeight;
  centerView = view.centerView;
}

void CameraSmoothFollow::Initialize(Transform* self) {
  m_camera = self ? self->GetComponentInChildren<Camera>(true) : nullptr;
}

void CameraSmoothFollow::OnEnable(Transform*, Transform*, const glm::vec3&) {
  if (!m_camera) return;
  m_camera->fieldOfView = 25.f;
  m_camera->nearClipPlane = 0.3f;
}

// Starts the position history at the target, so a switch to a distant vehicle isn't measured as a
// huge speed. The small forward velocity and the target's yaw give the first frames a heading
// before it has moved.
void CameraSmoothFollow::Reset(Transform*, Transform* target, const glm::vec3& o) {
  if (!target) return;
  m_smoothLastPos = target->position() + o;
  m_smoothVelocity = 2.f * target->forward();
  m_smoothTargetAngle = Yaw(*target);
}

void CameraSmoothFollow::Update(Transform* self, Transform* target, const glm::vec3& o) {
  Transform* followed = centerView ? centerView.get() : target;
  if (!followed || !self) return;
  const float dt = Time::deltaTime;
  const glm::vec3 p = followed->position();
  glm::vec2 v(0.f);
  // With no time passed v stays zero, which avoids dividing by zero and leaves the heading as it
  // was.
  if (dt > 0.f)
    v = glm::vec2((p.x + o.x - m_smoothLastPos.x) / dt, (p.z + o.z - m_smoothLastPos.z) / dt);
  m_smoothLastPos = p + o;
  const float speed = glm::length(v);
  // At 1 unit a second or less the direction of travel is mostly noise, so the last heading is
  // kept.
  if (speed > 1.f) {
    glm::vec2 facing(followed->forward().x, followed->forward().z);
    // A negative dot product means travel against the facing. The factor 3.6 turns metres a second
    // into km/h, so the default limit of 15 is about 4.2 m/s.
    const bool slowReverse = glm::length(facing) > 1e-4f && glm::dot(v, facing) < 0.f &&
                             speed * 3.6f < reverseKeepForwardKmh;
    if (slowReverse) {
      // Aim the way the vehicle faces; the smoothed travel carries on from there when it
      // drives forward again.
      facing = glm::normalize(facing);
      m_smoothVelocity = glm::vec3(facing.x, 0.f, facing.y) * speed;
      // With x before z, atan2 gives 0 degrees along +z and 90 along +x, matching the yaw used
      // below.
      m_smoothTargetAngle = std::atan2(facing.x, facing.y) * 57.29578f;
    } else {
      const float t = std::clamp(velocityDamping * dt, 0.f, 1.f);
      m_smoothVelocity += (glm::vec3(v.x, 0.f, v.y) - m_smoothVelocity) * t;
      m_smoothTargetAngle = std::atan2(m_smoothVelocity.x, m_smoothVelocity.z) * 57.29578f;
    }
  }
  if (!followVelocity) m_smoothTargetAngle = Yaw(*followed);

  const float wantedHeight = p.y + o.y + height;
  const float a = Yaw(*self);
  // Wraps the turn to the shorter way round: from yaw 350 to heading 10, d is -340, becomes 20,
  // and the rig turns 20 degrees through north.
  float d = m_smoothTargetAngle - a;
  d = std::clamp(d - 360.f * std::floor(d / 360.f), 0.f, 360.f);
  if (d > 180.f) d -= 360.f;
  const float yaw = a + d * std::clamp(rotationDamping * dt, 0.f, 1.f);
  const float current = self->position().y;
  const float newHeight = current + (wantedHeight - current) * std::clamp(heightDamping, 0.f, 1.f);

  glm::vec3 pos = p + o - (YawRotation(yaw) * glm::vec3(0.f, 0.f, 1.f)) * distance;
  pos.y = newHeight;
  self->SetPosition(pos);
  self->LookAt(p + o + glm::vec3(0.f, 1.f, 0.f) * height * viewHeightRatio);
}

// ---- controller -------------------------------------------------------------------------------

CameraMode* CameraController::Selected() const {
  // An out-of-range mode gives null, which the callers test for.
  const size_t i = size_t(mode);
  return i < m_cameraModes.size() ? m_cameraModes[i].get() : nullptr;
}

void CameraController::OnEnable() {
  m_transform = transform();
  // The list must be filled before AdquireTarget, which passes the vehicle's view settings to the
  // modes in it.
  m_cameraModes = {Follow};
  for (auto& m : m_cameraModes) m->Initialize(m_transform);
  AdquireTarget();
  m_prevTarget = Player;
  if (CameraMode* m = Selected()) {
    m->OnEnable(m_transform, Player, m_targetOffset);
    m->Reset(m_transform, Player, m_targetOffset);
  }
  m_prevMode = mode;
}

void CameraController::AdquireTarget() {
  if (Player)
    if (auto* view = Player->GetComponent<VehicleView>()) SetViewConfig(*view);
  ResetCamera();
}

void CameraController::ResetCamera() {
  if (!enabled()) return;
  if (CameraMode* m = Selected()) m->Reset(m_transform, Player, m_targetOffset);
}

void CameraController::SetViewConfig(VehicleView& view) {
  for (auto& m : m_cameraModes) m->SetViewConfig(view);
}

void CameraController::OnLateFrame() {
  // The new target's settings and Reset come before Update, so the rig never chases it with the
  // old target's history.
  if (Player.get() != m_prevTarget.get()) {
    AdquireTarget();
    m_prevTarget = Player;
  }
  if (mode != m_prevMode) {
    const size_t prev = size_t(m_prevMode);
    if (prev < m_cameraModes.size())
      m_cameraModes[prev]->OnDisable(m_transform, Player, m_targetOffset);
    if (CameraMode* m = Selected()) {
      m->OnEnable(m_transform, Player, m_targetOffset);
      m->Reset(m_transform, Player, m_targetOffset);
    }
    m_prevMode = mode;
  }
  if (CameraMode* m = Selected()) m->Update(m_transform, Player, m_targetOffset);
}

void CameraController::OnDisable() {
  if (CameraMode* m = Selected()) m->OnDisable(m_transform, Player, m_targetOffset);
}

}  // namespace pelangi
