// The on-screen joystick and camera touch pad.
#include "platform/joystick.h"

#include <algorithm>
#include <cmath>

namespace pelangi {

namespace {

// Screen pixels per canvas unit, used to convert finger distances. The lower bound keeps divisions
// by it finite, and without a canvas the two units are taken as equal.
float ScaleOf(const Component* c) {
  auto* rt = c->GetComponent<RectTransform>();
  Canvas* root = rt ? rt->canvas() : nullptr;
  return root ? std::max(root->scaleFactor(), 1e-4f) : 1.f;
}

// Null means the finger is absent from the current touches, which callers treat as a lost release.
const Touch* FindTouch(int fingerId) {
  for (const Touch& t : Input::touches())
    if (t.fingerId == fingerId) return &t;
  return nullptr;
}

// Takes the midpoint of corners 0 and 2, which must be diagonal opposites, and uses the result as
// screen pixels.
glm::vec2 ScreenCentre(const RectTransform* rt) {
  glm::vec3 c[4];
  rt->GetWorldCorners(c);
  return glm::vec2((c[0] + c[2]) * 0.5f);
}

// A soft disc, for the stick's base and knob.
std::shared_ptr<Sprite> DiscSprite() {
  // Built on first use and then shared by later callers.
  static std::shared_ptr<Sprite> sprite;
  if (sprite) return sprite;
  const int n = 128;
  auto tex = std::make_shared<Texture2D>(n, n, Color(1.f, 1.f, 1.f, 0.f));
  tex->name = "joystick disc";
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      // Maps texel centres to -1..1, so the disc's edge lies at distance 1, or 64 texels from the
      // middle. A distance of 1 - 1/128 gives alpha 0.5.
      float dx = (x + 0.5f) / n * 2.f - 1.f, dy = (y + 0.5f) / n * 2.f - 1.f;
      float d = std::sqrt(dx * dx + dy * dy);
      float a = std::clamp((1.f - d) * n * 0.5f, 0.f, 1.f);  // one texel of soft edge
      tex->SetPixel(x, y, Color(1.f, 1.f, 1.f, a));
    }
  tex->Apply();
  sprite = Sprite::FromTexture(tex, "JoystickDisc");
  return sprite;
}

}  // namespace

// ---- Joystick -----------------------------------------------------------------------------------

void Joystick::OnEnable() {
  frame_ = EventSystem::SubscribeFrame([this] { OnPointerFrame(); });
  pointerId_ = -1;
  // Starts from zero, so a value left on the axes does not carry over.
  Publish(glm::vec2(0.f));
}

void Joystick::OnDisable() {
  // Dropped first, so that no frame callback writes the axes after they are zeroed.
  frame_.Reset();
  pointerId_ = -1;
  Publish(glm::vec2(0.f));
  if (RectTransform* h = handle) h->anchoredPosition = glm::vec2(0.f);
  if (RectTransform* b = background; b && restKnown_) b->anchoredPosition = restPosition_;
}

void Joystick::Publish(glm::vec2 v) {
  // The dead zone applies to the length, not to each axis. With 0.2, (0.1, 0.1) reads as zero
  // while (0.15, 0.15), about 0.21 long, passes unchanged.
  if (glm::length(v) < deadZone) v = glm::vec2(0.f);
  value_ = glm::clamp(v, -1.f, 1.f);
  Input::SetAxis(horizontalAxisName, value_.x);
  Input::SetAxis(verticalAxisName, value_.y);
}

void Joystick::OnPointerDown(PointerEventData& e) {
  if (pointerId_ >= 0) return;  // one finger steers at a time
  pointerId_ = e.pointerId;
  keyboardActive_ = false;
  RectTransform* b = background;
  // The rest position is noted once, before the first touch can move the base, and Release and
  // OnDisable return the base to it.
  if (b && !restKnown_) {
    restPosition_ = b->anchoredPosition;
    restKnown_ = true;
  }
  if (b && movableBase) {
    // Put the base's centre under the finger.
    float s = ScaleOf(this);
    // The distance is in pixels but anchoredPosition is in canvas units: at scale 2, a finger 100
    // pixels away moves the base 50 units.
    b->anchoredPosition += (e.position - ScreenCentre(b)) / s;
    baseCentre_ = e.position;
  } else {
    // A fixed base keeps its centre, so landing off-centre deflects the stick at once. With a
    // movable base the first value is zero.
    baseCentre_ = b ? ScreenCentre(b) : e.position;
  }
  MoveTo(e.position);
}

