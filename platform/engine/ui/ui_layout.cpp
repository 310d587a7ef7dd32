// Canvases, rectangles, layout groups and preferred sizes.
#include <algorithm>
#include <cmath>

#include "platform/engine/input.h"
#include "platform/engine/ui/ui_internal.h"

namespace pelangi {

// ---- Canvas -----------------------------------------------------------------------------------

float Canvas::scaleFactor() const {
  if (renderMode == RenderMode::WorldSpace) return 1.f;
  if (scaleMode == ScaleMode::ConstantPixelSize) return 1.f;
  float w = float(Input::screenWidth()), h = float(Input::screenHeight());
  // log2 needs positive ratios, so an unset reference resolution or a screen without a size falls
  // back to unscaled.
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || w <= 0 || h <= 0) return 1.f;
  // Blend in log space, as a canvas scaler does, so that half-way means the geometric mean.
  float lw = std::log2(w / referenceResolution.x), lh = std::log2(h / referenceResolution.y);
  float m = std::clamp(matchWidthOrHeight, 0.f, 1.f);
  // With a 1920x1080 reference on a 3840x1080 screen, lw is 1 and lh is 0; a match of 0.5 gives
  // 2^0.5, about 1.41, between the width ratio 2 and the height ratio 1.
  return std::exp2(lw + (lh - lw) * m);
}

// Disabled canvases above are passed over, so a nested canvas counts as a root while its
// ancestors' canvases are disabled. Its own enabled flag is not looked at.
bool Canvas::isRootCanvas() const {
  for (Transform* t = transform()->parent(); t; t = t->parent())
    if (auto* c = t->gameObject()->GetComponent<Canvas>(); c && c->enabled()) return false;
  return true;
}

// The walk does not stop at the first match: later, higher canvases overwrite root, so the
// outermost enabled one wins. With none above, the canvas returns itself.
Canvas* Canvas::rootCanvas() {
  Canvas* root = this;
  for (Transform* t = transform()->parent(); t; t = t->parent())
    if (auto* c = t->gameObject()->GetComponent<Canvas>(); c && c->enabled()) root = c;
  return root;
}

// Undoes RootToWorld. On a 1920x1080 screen at scale 2, pixel (1160, 740) becomes (100, 100),
// because canvas space has its origin at the screen centre.
glm::vec2 Canvas::ScreenToCanvas(glm::vec2 screen) const {
  glm::mat4 inv = glm::inverse(RootToWorld(this));
  glm::vec4 p = inv * glm::vec4(screen, 0.f, 1.f);
  return {p.x, p.y};
}

void Canvas::OnCreate() {
  // Runs for each canvas created, so Install has to tolerate repeated calls.
  UiSystem::Install();
  if (!GetComponent<RectTransform>()) gameObject()->AddComponent<RectTransform>();
}
// Enabled canvases in the order they were enabled; the layout pass walks these instead of
// searching every object of the scene.
std::vector<Canvas*>& EnabledCanvases() {
  static std::vector<Canvas*> list;
  return list;
}
void Canvas::OnEnable() {
  auto& l = EnabledCanvases();
  // The search keeps a canvas from being listed twice.
  if (std::find(l.begin(), l.end(), this) == l.end()) l.push_back(this);
}
// The list holds plain pointers that own nothing, so a canvas has to leave it here. Enabling or
// disabling a canvas while looping over the list would invalidate the loop's iterators.
void Canvas::OnDisable() { std::erase(EnabledCanvases(), this); }

// Screen canvases scale about their origin and then move it to the middle of the screen, giving
// pixels from the bottom-left. A null root gives the identity, so callers need no check of their
// own.
glm::mat4 RootToWorld(const Canvas* root) {
  if (!root) return glm::mat4(1.f);
  if (root->renderMode == RenderMode::WorldSpace) return root->transform()->localToWorldMatrix();
  float s = root->scaleFactor();
  glm::mat4 m(1.f);
  m[0][0] = s;
  m[1][1] = s;
  m[3] = glm::vec4(Input::screenWidth() * 0.5f, Input::screenHeight() * 0.5f, 0.f, 1.f);
  return m;
}

