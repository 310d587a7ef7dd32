// Interface widgets: canvases, rectangles, images, texts, buttons, input fields, scroll views,
// layout groups, pointer events and the touch keyboard.
//
// How it fits together
//   - A `Canvas` on a root object makes its subtree an interface. Screen canvases are laid out
//     in reference pixels (1280x720 by default) and scaled to the screen like a canvas scaler;
//     world canvases are laid out in canvas units and placed in the world by their transform
//     (name labels and chat bubbles over characters).
//   - Every object under a canvas carries a `RectTransform`. Its anchors, pivot, anchored
//     position and size are the truth: each layout pass writes the object's local position
//     from them, while the Transform's own rotation and scale are honoured (a wheel turns, a
//     pressed button grows). Canvas space for screen canvases is screen pixels from the
//     bottom-left, y up, so GetWorldCorners gives screen pixels there.
//   - The interface runs as an engine system (installed by the first Canvas or by
//     UiSystem::Install): pointer dispatch in BeginFrame, after Input::NewFrame; draw lists are
//     built only when the renderer asks for them, so a headless run lays out and hit-tests
//     but never builds triangles. Screen lists are in pixels from the top-left; world lists in
//     canvas units (y up) with the canvas's transform as their model matrix.
//   - Only screen canvases take touches; world canvases (labels, bubbles) are for showing.
//   - Pointer events go to the front-most raycast target under the pointer (canvas sort order,
//     then sibling order), and bubble up the hierarchy to the nearest component that handles
//     that event (the IPointer...Handler interfaces below). A click is a release over the same
//     object that took the press. When a drag starts on an object whose drag handler is not the
//     press handler (a button inside a scroll view), the press is cancelled and the drag wins.
#pragma once
#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/assets.h"
#include "platform/engine/core.h"
#include "platform/engine/event.h"

namespace pelangi {

class Canvas;
class CanvasGroup;
class Graphic;
class RectTransform;
class Font;
// The interface's own bookkeeping (layout results, cached parts, triangles being built, glyph
// atlases) lives in its implementation folder; UiAccess is how that code reaches it.
struct UiAccess;
struct RectCache;
struct UiMesh;

// ---- small types -----------------------------------------------------------------------------

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;  // x, y: the minimum corner
  glm::vec2 min() const { return {x, y}; }
  glm::vec2 max() const { return {x + width, y + height}; }
  glm::vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  glm::vec2 size() const { return {width, height}; }
  bool Contains(glm::vec2 p) const { return p.x >= x && p.y >= y && p.x <= x + width && p.y <= y + height; }
};

// An interface event (a click, a changed value). It is an Event: code that must stop listening
// before the widget goes keeps the Subscription that Subscribe returns (and can end just that
// one); AddListener is for bindings made while a screen is built, which last as long as the
// widget or until RemoveAllListeners. A listener ended while the event runs is not called; one
// added while it runs is first called by the next Invoke.
template <class... Args>
class UiEvent : public Event<Args...> {
 public:
  using Listener = std::function<void(Args...)>;
  void AddListener(Listener fn) {
    if (Subscription s = this->Subscribe(std::move(fn)); s) kept_.push_back(std::move(s));
  }
  void RemoveAllListeners() { kept_.clear(); }  // ends those added with AddListener
  int listenerCount() const { return int(this->subscriberCount()); }

 private:
  std::vector<Subscription> kept_;
};

// Binds an interface event (a button's onClick) to a method of a component: each time it fires,
// target->method(bound...) runs while the target lives, and nothing once it has been destroyed.
template <class T, class M, class... A>
void Bind(UiEvent<>& event, T* target, M method, A... bound) {
  event.AddListener(Call(target, method, std::move(bound)...));
}

