/*
 * Tilts the camera child while the chase camera runs, and restores the walking lens once, on the
 * first late frame after driving ends.
 */
#include "camera_hud/camera_lens.h"

#include "camera_hud/camera_controller.h"

namespace pelangi {

void CameraLens::OnLateFrame() {
  if (!camera) return;
  const bool drivingNow = driving && driving->enabled() && driving->gameObject()->activeInHierarchy();
  camera->transform()->SetLocalEulerAngles({drivingNow ? drivingTiltDegrees : 0.f, 0.f, 0.f});
  if (m_wasDriving && !drivingNow) {
    camera->fieldOfView = walkingFieldOfViewDegrees;
    camera->nearClipPlane = walkingNearClip;
  }
  m_wasDriving = drivingNow;
}

}  // namespace pelangi
