// The camera-mode framework: a camera rig's controller keeps a list of modes and lets the
// selected one place the rig relative to a target each frame. A mode overrides what it needs;
// every step does nothing by default. Steps, in the order a controller uses them:
//   SetViewConfig  take a vehicle's view settings (how far behind, how high, what to look at)
//   Initialize     once, given the rig's transform
//   OnEnable       when the mode is selected, given the rig, the target and the target offset
//   Reset          to start afresh from the target's pose (same arguments)
//   Update         once a frame while selected (same arguments)
//   OnDisable      when the mode stops being selected (same arguments)
#pragma once
#include <glm/glm.hpp>

#include "platform/engine.h"

namespace pelangi {

class VehicleView;

class CameraMode {
 public:
  virtual ~CameraMode() = default;
  virtual void SetViewConfig(VehicleView& /*view*/) {}
  virtual void Initialize(Transform* /*self*/) {}
  virtual void OnEnable(Transform* /*self*/, Transform* /*target*/,
                        const glm::vec3& /*targetOffset*/) {}
  virtual void Reset(Transform* /*self*/, Transform* /*target*/,
                     const glm::vec3& /*targetOffset*/) {}
  virtual void Update(Transform* /*self*/, Transform* /*target*/,
                      const glm::vec3& /*targetOffset*/) {}
  virtual void OnDisable(Transform* /*self*/, Transform* /*target*/,
                         const glm::vec3& /*targetOffset*/) {}
};

}  // namespace pelangi