struct PointerEventData {
  int pointerId = 0;              // touch finger id; the mouse is 0
  glm::vec2 position{0.f};        // screen pixels from the bottom-left
  glm::vec2 delta{0.f};           // movement since the last frame, screen pixels
  glm::vec2 pressPosition{0.f};   // where the press began
  glm::vec2 scrollDelta{0.f};     // mouse wheel notches (scroll events)
  bool dragging = false;          // a drag has begun (moved past EventSystem::pixelDragThreshold)
  bool eligibleForClick = true;
  GameObject* pointerPress = nullptr;  // the object that took the press
  GameObject* pointerDrag = nullptr;   // the object that takes the drag
  GameObject* pointerEnter = nullptr;  // the front-most raycast target under the pointer
  bool used = false;
  void Use() { used = true; }
};

// Components that take pointer events implement these (Behaviour + the interfaces they need).
class IPointerDownHandler { public: virtual ~IPointerDownHandler() = default; virtual void OnPointerDown(PointerEventData& e) = 0; };
class IPointerUpHandler { public: virtual ~IPointerUpHandler() = default; virtual void OnPointerUp(PointerEventData& e) = 0; };
class IPointerClickHandler { public: virtual ~IPointerClickHandler() = default; virtual void OnPointerClick(PointerEventData& e) = 0; };
class IPointerEnterHandler { public: virtual ~IPointerEnterHandler() = default; virtual void OnPointerEnter(PointerEventData& e) = 0; };
class IPointerExitHandler { public: virtual ~IPointerExitHandler() = default; virtual void OnPointerExit(PointerEventData& e) = 0; };
class IBeginDragHandler { public: virtual ~IBeginDragHandler() = default; virtual void OnBeginDrag(PointerEventData& e) = 0; };
class IDragHandler { public: virtual ~IDragHandler() = default; virtual void OnDrag(PointerEventData& e) = 0; };
class IEndDragHandler { public: virtual ~IEndDragHandler() = default; virtual void OnEndDrag(PointerEventData& e) = 0; };
class IScrollHandler { public: virtual ~IScrollHandler() = default; virtual void OnScroll(PointerEventData& e) = 0; };

// ---- canvas and rectangles ---------------------------------------------------------------------

enum class RenderMode { ScreenSpace, WorldSpace };
enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };

class Canvas : public Behaviour {
 public:
  RectTransform* rectTransform() const { return GetComponent<RectTransform>(); }
  RenderMode renderMode = RenderMode::ScreenSpace;
  int sortOrder = 0;                             // higher draws on top and is hit first
  ScaleMode scaleMode = ScaleMode::ScaleWithScreenSize;
  glm::vec2 referenceResolution{1280.f, 720.f};
  float matchWidthOrHeight = 0.5f;               // 0: match width, 1: match height (log blend)
  float scaleFactor() const;                     // screen pixels per reference pixel (1 for world)
  bool isRootCanvas() const;                     // no Canvas above it
  Canvas* rootCanvas();
  // Screen pixels from the bottom-left → canvas space of a screen canvas.
  glm::vec2 ScreenToCanvas(glm::vec2 screen) const;

  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
};

class RectTransform : public Component {
 public:
  glm::vec2 anchorMin{0.5f}, anchorMax{0.5f};
  glm::vec2 pivot{0.5f};
  glm::vec2 anchoredPosition{0.f};  // pivot offset from the anchor reference point
  glm::vec2 sizeDelta{100.f};       // size minus the anchors' span

  // The rectangle in its own space (the pivot at 0,0), as of the last layout.
  Rect rect() const;
  // bottom-left, top-left, top-right, bottom-right in world space (screen canvases: pixels).
  void GetWorldCorners(glm::vec3 out[4]) const;
  Rect ScreenRect() const;       // bounding box of the world corners; screen canvases only
  bool ContainsScreenPoint(glm::vec2 screen) const;  // honours rotation and scale
  glm::vec2 ScreenToLocal(glm::vec2 screen) const;    // into rect() space
  glm::vec2 size() const;        // width and height as of the last layout
  Canvas* canvas() const;        // the root canvas of the last layout; null when under none