void Joystick::OnDrag(PointerEventData& e) {
  if (e.pointerId == pointerId_) MoveTo(e.position);
}

void Joystick::OnPointerUp(PointerEventData& e) {
  if (e.pointerId != pointerId_) return;
  Release();
}

void Joystick::Release() {
  pointerId_ = -1;
  Publish(glm::vec2(0.f));
  if (RectTransform* h = handle) h->anchoredPosition = glm::vec2(0.f);
  if (RectTransform* b = background; b && restKnown_) b->anchoredPosition = restPosition_;
}

void Joystick::MoveTo(glm::vec2 screen) {
  float s = ScaleOf(this);
  RectTransform* b = background;
  // Radius in screen pixels; the lower bound on handleRange keeps the division at the end from
  // being by zero.
  float radius = (b ? b->rect().width * 0.5f : 100.f) * s * std::max(handleRange, 1e-3f);
  glm::vec2 offset = screen - baseCentre_;
  float len = glm::length(offset);
  if (len > radius && len > 0) {
    if (followFinger && movableBase && b) {
      // Moves the base by the excess alone. With a radius of 200 pixels at scale 2 and a finger
      // 300 to the right, the base shifts 100 pixels or 50 units, the knob sits 100 units out and
      // the axis reads 1.
      glm::vec2 shift = offset - offset / len * radius;
      // The stored centre moves along with the base, so turning the finger back lowers the value
      // right away.
      baseCentre_ += shift;
      b->anchoredPosition += shift / s;
    }
    offset = offset / len * radius;
  }
  if (RectTransform* h = handle) h->anchoredPosition = offset / s;
  Publish(offset / radius);
}

void Joystick::OnPointerFrame() {
  if (pointerId_ >= 0) {
    const Touch* t = FindTouch(pointerId_);
    if (!t) Release();  // the finger vanished without a release (input reset)
    return;
  }
  if (!keyboard) return;
  glm::vec2 k(0.f);
  // While the keyboard types into a field (a chat line), W/A/S/D are letters, not steps.
  auto held = [](Key letter, Key arrow) { return Input::GetKey(letter) || Input::GetKey(arrow); };
  if (!TouchKeyboard::visible())
    k = glm::vec2(float(held(Key::D, Key::Right)) - float(held(Key::A, Key::Left)),
                  float(held(Key::W, Key::Up)) - float(held(Key::S, Key::Down)));
  if (k != glm::vec2(0.f)) {
    // Keeps diagonals no faster than straight steps: W and D together give about (0.71, 0.71)
    // instead of (1, 1).
    if (glm::length(k) > 1.f) k = glm::normalize(k);
    Publish(k);
    keyboardActive_ = true;
  } else if (keyboardActive_) {
    // Zero is written once when the keys are let go or a text field opens, and after that the idle
    // stick leaves the axes alone.
    Publish(glm::vec2(0.f));
    keyboardActive_ = false;
  }
}

// ---- TouchPad -----------------------------------------------------------------------------------

void TouchPad::OnEnable() {
  frame_ = EventSystem::SubscribeFrame([this] { OnPointerFrame(); });
  pointerId_ = -1;
  mouseDragging_ = false;
  value_ = glm::vec2(0.f);
  Input::SetAxis(horizontalAxisName, 0.f);
  Input::SetAxis(verticalAxisName, 0.f);
}

void TouchPad::OnDisable() {
  frame_.Reset();
  pointerId_ = -1;
  value_ = glm::vec2(0.f);
  Input::SetAxis(horizontalAxisName, 0.f);
  Input::SetAxis(verticalAxisName, 0.f);
}

