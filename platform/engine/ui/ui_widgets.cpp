// Selectables (buttons, toggles, input fields), the pointer relay, scroll views and the touch
// keyboard.
#include <algorithm>
#include <cmath>
#include <map>

#include "platform/engine/input.h"
#include "platform/engine/time.h"
#include "platform/engine/ui/ui_internal.h"

namespace pelangi {

// ---- Selectable ---------------------------------------------------------------------------------

bool Selectable::IsInteractable() const {
  // Walks from this object up to the root. An enabled CanvasGroup with interactable off blocks
  // everything beneath it, whatever the control's own flag says. A group with ignoreParentGroups
  // has its own flag tested first and then ends the climb, so groups above it have no say.
  if (!interactable || !isActiveAndEnabled()) return false;
  for (const Transform* t = transform(); t; t = t->parent()) {
    auto* g = t->gameObject()->GetComponent<CanvasGroup>();
    if (g && g->enabled()) {
      if (!g->interactable) return false;
      if (g->ignoreParentGroups) break;
    }
  }
  return true;
}

void Selectable::OnCreate() {
  // A graphic that is already assigned is kept. Without one and without a Graphic on this object
  // the pointer stays null, which is why each use tests it.
  if (!targetGraphic) targetGraphic = GetComponent<Graphic>();
}

void Selectable::OnDisable() {
  // Both flags are dropped so that a control disabled under the pointer does not come back looking
  // pressed or highlighted.
  pressed_ = false;
  hovered_ = false;
  if (Graphic* g = targetGraphic) g->SetTint(colors.normalColor * colors.colorMultiplier);
}

void Selectable::OnLateFrame() {
  Graphic* g = targetGraphic;
  if (!g) return;
  // The order is the priority: disabled beats pressed, and pressed beats highlighted. The tint is
  // worked out afresh on each call, so a change in a parent CanvasGroup shows without any event.
  const Color& c = !IsInteractable() ? colors.disabledColor
                   : pressed_        ? colors.pressedColor
                   : hovered_        ? colors.highlightedColor
                                     : colors.normalColor;
  // A multiplier above 1 can push a channel out of range; 0.7 with a multiplier of 2 gives 1.4,
  // which is held at 1.
  g->SetTint(glm::clamp(c * colors.colorMultiplier, 0.f, 1.f));
}

void Selectable::OnPointerDown(PointerEventData&) {
  if (IsInteractable()) pressed_ = true;
}
// Clears without asking IsInteractable, so a control that was disabled in the middle of a press
// does not stay pressed.
void Selectable::OnPointerUp(PointerEventData&) { pressed_ = false; }
// Recorded even while the control is not interactable, so the highlight appears as soon as it
// becomes so with the pointer still over it.
void Selectable::OnPointerEnter(PointerEventData&) { hovered_ = true; }
void Selectable::OnPointerExit(PointerEventData&) { hovered_ = false; }

// ---- Button and Toggle --------------------------------------------------------------------------

void Button::OnPointerClick(PointerEventData&) { Press(); }
// Clicks and calls from code both come through here, so neither can fire onClick on a blocked
// button.
void Button::Press() {
  if (!IsInteractable()) return;
  onClick.Invoke();
}

void Toggle::SetIsOn(bool on) {
  // Setting the value it already has is silent, so two toggles that set each other from their
  // listeners settle instead of looping.
  if (on == isOn) return;
  isOn = on;
  onValueChanged.Invoke(isOn);
}
// Changes the state without telling listeners. The check graphic still follows, because
// OnLateFrame reads isOn itself.
void Toggle::SetIsOnWithoutNotify(bool on) { isOn = on; }
void Toggle::OnPointerClick(PointerEventData&) {
  if (IsInteractable()) SetIsOn(!isOn);
}
void Toggle::OnLateFrame() {
  Selectable::OnLateFrame();
  if (Graphic* g = graphic) g->SetEnabled(isOn);
}

// ---- touch keyboard -----------------------------------------------------------------------------

namespace {
struct KeyboardState {
  bool visible = false;
  TouchKeyboardStatus status = TouchKeyboardStatus::Done;
  std::string text;
  Event<TouchKeyboardStatus> statusChanged;
};
KeyboardState& KB() {
  // Built on first use, so it does not depend on the order in which globals are initialised.
  static KeyboardState k;
  return k;
}
void SetKeyboardStatus(TouchKeyboardStatus s) {
  KeyboardState& k = KB();
  // Listeners hear changes only. The new status is stored before the event goes out, so a listener
  // that calls status() reads the same value it was handed.
  if (k.status == s) return;
  k.status = s;
  k.statusChanged.Invoke(s);
}
Ref<InputField> g_focused;
}  // namespace

void TouchKeyboard::Open(std::string_view text) {
  // Text and visibility are set before the status event so that listeners find them in place.
  // Opening while already visible replaces the text and raises no event.
  KB().text = std::string(text);
  KB().visible = true;
  SetKeyboardStatus(TouchKeyboardStatus::Visible);
}
void TouchKeyboard::Close(TouchKeyboardStatus status) {
  // The first close decides the status: once Enter has closed the keyboard with Done, a later
  // LostFocus is ignored.
  if (!KB().visible) return;
  KB().visible = false;
  // Visible makes no sense as a reason for closing, so it is turned into Done.
  if (status == TouchKeyboardStatus::Visible) status = TouchKeyboardStatus::Done;
  SetKeyboardStatus(status);
}
bool TouchKeyboard::visible() { return KB().visible; }
TouchKeyboardStatus TouchKeyboard::status() { return KB().status; }
const std::string& TouchKeyboard::text() { return KB().text; }
void TouchKeyboard::SetText(std::string_view t) { KB().text = std::string(t); }
bool TouchKeyboard::isSupported() { return false; }
Subscription TouchKeyboard::SubscribeStatus(std::function<void(TouchKeyboardStatus)> fn) {
  return KB().statusChanged.Subscribe(std::move(fn));
}

// Typing with no focused field goes into the keyboard's own text (desktop stand-in).
void KeyboardTypeWithoutField() {
  // A focused field takes typed text in ProcessKeys; the two paths exclude each other so that a
  // character is not handled twice.
  if (!KB().visible || g_focused) return;
  std::string typed = Input::typedText();
  for (uint32_t cp : DecodeUtf8(typed))
    if (cp >= 32 && cp != 127) AppendUtf8(KB().text, cp);
  if (Input::GetKeyDown(Key::Backspace) && !KB().text.empty()) {
    // Removes a whole code point, not a byte: "é" is two bytes in UTF-8, and cutting one would
    // leave broken text.
    auto cps = DecodeUtf8(KB().text);
    cps.pop_back();
    std::string s;
    for (uint32_t cp : cps) AppendUtf8(s, cp);
    KB().text = s;
  }
  if (Input::GetKeyDown(Key::Enter) || Input::GetKeyDown(Key::Return))
    TouchKeyboard::Close(TouchKeyboardStatus::Done);
  else if (Input::GetKeyDown(Key::Escape))
    TouchKeyboard::Close(TouchKeyboardStatus::Canceled);
}

void ResetKeyboardState() {
  KB().visible = false;
  // Written directly rather than through SetKeyboardStatus, so the reset is not announced to
  // anyone.
  KB().status = TouchKeyboardStatus::Done;
  KB().text.clear();
  KB().statusChanged = Event<TouchKeyboardStatus>();  // earlier subscriptions go quiet
  g_focused = nullptr;
}

InputField* FocusedInputField() { return g_focused.get(); }

// ---- InputField ---------------------------------------------------------------------------------

namespace {
bool Accepts(ContentType type, uint32_t cp, const std::vector<uint32_t>& current, int caret) {
  // Control characters are refused for each content type, so Enter, Tab and Backspace arriving as
  // typed text never enter the field.
  if (cp < 32 || cp == 127) return false;
  switch (type) {
    case ContentType::IntegerNumber:
      // A minus may only go in front, and only once: with "12" and the caret at 0 it gives "-12",
      // while at caret 2, or before an existing minus, it is refused.
      if (cp == '-') return caret == 0 && (current.empty() || current[0] != '-');
      return cp >= '0' && cp <= '9';
    case ContentType::Alphanumeric:
      return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
    default:
      return true;
  }
}
std::string Encode(const std::vector<uint32_t>& cps) {
  std::string s;
  for (uint32_t cp : cps) AppendUtf8(s, cp);
  return s;
}
}  // namespace

void InputField::ActivateInputField() {
  if (focused_ || !isActiveAndEnabled()) return;
  // The previous field must finish first. Its deactivation closes the shared keyboard, which would
  // undo the Open below if it came later. Status listeners therefore hear LostFocus and then
  // Visible when focus moves between fields.
  if (InputField* other = g_focused; other && other != this) other->DeactivateInputField();
  focused_ = true;
  g_focused = this;
  // The caret counts code points, not bytes: for "né" it is 2, although the string holds 3 bytes.
  caretPosition = int(DecodeUtf8(text).size());
  caretBlink_ = 0.f;
  EventSystem::SetSelectedGameObject(gameObject());
  TouchKeyboard::Open(text);
}

void InputField::DeactivateInputField() {
  if (!focused_) return;
  // Focus is cleared before the keyboard and onEndEdit callbacks run, so a callback that
  // deactivates this field again returns at once and onEndEdit is not raised twice.
  focused_ = false;
  if (g_focused.get() == this) g_focused = nullptr;
  if (textComponent) textComponent->caretIndex_ = -1;
  TouchKeyboard::Close(TouchKeyboardStatus::LostFocus);
  onEndEdit.Invoke(text);
}

void InputField::OnPointerClick(PointerEventData&) {
  if (IsInteractable()) ActivateInputField();
}

void InputField::OnDisable() {
  Selectable::OnDisable();
  // Gives up focus and the keyboard as DeactivateInputField does, but without raising onEndEdit.
  if (focused_) {
    focused_ = false;
    if (g_focused.get() == this) g_focused = nullptr;
    if (textComponent) textComponent->caretIndex_ = -1;
    TouchKeyboard::Close(TouchKeyboardStatus::LostFocus);
  }
}

std::string InputField::displayText() const {
  if (contentType != ContentType::Password) return text;
  // One star for each code point, so the caret index for the real text also fits the masked one.
  return std::string(DecodeUtf8(text).size(), '*');
}

void InputField::ProcessKeys() {
  if (!focused_) return;
  std::vector<uint32_t> cps = DecodeUtf8(text);
  // Code may have shortened the text since the last call; a caret past the end would make the
  // insert and erase below invalid.
  caretPosition = std::clamp(caretPosition, 0, int(cps.size()));
  bool changed = false;
  if (!readOnly) {
    for (uint32_t cp : DecodeUtf8(Input::typedText())) {
      // The limit counts code points, and zero or less means no limit. A full field drops the rest
      // of this frame's input.
      if (characterLimit > 0 && int(cps.size()) >= characterLimit) break;
      // A refused character is skipped and the next one tried, so "1a2" typed into an integer
      // field gives "12".
      if (!Accepts(contentType, cp, cps, caretPosition)) continue;
      cps.insert(cps.begin() + caretPosition, cp);
      ++caretPosition;
      changed = true;
    }
    // Backspace repeats while held, after a short pause.
    bool erase = Input::GetKeyDown(Key::Backspace);
    // The press itself erases once. After more than 0.5 s of holding, another erase follows
    // whenever at least 0.05 s has gathered: with 0.02 s frames that is every third frame. The
    // timer restarts from zero, so a slow frame still erases only one character.
    if (Input::GetKey(Key::Backspace)) {
      backspaceHeld_ += Time::unscaledDeltaTime;
      if (backspaceHeld_ > 0.5f) {
        backspaceRepeat_ += Time::unscaledDeltaTime;
        if (backspaceRepeat_ >= 0.05f) {
          backspaceRepeat_ = 0.f;
          erase = true;
        }
      }
    } else {
      backspaceHeld_ = backspaceRepeat_ = 0.f;
    }
    if (erase && caretPosition > 0) {
      cps.erase(cps.begin() + (caretPosition - 1));
      --caretPosition;
      changed = true;
    }
  }
  if (Input::GetKeyDown(Key::Left)) caretPosition = std::max(0, caretPosition - 1);
  if (Input::GetKeyDown(Key::Right)) caretPosition = std::min(int(cps.size()), caretPosition + 1);
  // All edits of one frame are reported together. Text and keyboard are updated before the event,
  // so listeners see them agree; resetting the blink keeps the caret lit while typing.
  if (changed) {
    text = Encode(cps);
    caretBlink_ = 0.f;
    TouchKeyboard::SetText(text);
    onValueChanged.Invoke(text);
  }
  if (Input::GetKeyDown(Key::Enter) || Input::GetKeyDown(Key::Return)) {
    // Done here rather than through DeactivateInputField so that the keyboard reports Done instead
    // of LostFocus, and onSubmit comes before onEndEdit.
    focused_ = false;
    g_focused = nullptr;
    if (textComponent) textComponent->caretIndex_ = -1;
    TouchKeyboard::Close(TouchKeyboardStatus::Done);
    onSubmit.Invoke(text);
    onEndEdit.Invoke(text);
  } else if (Input::GetKeyDown(Key::Escape)) {
    // Cancelling keeps what was typed; only onSubmit is left out, and the keyboard status tells
    // the two endings apart.
    focused_ = false;
    g_focused = nullptr;
    if (textComponent) textComponent->caretIndex_ = -1;
    TouchKeyboard::Close(TouchKeyboardStatus::Canceled);
    onEndEdit.Invoke(text);
  }
}

void InputField::OnLateFrame() {
  Selectable::OnLateFrame();
  if (Text* t = textComponent) {
    t->supportRichText = false;  // what the player types is shown as typed
    t->text = displayText();
    caretBlink_ += Time::unscaledDeltaTime;
    // Lit for the first half of each second: 0.2 shows the caret, 0.7 hides it, 1.3 shows it
    // again. An index of -1 means no caret.
    bool caretOn = focused_ && std::fmod(caretBlink_, 1.f) < 0.5f;
    t->caretIndex_ = caretOn ? std::clamp(caretPosition, 0, int(DecodeUtf8(text).size())) : -1;
    t->caretColor_ = caretColor;
  }
  if (Graphic* p = placeholder) p->SetEnabled(text.empty() && !focused_);
}

// ---- EventTrigger -------------------------------------------------------------------------------

void EventTrigger::AddListener(EventTriggerType type, std::function<void(PointerEventData&)> fn) {
  // Each call adds its own entry, even for a type that is already present; Fire runs them in the
  // order added.
  Entry e;
  e.eventID = type;
  e.callback.AddListener(std::move(fn));
  triggers.push_back(std::move(e));
}

bool EventTrigger::Handles(EventTriggerType type) const {
  for (const Entry& e : triggers)
    if (e.eventID == type) return true;
  return false;
}

void EventTrigger::Fire(EventTriggerType type, PointerEventData& e) {
  // By index: a callback may add entries (an event keeps its own hold on its listeners while it
  // runs, so one moved by the vector growing finishes its round).
  for (size_t i = 0; i < triggers.size(); ++i) {
    // The size is read again on each turn, so an entry of the same type added by a callback also
    // runs in this round.
    if (triggers[i].eventID != type) continue;
    triggers[i].callback.Invoke(e);
  }
}

// ---- ScrollRect ---------------------------------------------------------------------------------

bool ScrollRect::Bounds(Rect& contentRect, Rect& view) const {
  RectTransform* c = content;
  // Without a separate viewport the scroll view's own rectangle is the window.
  RectTransform* v = viewport ? viewport.get() : GetComponent<RectTransform>();
  if (!c || !v) return false;
  view = v->rect();
  // Takes the content's rectangle to the root and back into the viewport's space, so both results
  // can be compared directly.
  Rect b = TransformedBounds(c->rect(), glm::inverse(LayoutState(v).toRoot) * LayoutState(c).toRoot);
  // A drag or a wheel turn since the layout moved the content by this much (its parent is the
  // viewport, unscaled, as scroll views are built).
  glm::vec2 moved = c->anchoredPosition - laidOutContentPosition_;
  // With the content laid out at y 40 and now at 55, the rectangle is shifted by 15, which gives
  // current positions without another layout.
  contentRect = Rect{b.x + moved.x, b.y + moved.y, b.width, b.height};
  return true;
}

float ScrollRect::verticalNormalizedPosition() const {
  Rect c, v;
  if (!Bounds(c, v)) return 1.f;
  float range = c.height - v.height;
  if (range <= 0.5f) return 1.f;
  // 1 is the top and 0 the bottom. With a view from 0 to 100 and content 300 high, the range is
  // 200: content starting at -200 has its top edge on the view's and gives 1, content starting at
  // 0 gives 0.
  return std::clamp((v.y - c.y) / range, 0.f, 1.f);
}

float ScrollRect::horizontalNormalizedPosition() const {
  Rect c, v;
  if (!Bounds(c, v)) return 0.f;
  float range = c.width - v.width;
  if (range <= 0.5f) return 0.f;
  // Runs the other way from the vertical one in effect: 0 is the start, with the left edges
  // together, and 1 is the far right.
  return std::clamp((v.x - c.x) / range, 0.f, 1.f);
}

void ScrollRect::SetNormalizedPosition(int axis, float value) {
  if (!content) return;
  UiSystem::LayoutAll();  // rows added this frame count
  Rect c, v;
  if (!Bounds(c, v)) return;
  float range = c.size()[axis] - v.size()[axis];
  if (range <= 0.f) return;
  // Inverts the getters: with the view's minimum at 0 and a range of 200, a value of 0.25 wants
  // the content's minimum at -50. The difference from where it is now is added to the anchored
  // position.
  float want = v.min()[axis] - std::clamp(value, 0.f, 1.f) * range;
  content->anchoredPosition[axis] += want - c.min()[axis];
  velocity[axis] = 0.f;
  UiSystem::LayoutAll();
}

void ScrollRect::SetVerticalNormalizedPosition(float value) { SetNormalizedPosition(1, value); }
void ScrollRect::SetHorizontalNormalizedPosition(float value) { SetNormalizedPosition(0, value); }

void ScrollRect::OnBeginDrag(PointerEventData&) {
  dragging_ = true;
  velocity = glm::vec2(0.f);
}

void ScrollRect::OnDrag(PointerEventData& e) {
  RectTransform* c = content;
  if (!c) return;
  float scale = CanvasScaleOf(c);
  // Turns pointer movement into canvas units so the content keeps up with the finger: 30 at a
  // scale of 1.5 moves it by 20. The floor prevents division by zero.
  glm::vec2 d = e.delta / std::max(scale, 1e-4f);
  if (!horizontal) d.x = 0.f;
  if (!vertical) d.y = 0.f;
  c->anchoredPosition += d;
  // Leaves the speed for the glide after release, in units per second: 10 units in a 0.02 s frame
  // give 500. A frame with no elapsed time keeps the earlier value.
  if (Time::unscaledDeltaTime > 0) velocity = d / Time::unscaledDeltaTime;
  onValueChanged.Invoke(glm::vec2(horizontalNormalizedPosition(), verticalNormalizedPosition()));
}

void ScrollRect::OnEndDrag(PointerEventData&) { dragging_ = false; }

void ScrollRect::OnScroll(PointerEventData& e) {
  RectTransform* c = content;
  if (!c) return;
  // The wheel turned away from the player shows what is above, as a drag downwards would.
  glm::vec2 d(-e.scrollDelta.x * scrollSensitivity, -e.scrollDelta.y * scrollSensitivity);
  if (!horizontal) d.x = 0.f;
  if (!vertical) d.y = 0.f;
  c->anchoredPosition += d;
  // A wheel step stops any glide, which would otherwise carry on from the new position.
  velocity = glm::vec2(0.f);
}

void ScrollRect::OnLateFrame() {
  RectTransform* c = content;
  // During a drag OnDrag moves the content itself; gliding as well would move it twice.
  if (!c || dragging_) return;
  if (!inertia) {
    velocity = glm::vec2(0.f);
    return;
  }
  float dt = Time::unscaledDeltaTime;
  if (glm::length(velocity) < 1.f) {
    velocity = glm::vec2(0.f);
    return;
  }
  c->anchoredPosition += velocity * dt;
  // The rate is the share of speed left after one second, so the decay does not depend on frame
  // length: at 0.25, one step of 0.5 s halves the speed, and two such steps leave a quarter.
  velocity *= std::pow(std::clamp(decelerationRate, 0.f, 1.f), dt);
}

void ScrollRect::ClampContent() {
  RectTransform* c = content;
  Rect cb, vb;
  if (!c) return;
  // Must come before Bounds, which then sees no movement since the layout and does not add the
  // shift a second time.
  laidOutContentPosition_ = c->anchoredPosition;  // called right after the content's layout
  if (!Bounds(cb, vb)) return;
  glm::vec2 off(0.f);
  if (vertical) {
    if (cb.height <= vb.height) off.y = vb.max().y - cb.max().y;  // short content sits at the top
    else if (cb.max().y < vb.max().y) off.y = vb.max().y - cb.max().y;
    else if (cb.min().y > vb.min().y) off.y = vb.min().y - cb.min().y;
  }
  if (horizontal) {
    // Content narrower than the view is held at the left edge; wider content is moved only when a
    // gap has opened on one side, and just far enough to close it.
    if (cb.width <= vb.width) off.x = vb.min().x - cb.min().x;
    else if (cb.min().x > vb.min().x) off.x = vb.min().x - cb.min().x;
    else if (cb.max().x < vb.max().x) off.x = vb.max().x - cb.max().x;
  }
  // Hitting an edge ends the glide on that axis only; the small tolerance keeps rounding errors
  // from stopping it.
  if (std::abs(off.x) > 1e-3f) velocity.x = 0.f;
  if (std::abs(off.y) > 1e-3f) velocity.y = 0.f;
  c->anchoredPosition += off;
  laidOutContentPosition_ = c->anchoredPosition;  // the layout pass lays it out again if moved
}

}  // namespace pelangi