  void SetFullStretch();                               // anchors 0..1, no offsets
  void SetAnchors(glm::vec2 min, glm::vec2 max);       // keeps sizeDelta and anchoredPosition
  void SetRect(glm::vec2 anchor, glm::vec2 position, glm::vec2 size, glm::vec2 pivot = glm::vec2(0.5f));
  void SetSizeWithCurrentAnchors(int axis, float size);  // axis 0: width, 1: height
  void SetOffsets(glm::vec2 offsetMin, glm::vec2 offsetMax);  // corner offsets from the anchors
  glm::vec2 offsetMin() const;
  glm::vec2 offsetMax() const;

  RectTransform();
  ~RectTransform() override;

 private:
  friend struct UiAccess;
  // Places this rectangle in a parent rectangle (pivot-centred parent space); the layout pass
  // calls it for every rectangle. Returns the local pivot position.
  glm::vec2 Layout(const Rect& parentRect);
  Rect rect_;
  bool laidOut_ = false;
  std::unique_ptr<RectCache> cache_;  // the last layout pass's results and this object's parts
};

// ---- groups ------------------------------------------------------------------------------------

// Alpha multiplies down the tree. A group at alpha 0 still blocks touches unless
// blocksRaycasts is false; interactable false turns every selectable below non-interactable.
class CanvasGroup : public Behaviour {
 public:
  float alpha = 1.f;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;
};

// Clips drawing and hit-testing of its subtree to its rectangle (the scroll view's viewport).
class RectMask2D : public Behaviour {};

// ---- graphics ----------------------------------------------------------------------------------

class Graphic : public Behaviour {
 public:
  Color color{1.f};
  bool raycastTarget = true;
  RectTransform* rectTransform() const;
  Canvas* canvas() const;
  // Tint applied on top of color by a selectable (press/disabled states); multiplied in.
  void SetTint(const Color& tint) { tint_ = tint; }
  const Color& tint() const { return tint_; }
  // Alpha after CanvasGroups and tint, as of the last layout pass.
  float effectiveAlpha() const;
  // Hit test in screen pixels (the rectangle; texts too).
  virtual bool Raycast(glm::vec2 screen) const;

  void OnEnable() override;

 private:
  friend struct UiAccess;
  // Appends this graphic's triangles in its rectangle's space, each colour multiplied by
  // modulate (the tint with the groups' alpha).
  virtual void Populate(UiMesh& mesh, const Color& modulate) const = 0;
  Color tint_{1.f};
  mutable Ref<RectTransform> rect_;
};

enum class ImageType { Simple, Sliced, Filled };
enum class FillMethod { Horizontal, Vertical, Radial360 };
enum class FillOrigin { Bottom = 0, Right = 1, Top = 2, Left = 3 };  // Radial360; Horizontal: 0 left, 1 right

class Image : public Graphic {
 public:
  std::shared_ptr<Sprite> sprite;  // null: a plain white rectangle
  ImageType type = ImageType::Simple;
  FillMethod fillMethod = FillMethod::Radial360;
  FillOrigin fillOrigin = FillOrigin::Top;
  bool fillClockwise = true;
  float fillAmount = 1.f;          // 0..1
  bool preserveAspect = false;
  void SetNativeSize();            // size of the sprite's rectangle in pixels

 private:
  void Populate(UiMesh& mesh, const Color& modulate) const override;
};

class RawImage : public Graphic {
 public:
  std::shared_ptr<Texture2D> texture;
  glm::vec4 uvRect{0.f, 0.f, 1.f, 1.f};  // x, y, w, h

 private:
  void Populate(UiMesh& mesh, const Color& modulate) const override;
};

