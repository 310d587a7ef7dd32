/*
 * Turns touches and the mouse wheel into yaw and pitch momentum and a wanted distance, then places
 * the camera around its target from them. OnFrame notes whether a pointer is over the interface,
 * and OnLateFrame obeys that note before it takes input, moves the camera and lets the momentum
 * die down. CameraRotate works apart from this: its coroutines turn its own object one step a
 * frame.
 */
#include "shell/showroom_camera.h"

#include <algorithm>
#include <cmath>

namespace pelangi {
namespace {

// The share of the remaining gap to close this frame. The cap at 1 makes a long frame land on the
// goal instead of past it: rate 2 gives 0.04 at 0.02 s and 1 at 0.8 s.
float Factor(float rate) { return std::min(rate * Time::deltaTime, 1.f); }
float Toward(float value, float goal, float f) { return value + (goal - value) * f; }

}  // namespace

void CameraMenu::OnStart() {
  target = SpawnPointCar;
  ResetValues();
  lerpDistance = distance;
  if (auto* body = GetComponent<Rigidbody>()) body->SetFreezeRotation(true);
  eventSystem = EventSystem::current();
}

void CameraMenu::ResetValues() {
  const glm::vec3 e = transform()->eulerAngles();
  rotationYAxis = e.y;
  rotationXAxis = e.x;
  velocityX = 0.f;
  velocityY = 0.f;
}

void CameraMenu::TombolCameraCar() {
  target = SpawnPointCar;
  distance = 14.f;
  distanceMin = 10.f;
  distanceMax = 17.f;
}

void CameraMenu::OnFrame() {
  if (!eventSystem) return;
  uiBlocking = EventSystem::IsPointerOverWidget(-1) || EventSystem::IsPointerOverWidget(0) ||
               EventSystem::IsPointerOverWidget(1) || EventSystem::IsPointerOverWidget(2);
}

void CameraMenu::OnLateFrame() {
  if (!target) return;
  const float dt = Time::deltaTime;
  const int touches = Input::touchCount();
  if (touches == 1 && !uiBlocking) {
    const Touch t = Input::GetTouch(0);
    // Scales the finger's movement from the touch's own time span to this frame's; the 0.001 keeps
    // the division finite when that span is zero.
    const float scale = dt / (t.deltaTime + 0.001f) * 0.05f;
    velocityX += t.deltaPosition.x * scale;
    velocityY += t.deltaPosition.y * scale;
  } else if (touches == 2 && !uiBlocking) {
    const Touch a = Input::GetTouch(0), b = Input::GetTouch(1);
    const float before = glm::length((a.position - a.deltaPosition) - (b.position - b.deltaPosition));
    const float now = glm::length(a.position - b.position);
    const float wanted = std::clamp(distance + (before - now) * 100000.f, distanceMin, distanceMax);
    distance = Toward(distance, wanted, Factor(smoothTime));
  } else if (touches == 0 && !uiBlocking) {
    // A desktop has no pinch: the mouse wheel pulls in or out a metre a notch.
    const float wheel = Input::mouseScrollDelta().y;
    if (wheel != 0.f) distance = std::clamp(distance - wheel, distanceMin, distanceMax);
  }

  rotationYAxis += velocityX;
  rotationXAxis = std::clamp(rotationXAxis - velocityY, kPitchMin, kPitchMax);
  const glm::quat orientation = EulerToQuat({rotationXAxis, rotationYAxis, 0.f});
  lerpDistance = Toward(lerpDistance, distance, Factor(smoothTime));
  transform()->SetPosition(target->position() + orientation * glm::vec3(0.f, 0.f, -lerpDistance));
  transform()->SetRotation(orientation);

  const float f = Factor(smoothTime);
  if (AutoRotate) velocityX = Toward(velocityX, orbitingSpeed, f);
  // With AutoRotate both pulls act each frame, so the yaw settles just under half of
  // orbitingSpeed: about 0.1 for 0.2.
  velocityX = Toward(velocityX, 0.f, f);
  velocityY = Toward(velocityY, 0.f, f);
}

void CameraRotate::KeKanan() { StartRoutine(Away(+kStepDegrees)); }
void CameraRotate::KeKiri() { StartRoutine(Away(-kStepDegrees)); }
void CameraRotate::NoKanan() { StartRoutine(Back(-kStepDegrees)); }
void CameraRotate::NoKiri() { StartRoutine(Back(+kStepDegrees)); }

Routine CameraRotate::Away(float step) {
  isRotating = true;
  for (int i = 0; i < kSteps; ++i) {
    transform()->Rotate(glm::vec3(0.f, 1.f, 0.f), step);
    co_await NextFrame{};
  }
  isRotating = false;
}

Routine CameraRotate::Back(float step) {
  isRotating = true;
  for (int i = 0; i < kSteps; ++i) {
    // The cast drops the fraction, so a yaw of 0.9 already counts as home.
    if (int(transform()->localEulerAngles().y) == 0) break;
    transform()->Rotate(glm::vec3(0.f, 1.f, 0.f), step);
    co_await NextFrame{};
  }
  isRotating = false;
}

}  // namespace pelangi
