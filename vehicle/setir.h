// The on-screen steering wheel: turned by dragging a finger around its centre, up to one and a
// half turns each way; it springs back when let go and is half transparent while idle.
//
// The wheel angle is one static value per process, so a reloaded HUD finds the wheel where the
// last one left it. The finger angle is unsigned (0 at the top, 180 at the bottom) and the
// side of the centre gives the direction, so circling clockwise always turns right.
#pragma once

#include "platform/engine.h"

namespace pelangi {

class Setir : public Behaviour {
 public:
  static inline float maxAngle = 540.f;  // degrees either way
  static inline float wheelAngle = 0.f;  // degrees, positive to the right (clockwise)

  Ref<Image> setir;
  float wheelFreeSpeed = 40.f;        // degrees per frame back to centre once released
  float centerDeadZoneRadius = 5.f;   // screen pixels around the centre that turn nothing
  float defaultAlpha = 0.5f;
  float activeAlpha = 1.f;
  bool Interactable = true;
  Ref<RectTransform> wheelRect;
  float wheelTempAngle = 0.f;  // finger angle at the previous frame
  float wheelNewAngle = 0.f;   // finger angle at this frame
  bool isHold = false;
  glm::vec2 wheelCenter{0.f};  // screen pixels
  glm::vec2 touchPos{0.f};

  static float GetInput();  // -1..1 in steps of 0.001
  int GetAngle() const;     // wheelAngle rounded down
  bool isPressed() const { return isHold; }

  // Unsigned angle in degrees between screen up and the vector from the centre to pos.
  float FingerAngle(glm::vec2 pos) const;

  void OnStart() override;
  void OnFrame() override;

 private:
  void PointerDown(PointerEventData& e);
  void Drag(PointerEventData& e);
  void EndDrag(PointerEventData& e);
  void SetAlpha(float a);
  Ref<CanvasGroup> group_;
  Ref<EventTrigger> trigger_;
};

}  // namespace pelangi
