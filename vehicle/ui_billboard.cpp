/*
 * Copies the camera's forward direction rather than aiming at its position, so labels stay
 * parallel to the view even near the screen edges.
 */
#include "vehicle/ui_billboard.h"

namespace pelangi {

void UIBillboard::OnCreate() {
  if (Camera* cam = Camera::main()) camera_ = cam->transform();
  self_ = transform();
}

void UIBillboard::OnFrame() {
  Transform* cam = camera_.get();
  Transform* self = self_.get();
  if (!cam || !self) return;
  self->LookAt(self->position() + cam->forward(), cam->up());
  if (scaleWithDistance) {
    size = glm::distance(cam->position(), self->position());
    // At distance 50 with multiplier 1 the scale is 0.5.
    self->SetLocalScale(glm::vec3(size * scaleMultiplier / 100.f));
  }
}

}  // namespace pelangi
