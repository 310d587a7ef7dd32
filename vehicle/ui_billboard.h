// Keeps a world-space label (a name over a vehicle or a student) facing the way the camera
// faces, optionally scaled with distance so it keeps its size on screen.
#pragma once

#include "platform/engine.h"

namespace pelangi {

class UIBillboard : public Behaviour {
 public:
  bool scaleWithDistance = false;
  float scaleMultiplier = 1.f;  // scale per 100 units of distance
  float size = 0.f;             // last measured distance to the camera

  void OnCreate() override;
  void OnFrame() override;

 private:
  Ref<Transform> camera_;  // the main camera when the label was made
  Ref<Transform> self_;
};

}  // namespace pelangi
