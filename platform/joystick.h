// The on-screen joystick set: a movable-stick joystick and a camera touch pad. Both publish
// named axes in -1..1 through Input::SetAxis, so game code reads them with Input::GetAxis.
//
// On desktop the keyboard and mouse stand in: W/A/S/D (or the arrow keys) drive the joystick's pair while no finger
// holds it, and a right-button mouse drag drives the touch pad's pair.
// Axes are written right after pointer dispatch (start of the frame), so physics steps and
// OnFrame of the same frame read fresh values.
#pragma once
#include <string>

#include "platform/engine.h"

namespace pelangi {

class Joystick : public Behaviour,
                 public IPointerDownHandler,
                 public IDragHandler,
                 public IPointerUpHandler {
 public:
  // This object's rectangle is the touch area. background is the stick's base (a child), handle
  // its knob (a child of background).
  Ref<RectTransform> background;
  Ref<RectTransform> handle;
  std::string horizontalAxisName = "HorizontalJoystick";
  std::string verticalAxisName = "VerticalJoystick";
  float handleRange = 1.f;        // knob travel, as a fraction of the base's radius
  float deadZone = 0.f;           // axis magnitude below which both read 0
  bool movableBase = true;        // the base jumps to where the finger lands in the area
  bool followFinger = true;       // the base follows a finger dragged beyond its radius
  bool keyboard = true;           // W/A/S/D and the arrows stand in when no finger holds the stick and no
                                  // field is being typed into

  glm::vec2 value() const { return value_; }  // -1..1 each
  bool held() const { return pointerId_ >= 0; }

  void OnEnable() override;
  void OnDisable() override;
  void OnPointerDown(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnPointerFrame();  // after each pointer dispatch while enabled

 private:
  Subscription frame_;
  void Publish(glm::vec2 v);
  void MoveTo(glm::vec2 screen);
  void Release();
  glm::vec2 value_{0.f};
  glm::vec2 baseCentre_{0.f};  // screen pixels
  bool keyboardActive_ = false;
  glm::vec2 restPosition_{0.f};
  bool restKnown_ = false;
  int pointerId_ = -1;
};

class TouchPad : public Behaviour,
                 public IPointerDownHandler,
                 public IDragHandler,
                 public IPointerUpHandler {
 public:
  // This object's rectangle is the pad. Each frame the axes are the finger's movement in
  // reference pixels times sensitivity, clamped to -maxValue..maxValue; 0 while it rests. With
  // a maxValue above 1 the axes add up to the swipe's length times sensitivity however fast it
  // goes (the bound only stops the jump of a stalled frame).
  std::string horizontalAxisName = "Camera X";
  std::string verticalAxisName = "Camera Y";
  float sensitivity = 0.05f;
  float maxValue = 1.f;
  bool mouse = true;  // a right-button drag anywhere stands in on desktop

  glm::vec2 value() const { return value_; }
  bool held() const { return pointerId_ >= 0; }

  void OnEnable() override;
  void OnDisable() override;
  void OnPointerDown(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnPointerFrame();  // after each pointer dispatch while enabled

 private:
  Subscription frame_;
  glm::vec2 pending_{0.f};   // finger movement since the last frame, screen pixels
  glm::vec2 value_{0.f};
  glm::vec2 lastMouse_{0.f};
  bool mouseDragging_ = false;
  int pointerId_ = -1;
};

// Builds the usual set under a screen canvas: a joystick area on the left half ("Joystick",
// with "Background" and "Handle") and a touch pad on the right half ("TouchPad").
struct JoystickSet {
  Joystick* joystick = nullptr;
  TouchPad* touchPad = nullptr;
};
JoystickSet CreateJoystickSet(Transform* canvas);

}  // namespace pelangi