void TouchPad::OnPointerDown(PointerEventData& e) {
  // The first finger keeps the pad until it lifts; further fingers are ignored.
  if (pointerId_ < 0) pointerId_ = e.pointerId;
}
// Movement is read from the touch itself each frame (it counts before the drag threshold too);
// taking the drag keeps an enclosing list from scrolling.
void TouchPad::OnDrag(PointerEventData&) {}
void TouchPad::OnPointerUp(PointerEventData& e) {
  if (e.pointerId == pointerId_) pointerId_ = -1;
}

void TouchPad::OnPointerFrame() {
  glm::vec2 delta(0.f);
  bool active = false;
  if (pointerId_ >= 0) {
    const Touch* t = FindTouch(pointerId_);
    if (!t) {
      // The touch ended without OnPointerUp, so the pad is freed for the next finger.
      pointerId_ = -1;
    } else {
      delta = t->deltaPosition;
      active = true;
    }
  }
  if (!active && mouse && Input::GetMouseButton(1)) {
    glm::vec2 m = Input::mousePosition();
    // The first frame of a mouse drag has no earlier position and yields no movement, which avoids
    // a jump from wherever the last drag ended.
    if (mouseDragging_) delta = m - lastMouse_;
    lastMouse_ = m;
    mouseDragging_ = true;
    active = true;
  } else if (!Input::GetMouseButton(1)) {
    mouseDragging_ = false;
  }
  // At scale 2 and sensitivity 0.05, a move of 30 pixels is 15 units and gives 0.75; 60 pixels
  // would give 1.5 and is cut to a maxValue of 1.
  glm::vec2 v = active ? glm::clamp(delta / ScaleOf(this) * sensitivity, -maxValue, maxValue) : glm::vec2(0.f);
  // While active the axes are written every frame; afterwards a single zero follows a nonzero
  // value.
  if (v != value_ || active) {
    value_ = v;
    Input::SetAxis(horizontalAxisName, v.x);
    Input::SetAxis(verticalAxisName, v.y);
  }
}

// ---- the usual set ------------------------------------------------------------------------------

JoystickSet CreateJoystickSet(Transform* canvas) {
  JoystickSet set;
  // The pad first, so that the stick and any later sibling (buttons) are hit before it.
  Image* pad = Widgets::CreateImage("TouchPad", canvas, Color(1.f, 1.f, 1.f, 0.f));
  pad->rectTransform()->anchorMin = glm::vec2(0.5f, 0.f);
  pad->rectTransform()->anchorMax = glm::vec2(1.f, 1.f);
  pad->rectTransform()->anchoredPosition = glm::vec2(0.f);
  pad->rectTransform()->sizeDelta = glm::vec2(0.f);
  set.touchPad = pad->gameObject()->AddComponent<TouchPad>();

  Image* area = Widgets::CreateImage("Joystick", canvas, Color(1.f, 1.f, 1.f, 0.f));
  area->rectTransform()->anchorMin = glm::vec2(0.f, 0.f);
  // Covers the left half of the width but only 0.7 of the height, leaving the rest of that side
  // free.
  area->rectTransform()->anchorMax = glm::vec2(0.5f, 0.7f);
  area->rectTransform()->anchoredPosition = glm::vec2(0.f);
  area->rectTransform()->sizeDelta = glm::vec2(0.f);
  Image* base = Widgets::CreateImage("Background", area->transform(), Color(1.f, 1.f, 1.f, 0.35f), DiscSprite());
  base->rectTransform()->SetRect(glm::vec2(0.f, 0.f), glm::vec2(200.f, 180.f), glm::vec2(200.f, 200.f));
  // Base and knob ignore touches, so these reach the area behind them, which carries the Joystick.
  base->raycastTarget = false;
  Image* knob = Widgets::CreateImage("Handle", base->transform(), Color(1.f, 1.f, 1.f, 0.8f), DiscSprite());
  knob->rectTransform()->SetRect(glm::vec2(0.5f), glm::vec2(0.f), glm::vec2(90.f, 90.f));
  knob->raycastTarget = false;
  auto* stick = area->gameObject()->AddComponent<Joystick>();
  // Assigned after AddComponent, which may already have run OnEnable; that method does not use
  // either reference.
  stick->background = base->rectTransform();
  stick->handle = knob->rectTransform();
  set.joystick = stick;
  return set;
}

}  // namespace pelangi
