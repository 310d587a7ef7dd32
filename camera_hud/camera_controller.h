// The driving camera: a rig named "MainCamera" whose controller lets the selected camera mode
// place it relative to the target, and the one mode the game uses, a damped chase camera.
#pragma once
#include <memory>
#include <vector>

#include "platform/camera_modes.h"
#include "platform/engine.h"

namespace pelangi {

// Trails behind the target's direction of travel, turning with damping, looking a little above.
// Backing up slower than reverseKeepForwardKmh (out of a parking bay, away from a wall) it stays
// behind, looking the way the vehicle faces, instead of swinging round to its front.
class CameraSmoothFollow : public CameraMode {
 public:
  Ref<Transform> centerView;
  Ref<Camera> m_camera;
  float distance = 10.f;
  float height = 5.f;
  float viewHeightRatio = 0.5f;
  float heightDamping = 2.f;
  float rotationDamping = 3.f;
  bool followVelocity = true;
  float velocityDamping = 5.f;
  float reverseKeepForwardKmh = 15.f;
  glm::vec3 m_smoothLastPos{0.f};
  glm::vec3 m_smoothVelocity{0.f};
  float m_smoothTargetAngle = 0.f;  // degrees

  void SetViewConfig(VehicleView& view) override;
  void Initialize(Transform* self) override;
  void OnEnable(Transform* self, Transform* target, const glm::vec3& targetOffset) override;
  void Reset(Transform* self, Transform* target, const glm::vec3& targetOffset) override;
  void Update(Transform* self, Transform* target, const glm::vec3& targetOffset) override;
};

class CameraController : public Behaviour {
 public:
  enum class Mode { Follow = 0 };

  Mode mode = Mode::Follow;
  Ref<Transform> Player;  // the target
  std::shared_ptr<CameraSmoothFollow> Follow = std::make_shared<CameraSmoothFollow>();

  void AdquireTarget();
  void ResetCamera();
  void SetViewConfig(VehicleView& view);

  int executionOrder() const override { return ExecutionOrder::kCamera; }
  void OnEnable() override;
  void OnLateFrame() override;
  void OnDisable() override;

  Transform* m_transform = nullptr;
  Mode m_prevMode = Mode::Follow;
  std::vector<std::shared_ptr<CameraMode>> m_cameraModes;
  Ref<Transform> m_prevTarget;
  glm::vec3 m_targetOffset{0.f};

 private:
  CameraMode* Selected() const;
};

}  // namespace pelangi