float CanvasScaleOf(const RectTransform* rt) {
  Canvas* root = rt ? LayoutState(rt).root : nullptr;
  if (!root) return 1.f;
  return root->scaleFactor();
}

// ---- RectTransform ----------------------------------------------------------------------------

RectTransform::RectTransform() : cache_(std::make_unique<RectCache>()) {}
RectTransform::~RectTransform() = default;

Rect RectTransform::rect() const {
  if (laidOut_) return rect_;
  return Rect{-pivot.x * sizeDelta.x, -pivot.y * sizeDelta.y, sizeDelta.x, sizeDelta.y};
}

glm::vec2 RectTransform::size() const { return rect().size(); }
Canvas* RectTransform::canvas() const { return LayoutState(this).root; }

// Stores the size around the pivot and returns the pivot's position in the parent's space;
// children are not touched. In an 800x600 parent, anchors 0 to 1 with sizeDelta (-20, -20) give
// 780x580. Later changes to anchors or sizeDelta do not show in rect() until this runs again.
glm::vec2 RectTransform::Layout(const Rect& parent) {
  glm::vec2 aMin = parent.min() + anchorMin * parent.size();
  glm::vec2 aMax = parent.min() + anchorMax * parent.size();
  glm::vec2 sz = (aMax - aMin) + sizeDelta;
  glm::vec2 ref = aMin + (aMax - aMin) * pivot;
  glm::vec2 pivotPos = ref + anchoredPosition;
  rect_ = Rect{-pivot.x * sz.x, -pivot.y * sz.y, sz.x, sz.y};
  laidOut_ = true;
  return pivotPos;
}

// Corners come out as bottom-left, top-left, top-right, bottom-right. The matrix is the one saved
// by the last layout pass, so a move made since then is not seen yet.
void RectTransform::GetWorldCorners(glm::vec3 out[4]) const {
  Rect r = rect();
  glm::mat4 m = RootToWorld(LayoutState(this).root) * LayoutState(this).toRoot;
  glm::vec2 c[4] = {{r.x, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}, {r.x + r.width, r.y}};
  for (int i = 0; i < 4; ++i) out[i] = glm::vec3(m * glm::vec4(c[i], 0.f, 1.f));
}

