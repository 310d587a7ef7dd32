// A short jolt of the play camera: a crash shakes the view for a moment. It moves the rig's
// camera child (the lens), never the rig, so the walking and driving cameras that place the rig
// are untouched; it runs after them in the late frame step and undoes its own offset first.
//
//   CameraShake::Shake(0.6f);   // 0..1: how hard; a stronger jolt lasts a little longer
//
// Several jolts at once do not add up past the strongest: the shake takes the larger of what is
// left and the new one.
#pragma once
#include "platform/engine.h"

namespace pelangi {

class CameraShake : public Behaviour {
 public:
  Ref<Transform> lens;            // the camera child of the rig
  float maxOffsetMetres = 0.14f;  // at strength 1
  float maxRollDegrees = 2.2f;    // at strength 1
  float baseSeconds = 0.25f;      // how long a faint jolt lasts; strength 1 adds as much again

  static void Shake(float strength);  // on the rig's shake that became active last
  static CameraShake* current() { return current_.get(); }
  void Add(float strength);
  float strength() const;  // 0 when still
  bool shaking() const { return strength() > 0.f; }

  // After the cameras have placed the rig and set the lens, whatever the order they were added.
  int executionOrder() const override { return ExecutionOrder::kCamera + 1; }
  void OnEnable() override;
  void OnDisable() override;
  void OnLateFrame() override;

 private:
  void Undo();
  static inline Ref<CameraShake> current_;
  float strength_ = 0.f, seconds_ = 0.f, left_ = 0.f;
  glm::vec3 basePos_{0.f}, appliedPos_{0.f};
  glm::quat baseRot_{1.f, 0.f, 0.f, 0.f}, appliedRot_{1.f, 0.f, 0.f, 0.f};
  bool applied_ = false;
};

}  // namespace pelangi