enum class TextAnchor {
  UpperLeft, UpperCenter, UpperRight,
  MiddleLeft, MiddleCenter, MiddleRight,
  LowerLeft, LowerCenter, LowerRight
};
enum class HorizontalWrapMode { Wrap, Overflow };
enum class VerticalWrapMode { Truncate, Overflow };
enum class FontStyle { Normal, Bold };
// A dark edge drawn under the letters, so a line reads on any background: a drop shadow at
// effectDistance, or an outline (the letters repeated at the eight points around them).
enum class TextEffect { None, Shadow, Outline };

// A TrueType font, baked on demand into glyph atlases (one per pixel size).
class Font {
 public:
  // DejaVu Sans (or Bold); null with an error logged when the file cannot be read.
  static std::shared_ptr<Font> Default(FontStyle style = FontStyle::Normal);
  static std::shared_ptr<Font> Load(const std::string& path);  // null and an error when unreadable
  std::string name;
  ~Font();

 private:
  friend struct UiAccess;
  Font() = default;
  const struct FontAtlas& GetAtlas(int pixelSize);  // baked on first use; sizes clamped 6..160
  float Kerning(int pixelSize, uint32_t a, uint32_t b) const;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct TextRun {
  std::string text;
  Color color{1.f};
  bool operator==(const TextRun& o) const { return text == o.text && color == o.color; }
};
// Splits rich text into runs of one colour. "<color=#RRGGBB>" / "<color=#RRGGBBAA>" (and named
// colours) open a colour, "</color>" closes the innermost; unknown or malformed tags, and a
// closing tag with nothing open, are kept as plain text. Empty runs are dropped.
std::vector<TextRun> ParseRichText(std::string_view text, const Color& baseColor);

class Text : public Graphic {
 public:
  Text();
  std::string text;
  std::shared_ptr<Font> font;  // null: the default font in fontStyle
  FontStyle fontStyle = FontStyle::Normal;
  int fontSize = 14;           // canvas units (reference pixels on screen canvases)
  TextAnchor alignment = TextAnchor::UpperLeft;
  HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
  VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
  float lineSpacing = 1.f;
  bool supportRichText = true;
  TextEffect effect = TextEffect::None;
  Color effectColor{0.f, 0.f, 0.f, 0.75f};  // its alpha is multiplied by each letter's
  glm::vec2 effectDistance{1.5f, -1.5f};    // canvas units; Outline uses its size on both axes
  // Size the text needs: width on one line per paragraph; height when wrapped to the current width.
  float preferredWidth() const;
  float preferredHeight() const;
  bool Raycast(glm::vec2 screen) const override;

 private:
  friend struct UiAccess;
  friend class InputField;
  void Populate(UiMesh& mesh, const Color& modulate) const override;
  Font* resolvedFont() const;  // font, else the default font in fontStyle
  int caretIndex_ = -1;  // code point where the focused field shows its caret; -1: none
  Color caretColor_{0.f, 0.f, 0.f, 1.f};
  mutable std::shared_ptr<struct TextLayoutCache> cache_;  // the last layout, reused while nothing changed
  friend float TextHeightForWidth(const Text* text, float width);
};

// ---- selectables --------------------------------------------------------------------------------

struct ColorBlock {
  Color normalColor{1.f};
  Color highlightedColor{0.96f, 0.96f, 0.96f, 1.f};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1.f};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  float colorMultiplier = 1.f;
};