// Takes the bounds of all four corners, so a rotated rectangle yields a box larger than itself.
Rect RectTransform::ScreenRect() const {
  glm::vec3 c[4];
  GetWorldCorners(c);
  glm::vec2 lo(c[0]), hi(c[0]);
  for (auto& p : c) {
    lo = glm::min(lo, glm::vec2(p));
    hi = glm::max(hi, glm::vec2(p));
  }
  return Rect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

glm::vec2 RectTransform::ScreenToLocal(glm::vec2 screen) const {
  glm::mat4 m = RootToWorld(LayoutState(this).root) * LayoutState(this).toRoot;
  glm::vec4 p = glm::inverse(m) * glm::vec4(screen, 0.f, 1.f);
  return {p.x, p.y};
}

bool RectTransform::ContainsScreenPoint(glm::vec2 screen) const {
  // World-space canvases and rectangles outside an active canvas never contain a screen point,
  // since their matrix does not lead to screen pixels.
  if (!LayoutState(this).root || LayoutState(this).root->renderMode != RenderMode::ScreenSpace) return false;
  return rect().Contains(ScreenToLocal(screen));
}

void RectTransform::SetFullStretch() {
  anchorMin = glm::vec2(0.f);
  anchorMax = glm::vec2(1.f);
  anchoredPosition = glm::vec2(0.f);
  sizeDelta = glm::vec2(0.f);
}

// sizeDelta stays as it was, so the resolved size can change: 100 wide on coinciding anchors
// becomes 900 once they span an 800 wide parent.
void RectTransform::SetAnchors(glm::vec2 mn, glm::vec2 mx) {
  anchorMin = mn;
  anchorMax = mx;
}

void RectTransform::SetRect(glm::vec2 anchor, glm::vec2 position, glm::vec2 sz, glm::vec2 pv) {
  anchorMin = anchorMax = anchor;
  pivot = pv;
  anchoredPosition = position;
  sizeDelta = sz;
}

// Solves Layout's size formula for sizeDelta. With anchors 0 to 1 in an 800 wide parent, asking
// for 300 stores -500. Without a parent rectangle the span is 0 and sz is stored directly.
void RectTransform::SetSizeWithCurrentAnchors(int axis, float sz) {
  if (axis < 0 || axis > 1) return;
  float span = 0.f;
  if (auto* p = transform()->parent())
    if (auto* prt = p->gameObject()->GetComponent<RectTransform>())
      span = (anchorMax[axis] - anchorMin[axis]) * prt->rect().size()[axis];
  sizeDelta[axis] = sz - span;
}

// Offsets of the rectangle's corners from its anchor corners, as a stretch layout states them.
glm::vec2 RectTransform::offsetMin() const { return anchoredPosition - sizeDelta * pivot; }
glm::vec2 RectTransform::offsetMax() const { return anchoredPosition + sizeDelta * (glm::vec2(1.f) - pivot); }
// The inverse of offsetMin and offsetMax. sizeDelta has to be set first because the position is
// derived from it: offsets (10, 10) and (-10, -10) with a centred pivot give sizeDelta (-20, -20)
// and position (0, 0).
void RectTransform::SetOffsets(glm::vec2 omin, glm::vec2 omax) {
  sizeDelta = omax - omin;
  anchoredPosition = omin + sizeDelta * pivot;
}

const RectParts& PartsOf(const RectTransform* rt) {
  RectParts& p = UiAccess::Cache(rt).parts;
  const auto& comps = rt->gameObject()->components();
  const Component* last = comps.empty() ? nullptr : comps.back().get();
  // Counts the references still set. A total that differs from found forces a new look-up even
  // when the component count and the last component happen to match.
  int live = int(bool(p.fitter)) + int(bool(p.group)) + int(bool(p.mask)) + int(bool(p.layoutGroup)) +
             int(bool(p.scroll)) + int(bool(p.element)) + int(bool(p.text));
  for (auto& g : p.graphics) live += int(bool(g));
  if (p.count == comps.size() && p.last == last && live == p.found) return p;
  // Starting from empty matters: the tests below keep the first component of each kind and would
  // otherwise hold on to old ones.
  p = RectParts{};
  p.count = comps.size();
  p.last = last;
  for (auto& c : comps) {
    Component* raw = c.get();
    if (raw == rt) continue;
    if (auto* g = dynamic_cast<Graphic*>(raw)) {
      p.graphics.push_back(g);
      // A Text is kept twice, among the graphics and as the text to measure, and both entries
      // count towards found.
      if (auto* t = dynamic_cast<Text*>(g); t && !p.text) p.text = t;
    } else if (auto* x = dynamic_cast<ContentSizeFitter*>(raw); x && !p.fitter) {
      p.fitter = x;
    } else if (auto* x = dynamic_cast<CanvasGroup*>(raw); x && !p.group) {
      p.group = x;
    } else if (auto* x = dynamic_cast<RectMask2D*>(raw); x && !p.mask) {
      p.mask = x;
    } else if (auto* x = dynamic_cast<LayoutGroup*>(raw); x && !p.layoutGroup) {
      p.layoutGroup = x;
    } else if (auto* x = dynamic_cast<ScrollRect*>(raw); x && !p.scroll) {
      p.scroll = x;
    } else if (auto* x = dynamic_cast<LayoutElement*>(raw); x && !p.element) {
      p.element = x;
    }
  }
  // Has to add up the same references as live above; a kind counted in one sum but not the other
  // would make the cache test fail on each call.
  p.found = int(bool(p.fitter)) + int(bool(p.group)) + int(bool(p.mask)) + int(bool(p.layoutGroup)) +
            int(bool(p.scroll)) + int(bool(p.element)) + int(bool(p.text)) + int(p.graphics.size());
  return p;
}

// ---- preferred sizes and layout groups ---------------------------------------------------------

namespace {

// Inactive objects, objects about to be destroyed and those whose enabled LayoutElement ignores
// layout take up no room in a group.
bool TakesPartInLayout(const RectTransform* rt) {
  if (!rt->gameObject()->activeInHierarchy() || rt->gameObject()->destroyRequested()) return false;
  LayoutElement* le = PartsOf(rt).element;
  return !(le && le->enabled() && le->ignoreLayout);
}

std::vector<RectTransform*> LayoutChildren(const Component* group) {
  std::vector<RectTransform*> out;
  for (Transform* ch : group->transform()->children())
    if (auto* rt = ch->gameObject()->GetComponent<RectTransform>())
      if (TakesPartInLayout(rt)) out.push_back(rt);
  return out;
}

LayoutGroup* EnabledGroup(const RectTransform* rt) {
  LayoutGroup* g = PartsOf(rt).layoutGroup;
  return g && g->enabled() ? g : nullptr;
}

}  // namespace

// Each axis takes the LayoutElement's preferred size if set, else the measure of an enabled group,
// else that of an enabled text, else the current size. -1 marks an axis as unset. Groups recurse
// into their children.
glm::vec2 PreferredSizeFor(const RectTransform* rt, float widthHint) {
  glm::vec2 own = rt->rect().size();
  if (widthHint < 0) widthHint = own.x;
  // A minimum is a floor under the preferred size (set, or else measured), never a stand-in for it.
  glm::vec2 out(-1.f), floor(-1.f);
  if (LayoutElement* le = PartsOf(rt).element; le && le->enabled()) {
    if (le->preferredWidth >= 0) out.x = le->preferredWidth;
    if (le->preferredHeight >= 0) out.y = le->preferredHeight;
    floor = glm::vec2(le->minWidth, le->minHeight);
  }
  if (out.x >= 0 && out.y >= 0) return glm::max(out, floor);
  glm::vec2 hint = own;
  if (LayoutGroup* g = EnabledGroup(rt)) {
    const RectOffset& pad = g->padding;
    auto kids = LayoutChildren(rt);
    float along = 0.f, across = 0.f;
    for (size_t i = 0; i < kids.size(); ++i) {
      // A vertical group that controls width knows how wide its children may be, so wrapped texts
      // below it are measured at that width. A negative hint makes the child use its current
      // width.
      float childWidthHint = g->isVertical() && g->childControlWidth ? widthHint - pad.left - pad.right : -1.f;
      glm::vec2 p = PreferredSizeFor(kids[i], childWidthHint);
      if (!g->childControlWidth) p.x = kids[i]->rect().width;
      if (!g->childControlHeight) p.y = kids[i]->rect().height;
      if (g->isVertical()) {
        along += p.y;
        across = std::max(across, p.x);
      } else {
        along += p.x;
        across = std::max(across, p.y);
      }
      if (i > 0) along += g->spacing;
    }
    // Two children of 100x20 and 80x30 in a vertical group with spacing 5 and padding 10 on all
    // sides give 120x75.
    hint = g->isVertical() ? glm::vec2(across + pad.left + pad.right, along + pad.top + pad.bottom)
                           : glm::vec2(along + pad.left + pad.right, across + pad.top + pad.bottom);
  } else if (Text* text = PartsOf(rt).text; text && text->enabled()) {
    hint.x = text->preferredWidth();
    // Width is the unwrapped text's, while the height of a wrapping text follows from widthHint.
    hint.y = text->horizontalOverflow == HorizontalWrapMode::Wrap ? TextHeightForWidth(text, widthHint)
                                                                   : text->preferredHeight();
  }
  if (out.x < 0) out.x = hint.x;
  if (out.y < 0) out.y = hint.y;
  return glm::max(out, floor);
}

glm::vec2 PreferredSizeOf(const RectTransform* rt) { return PreferredSizeFor(rt, -1.f); }

glm::vec2 LayoutGroup::preferredSize() const {
  auto* rt = GetComponent<RectTransform>();
  return rt ? PreferredSizeFor(rt, -1.f) : glm::vec2(0.f);
}

// Reads the children's current rectangles but writes only anchors, sizeDelta and position, so
// their rect() changes once Layout runs on them afterwards.
void LayoutGroup::ArrangeChildren() {
  auto* self = GetComponent<RectTransform>();
  if (!self) return;
  Rect r = self->rect();
  auto kids = LayoutChildren(this);
  if (kids.empty()) return;
  const bool vert = isVertical();
  const int A = vert ? 1 : 0;  // the axis the children follow one another on
  const int C = 1 - A;         // the other axis
  float innerW = r.width - padding.left - padding.right;
  float innerH = r.height - padding.top - padding.bottom;
  glm::vec2 inner(innerW, innerH);
  bool control[2] = {childControlWidth, childControlHeight};
  bool expand[2] = {childForceExpandWidth, childForceExpandHeight};

  std::vector<glm::vec2> sizes(kids.size());
  float total = 0.f;
  for (size_t i = 0; i < kids.size(); ++i) {
    glm::vec2 cur = kids[i]->rect().size();
    // Passes the same kind of width hint as PreferredSizeFor does, so the heights agree with the
    // measured group.
    glm::vec2 pref = PreferredSizeFor(kids[i], control[0] && vert ? innerW : -1.f);
    glm::vec2 s;
    for (int ax = 0; ax < 2; ++ax) {
      if (!control[ax]) {
        s[ax] = cur[ax];
      } else if (ax == C) {
        s[ax] = expand[ax] ? inner[ax] : std::min(pref[ax], inner[ax]);
      } else {
        // Not capped along the main axis: children that do not fit run past the far edge.
        s[ax] = pref[ax];
      }
    }
    sizes[i] = s;
    total += s[A];
  }
  total += spacing * float(kids.size() - 1);
  float extra = inner[A] - total;
  // Spare room is shared equally, not in proportion. With 300 inside, children of 100 and 50 and
  // spacing 10, extra is 140 and the sizes become 170 and 120.
  if (extra > 0 && control[A] && expand[A]) {
    for (auto& s : sizes) s[A] += extra / float(kids.size());
    total = inner[A];
    extra = 0.f;
  }
  // Alignment: column 0/1/2 across, row 0/1/2 down.
  int col = int(childAlignment) % 3, row = int(childAlignment) / 3;
  float startA = 0.f;  // offset of the block along A from its leading edge
  // An extra of 140 starts the block at 0, 70 or 140 for alignment 0, 1 or 2. Overflowing blocks
  // stay at the leading edge.
  if (extra > 0) startA = (vert ? row : col) * 0.5f * extra;

  float pen = startA;
  for (size_t i = 0; i < kids.size(); ++i) {
    RectTransform* k = kids[i];
    glm::vec2 s = sizes[i];
    float slack = inner[C] - s[C];
    float crossOff = slack > 0 ? (vert ? col : row) * 0.5f * slack : 0.f;
    // Top-left of the child, measured from the parent's top-left (x right, y down).
    glm::vec2 tl = vert ? glm::vec2(padding.left + crossOff, padding.top + pen)
                        : glm::vec2(padding.left + pen, padding.top + crossOff);
    // With both anchors on the parent's top-left corner, sizeDelta is the child's full size
    // whatever the parent's size.
    k->anchorMin = k->anchorMax = glm::vec2(0.f, 1.f);
    k->sizeDelta = s;
    // Moves from the top-left corner to the pivot and flips y to point up. A 100x20 child at (10,
    // 10) with a centred pivot lands at (60, -20).
    k->anchoredPosition = glm::vec2(tl.x + s.x * k->pivot.x, -(tl.y + s.y * (1.f - k->pivot.y)));
    pen += s[A] + spacing;
  }
}

}  // namespace pelangi
