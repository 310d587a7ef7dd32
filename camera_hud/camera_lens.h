// The play camera's lens between walking and driving. The rig carries the camera on a child so
// that, while the chase camera drives the rig, the view can tip down a little: the chase camera
// aims just above the seated student, which leaves the vehicle on the bottom edge of a wide
// screen. When the player walks again the walking camera's own field of view and near plane come
// back (the chase camera narrows them when it starts and leaves them so).
#pragma once
#include "platform/engine.h"

namespace pelangi {

class CameraController;

class CameraLens : public Behaviour {
 public:
  Ref<CameraController> driving;
  Ref<Camera> camera;           // on a child of the rig
  float drivingTiltDegrees = 6.f;  // downwards, while the chase camera runs
  float walkingFieldOfViewDegrees = 55.f;
  float walkingNearClip = 0.2f;

  int executionOrder() const override { return ExecutionOrder::kCamera; }
  void OnLateFrame() override;

 private:
  bool m_wasDriving = false;
};

}  // namespace pelangi