class Selectable : public Behaviour, public IPointerDownHandler, public IPointerUpHandler,
                   public IPointerEnterHandler, public IPointerExitHandler {
 public:
  RectTransform* rectTransform() const { return GetComponent<RectTransform>(); }
  bool interactable = true;
  Ref<Graphic> targetGraphic;  // null: the Graphic on the same object, found at creation
  ColorBlock colors;
  // Interactable here and in every CanvasGroup above, and active and enabled.
  bool IsInteractable() const;
  bool isPressed() const { return pressed_; }
  void OnCreate() override;
  void OnDisable() override;
  void OnLateFrame() override;  // applies the tint of the current state
  void OnPointerDown(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnPointerEnter(PointerEventData& e) override;  // the mouse hovers: highlighted colour
  void OnPointerExit(PointerEventData& e) override;

 protected:
  bool pressed_ = false;
  bool hovered_ = false;
};

class Button : public Selectable, public IPointerClickHandler {
 public:
  UiEvent<> onClick;
  void OnPointerClick(PointerEventData& e) override;
  void Press();  // what a click does: invokes onClick when interactable
};

class Toggle : public Selectable, public IPointerClickHandler {
 public:
  bool isOn = true;
  Ref<Graphic> graphic;  // shown while on (the check mark)
  UiEvent<bool> onValueChanged;
  void SetIsOn(bool on);                    // invokes onValueChanged when it changes
  void SetIsOnWithoutNotify(bool on);
  void OnPointerClick(PointerEventData& e) override;
  void OnLateFrame() override;
};

enum class ContentType { Standard, Password, IntegerNumber, Alphanumeric };

class InputField : public Selectable, public IPointerClickHandler {
 public:
  std::string text;
  Ref<Text> textComponent;  // shows the text (dots for passwords) and the caret
  Ref<Graphic> placeholder; // shown while the text is empty and the field is not focused
  int characterLimit = 0;   // characters (code points); 0: no limit
  ContentType contentType = ContentType::Standard;
  bool readOnly = false;
  Color caretColor{0.2f, 0.2f, 0.2f, 1.f};
  UiEvent<const std::string&> onValueChanged;  // after each edit by the player
  UiEvent<const std::string&> onEndEdit;       // Enter, or focus lost (tap elsewhere)
  UiEvent<const std::string&> onSubmit;        // Enter only

  bool isFocused() const { return focused_; }
  void ActivateInputField();    // focus (opens the touch keyboard)
  void DeactivateInputField();  // unfocus; fires onEndEdit
  int caretPosition = 0;        // in code points
  void OnPointerClick(PointerEventData& e) override;
  void OnDisable() override;
  void OnLateFrame() override;
  std::string displayText() const;  // the text as shown (password dots), without the caret

 private:
  friend struct UiAccess;
  void ProcessKeys();  // the interface feeds typed text and keys to the focused field each frame
  bool focused_ = false;
  float backspaceHeld_ = 0.f, backspaceRepeat_ = 0.f;
  float caretBlink_ = 0.f;
};

// ---- pointer relay -------------------------------------------------------------------------------

enum class EventTriggerType { PointerEnter, PointerExit, PointerDown, PointerUp, PointerClick, BeginDrag, Drag, EndDrag };

// Hands pointer events on its object to listeners added in code.
class EventTrigger : public Behaviour,
                     public IPointerDownHandler, public IPointerUpHandler, public IPointerClickHandler,
                     public IPointerEnterHandler, public IPointerExitHandler,
                     public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
 public:
  struct Entry {
    EventTriggerType eventID = EventTriggerType::PointerDown;
    UiEvent<PointerEventData&> callback;
  };
  std::vector<Entry> triggers;  // run in order, every entry of the event's type
  RectTransform* rectTransform() const { return GetComponent<RectTransform>(); }
  void AddListener(EventTriggerType type, std::function<void(PointerEventData&)> fn);
  bool Handles(EventTriggerType type) const;  // an entry of that type exists
  void OnPointerDown(PointerEventData& e) override { Fire(EventTriggerType::PointerDown, e); }
  void OnPointerUp(PointerEventData& e) override { Fire(EventTriggerType::PointerUp, e); }
  void OnPointerClick(PointerEventData& e) override { Fire(EventTriggerType::PointerClick, e); }
  void OnPointerEnter(PointerEventData& e) override { Fire(EventTriggerType::PointerEnter, e); }
  void OnPointerExit(PointerEventData& e) override { Fire(EventTriggerType::PointerExit, e); }
  void OnBeginDrag(PointerEventData& e) override { Fire(EventTriggerType::BeginDrag, e); }
  void OnDrag(PointerEventData& e) override { Fire(EventTriggerType::Drag, e); }
  void OnEndDrag(PointerEventData& e) override { Fire(EventTriggerType::EndDrag, e); }

 private:
  void Fire(EventTriggerType type, PointerEventData& e);
};

