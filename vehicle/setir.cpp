#include "vehicle/setir.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pelangi {

float Setir::GetInput() {
  // Three decimals, halves to even (the default rounding mode).
  return std::nearbyint(wheelAngle / maxAngle * 1000.f) / 1000.f;
}

int Setir::GetAngle() const { return int(std::floor(wheelAngle)); }

float Setir::FingerAngle(glm::vec2 pos) const {
  const glm::vec2 up(0.f, 1.f);
  const glm::vec2 v = pos - wheelCenter;
  const double lengths = double(glm::length(v)) * double(glm::length(up));
  if (lengths < 1e-15) return 0.f;
  const double c = std::clamp(double(glm::dot(up, v)) / lengths, -1.0, 1.0);
  return float(std::acos(c)) * 57.29578f;
}

void Setir::SetAlpha(float a) {
  if (group_) group_->alpha = a;
}

void Setir::OnStart() {
  if (!setir) return;
  wheelRect = setir->GetComponent<RectTransform>();
  group_ = setir->GetComponent<CanvasGroup>();
  trigger_ = setir->GetComponent<EventTrigger>();
  if (wheelRect) {
    // A HUD made this frame has not been laid out yet; its place on screen is needed now.
    if (!wheelRect->canvas()) UiSystem::LayoutAll();
    glm::vec3 p = wheelRect->transform()->position();
    wheelCenter = {p.x, p.y};
  }
  SetAlpha(defaultAlpha);
  if (!trigger_) return;
  Ref<Setir> self(this);
  trigger_->AddListener(EventTriggerType::PointerDown, [self](PointerEventData& e) {
    if (self) self->PointerDown(e);
  });
  trigger_->AddListener(EventTriggerType::Drag, [self](PointerEventData& e) {
    if (self) self->Drag(e);
  });
  trigger_->AddListener(EventTriggerType::EndDrag, [self](PointerEventData& e) {
    if (self) self->EndDrag(e);
  });
}

void Setir::PointerDown(PointerEventData& e) {
  e.Use();
  // The HUD may have been laid out again (a resized window) since start: take the centre anew.
  if (wheelRect && wheelRect->canvas()) wheelCenter = wheelRect->ScreenRect().center();
  isHold = true;
  touchPos = e.position;
  wheelTempAngle = FingerAngle(touchPos);
}

void Setir::Drag(PointerEventData& e) {
  e.Use();
  touchPos = e.position;
}

void Setir::EndDrag(PointerEventData&) { isHold = false; }

void Setir::OnFrame() {
  if (isHold && Interactable) {
    SetAlpha(activeAlpha);
    wheelNewAngle = FingerAngle(touchPos);
    if (glm::length(touchPos - wheelCenter) > centerDeadZoneRadius) {
      const float d = wheelNewAngle - wheelTempAngle;
      wheelAngle += touchPos.x > wheelCenter.x ? d : -d;
    }
    wheelAngle = std::clamp(wheelAngle, -maxAngle, maxAngle);
    wheelTempAngle = wheelNewAngle;
  } else if (!isHold) {
    SetAlpha(defaultAlpha);
    if (std::fabs(wheelAngle) >= std::numeric_limits<float>::denorm_min() * 8.f) {
      if (std::fabs(wheelFreeSpeed) > std::fabs(wheelAngle)) {
        wheelAngle = 0.f;
        return;  // the image shows the centre from the next frame
      }
      wheelAngle += wheelAngle > 0.f ? -wheelFreeSpeed : wheelFreeSpeed;
    }
  }
  if (wheelRect) wheelRect->transform()->SetLocalEulerAngles({0.f, 0.f, -wheelAngle});
}

}  // namespace pelangi