// ---- scrolling and layout ---------------------------------------------------------------------------

class ScrollRect : public Behaviour, public IBeginDragHandler, public IDragHandler, public IEndDragHandler,
                   public IScrollHandler {
 public:
  RectTransform* rectTransform() const { return GetComponent<RectTransform>(); }
  Ref<RectTransform> content;
  Ref<RectTransform> viewport;  // null: this object's rectangle
  bool vertical = true;
  bool horizontal = false;
  bool inertia = true;
  float decelerationRate = 0.135f;  // velocity kept per second
  float scrollSensitivity = 40.f;   // canvas units per wheel notch
  UiEvent<glm::vec2> onValueChanged;
  // 1: top of the content shown, 0: bottom. Reads 1 when the content fits the viewport.
  float verticalNormalizedPosition() const;
  void SetVerticalNormalizedPosition(float value);
  float horizontalNormalizedPosition() const;
  void SetHorizontalNormalizedPosition(float value);
  glm::vec2 velocity{0.f};  // canvas units per second
  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;
  void OnScroll(PointerEventData& e) override;
  void OnLateFrame() override;  // inertia, clamping

 private:
  friend struct UiAccess;
  void ClampContent();  // keeps the content within bounds after the layout pass
  // Content and viewport rectangles in viewport space, counting moves since the last layout.
  bool Bounds(Rect& content, Rect& view) const;
  void SetNormalizedPosition(int axis, float value);  // axis 0: horizontal, 1: vertical
  bool dragging_ = false;
  glm::vec2 laidOutContentPosition_{0.f};  // content's anchoredPosition in the last layout
};

// Size hints for layout groups and size fitters; negative means unset.
class LayoutElement : public Behaviour {
 public:
  bool ignoreLayout = false;
  float minWidth = -1, minHeight = -1;
  float preferredWidth = -1, preferredHeight = -1;
  float flexibleWidth = -1, flexibleHeight = -1;
};

struct RectOffset {
  float left = 0, right = 0, top = 0, bottom = 0;
};

class LayoutGroup : public Behaviour {
 public:
  RectTransform* rectTransform() const { return GetComponent<RectTransform>(); }
  RectOffset padding;
  float spacing = 0.f;
  TextAnchor childAlignment = TextAnchor::UpperLeft;
  bool childControlWidth = true, childControlHeight = true;
  bool childForceExpandWidth = true, childForceExpandHeight = false;
  virtual bool isVertical() const = 0;
  glm::vec2 preferredSize() const;  // padding + children + spacing

 private:
  friend struct UiAccess;
  void ArrangeChildren();  // places the active children, before they lay themselves out
};
class VerticalLayoutGroup : public LayoutGroup {
 public:
  bool isVertical() const override { return true; }
};
class HorizontalLayoutGroup : public LayoutGroup {
 public:
  HorizontalLayoutGroup() { childForceExpandWidth = false; childForceExpandHeight = true; }
  bool isVertical() const override { return false; }
};

// Grows a rectangle to its preferred size (a list's content that grows with its rows).
class ContentSizeFitter : public Behaviour {
 public:
  enum class FitMode { Unconstrained, MinSize, PreferredSize };
  FitMode horizontalFit = FitMode::Unconstrained;
  FitMode verticalFit = FitMode::Unconstrained;
};

// Preferred size of a rectangle: LayoutElement, else layout group, else text, else its size.
glm::vec2 PreferredSizeOf(const RectTransform* rt);

// ---- event system and keyboard ------------------------------------------------------------------

struct RaycastResult {
  GameObject* gameObject = nullptr;
  Graphic* graphic = nullptr;
  Canvas* canvas = nullptr;
};

// The process-wide pointer dispatcher. Hit-tests touches 0.. front to back.
class EventSystem {
 public:
  static EventSystem* current();  // never null (installs the interface system)
  static inline int pixelDragThreshold = 10;  // screen pixels before a press becomes a drag
  // True while pointer pointerId (touch finger id; -1 or 0: the mouse) is over any raycast
  // target of an active canvas, as of this frame's dispatch.
  static bool IsPointerOverWidget(int pointerId = -1);
  static GameObject* currentSelectedGameObject();  // the focused input field's object, or the last pressed
  static void SetSelectedGameObject(GameObject* go);
  // Front-most first. Honours sort order, sibling order, groups, masks, inactive objects.
  static std::vector<RaycastResult> RaycastAll(glm::vec2 screen);
  // Called once per frame right after pointer dispatch (the joystick set reads keys here, so its
  // axes are ready before the physics steps), until the subscription ends.
  [[nodiscard]] static Subscription SubscribeFrame(std::function<void()> fn);
};

enum class TouchKeyboardStatus { Visible, Done, Canceled, LostFocus };

// The on-screen keyboard. On desktop it is the physical keyboard: typing goes to the focused
// input field (or into text() when none is focused); Enter finishes (Done), Escape cancels.
class TouchKeyboard {
 public:
  static void Open(std::string_view text = {});  // status Visible
  static void Close(TouchKeyboardStatus status = TouchKeyboardStatus::Done);
  static bool visible();
  static TouchKeyboardStatus status();
  static const std::string& text();
  static void SetText(std::string_view text);
  static bool isSupported();  // false on desktop: the physical keyboard stands in
  // Each status change calls fn until the subscription ends.
  [[nodiscard]] static Subscription SubscribeStatus(std::function<void(TouchKeyboardStatus)> fn);
};

// ---- the interface system ------------------------------------------------------------------------

class UiSystem {
 public:
  static void Install();    // idempotent; adds the engine system and the renderer bridges
  static void Uninstall();
  // Lays out every active canvas against the current screen size (done each frame anyway).
  static void LayoutAll();
  // The object named name with an active, visible, interactable Button, Toggle, EventTrigger or
  // InputField, not clipped away; centre of its rectangle in screen pixels from the bottom-left.
  static bool FindPressTarget(std::string_view name, glm::vec2& screenPos);
};

// ---- building widgets in code --------------------------------------------------------------------
// Each creates an object with a RectTransform (and the parts named), under parent.
namespace Widgets {
GameObject* CreateCanvas(const std::string& name, int sortOrder = 0, RenderMode mode = RenderMode::ScreenSpace);
// A child with a RectTransform only; anchors centre, size 100x100.
GameObject* CreateRect(const std::string& name, Transform* parent);
Image* CreateImage(const std::string& name, Transform* parent, const Color& color = Color(1.f),
                   std::shared_ptr<Sprite> sprite = nullptr);
Text* CreateText(const std::string& name, Transform* parent, const std::string& text, int fontSize = 24,
                 TextAnchor alignment = TextAnchor::MiddleCenter, const Color& color = Color(0, 0, 0, 1));
// An image with a Button, and a stretched child label named "Text".
Button* CreateButton(const std::string& name, Transform* parent, const std::string& label,
                     const Color& color = Color(1.f));
// A background image, a child "Text" and a child "Placeholder", wired together.
InputField* CreateInputField(const std::string& name, Transform* parent, const std::string& placeholder,
                             int fontSize = 24);
// A vertical scroll view: this object (ScrollRect + background image) > "Viewport" (RectMask2D)
// > "Content" (top-anchored, VerticalLayoutGroup, ContentSizeFitter). Rows go under content.
ScrollRect* CreateScrollView(const std::string& name, Transform* parent);
}  // namespace Widgets

}  // namespace pelangi
