// The interface system: the layout pass, hit-testing, pointer dispatch, draw lists and the
// press finder of the script runner.
#include <algorithm>
#include <cmath>
#include <map>
#include <type_traits>

#include "platform/engine/engine_loop.h"
#include "platform/engine/format.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/time.h"
#include "platform/engine/ui/ui_internal.h"

namespace pelangi {

void KeyboardTypeWithoutField();  // ui_widgets.cpp
void ResetKeyboardState();

namespace {

// One graphic in paint order, with the rectangle that places it and its root canvas. The pointers
// are borrowed, and LayoutAll clears and refills the list on each pass.
struct Drawable {
  Graphic* graphic;
  RectTransform* rt;
  Canvas* root;
};

// State handed down the tree during layout. LayoutNode works on its own copy, so a group or mask
// changes it for that node's subtree and never for its siblings. The clip rectangle is in root
// canvas units and means something only while clipped is true.
struct LayoutContext {
  Canvas* root = nullptr;
  float alpha = 1.f;
  bool blocks = true;
  bool interactable = true;
  bool clipped = false;
  Rect clip;
};

// Rectangles that do not meet give an empty result instead of a negative size: spans 0..10 and
// 20..30 give lo 20 and hi 10, hi is raised to 20 and the width is 0. Build relies on this to skip
// what is clipped away.
Rect Intersect(const Rect& a, const Rect& b) {
  glm::vec2 lo = glm::max(a.min(), b.min()), hi = glm::min(a.max(), b.max());
  hi = glm::max(hi, lo);
  return Rect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

// Reads the stored toRoot matrix, so LayoutNode must write it for the current pass before a mask
// asks for its bounds.
Rect BoundsInRoot(const RectTransform* rt) { return TransformedBounds(rt->rect(), LayoutState(rt).toRoot); }


// Root canvas space → screen pixels from the bottom-left (screen canvases).
glm::vec2 RootToScreen(const Canvas* root, glm::vec2 p) {
  // Root space has its origin at the screen centre. On an 800 by 600 screen at scale 2, the point
  // (10, -5) becomes (420, 290).
  float s = root->scaleFactor();
  return {p.x * s + Input::screenWidth() * 0.5f, p.y * s + Input::screenHeight() * 0.5f};
}
glm::vec2 ScreenToRoot(const Canvas* root, glm::vec2 p) {
  // The lower bound keeps a zero scale from dividing by zero; otherwise this is the exact inverse
  // of RootToScreen.
  float s = std::max(root->scaleFactor(), 1e-6f);
  return {(p.x - Input::screenWidth() * 0.5f) / s, (p.y - Input::screenHeight() * 0.5f) / s};
}

// Accepts null. Hit-testing, dispatch and drawing ask again after layout, because a callback may
// have disabled a component or requested its destruction in the meantime.
bool Live(const Behaviour* b) {
  return b && b->isActiveAndEnabled() && !b->destroyRequested() && !b->gameObject()->destroyRequested();
}

// The relay's event types that stand for handler interface H (none: H is not a drag handler).
template <class H>
bool RelayListensFor(const EventTrigger& t) {
  // One drag entry of any kind makes the relay count for all three drag interfaces. A relay with
  // only an EndDrag entry must still be found as the IDragHandler, since that search picks the
  // object which later receives the end of the drag.
  if constexpr (std::is_same_v<H, IBeginDragHandler> || std::is_same_v<H, IDragHandler> ||
                std::is_same_v<H, IEndDragHandler>)
    return t.Handles(EventTriggerType::BeginDrag) || t.Handles(EventTriggerType::Drag) ||
           t.Handles(EventTriggerType::EndDrag);
  return true;
}

// Every enabled component of type H on go. A pointer relay counts as a drag handler only when
// it has a drag entry, so a button with press feedback inside a scroll view lets the view scroll.
template <class H>
std::vector<H*> HandlersOn(GameObject* go) {
  // The result is a snapshot in component order, so a callback that adds components does not
  // disturb the caller's loop. Null, inactive or dying objects give an empty list.
  std::vector<H*> out;
  if (!go || go->destroyRequested() || !go->activeInHierarchy()) return out;
  for (auto& c : go->components()) {
    auto* b = dynamic_cast<Behaviour*>(c.get());
    if (!b || !Live(b)) continue;
    if (auto* t = dynamic_cast<EventTrigger*>(c.get()); t && !RelayListensFor<H>(*t)) continue;
    if (auto* h = dynamic_cast<H*>(c.get())) out.push_back(h);
  }
  return out;
}

// The nearest object from go upwards with a handler of type H.
template <class H>
GameObject* FindHandler(GameObject* go) {
  // The search includes go itself, and a null start gives null, so callers can pass the top hit
  // without checking it.
  for (; go; go = go->transform()->parent() ? go->transform()->parent()->gameObject() : nullptr)
    if (!HandlersOn<H>(go).empty()) return go;
  return nullptr;
}

}  // namespace

// Each layout pass refills the root and paint order lists, which hit-testing walks backwards and
// drawing walks forwards. Pointer records are the part that must last across frames, from the
// press of a finger to its release.
class UiSystemImpl : public EngineSystem {
 public:
  void BeginFrame() override;
  // Presses held during an unload are dropped without up or end-drag callbacks, so the next scene
  // never receives the tail of a gesture that began in the old one.
  void OnSceneUnloaded() override {
    pointers_.clear();
    over_.clear();
    selected_ = nullptr;
    hover_ = nullptr;
  }

  void LayoutAll();
  // Several hit tests in one frame share a single layout. The consequence is that paint order and
  // clipping stay as they were laid out, even if a handler moves widgets between two tests.
  void EnsureLayout() {
    if (layoutFrame_ != Time::frameCount || dirty_) LayoutAll();
  }
  std::vector<RaycastResult> Raycast(glm::vec2 screen);
  void Build(std::vector<const UiDrawList*>& out);
  bool FindPress(std::string_view name, glm::vec2& pos);

  // Number of the latest layout pass. A node whose stored pass differs was not reached this time,
  // for example because it became inactive, and its old matrix and clip must not be used.
  int64_t pass_ = 0;
  // Whether each finger reported this frame has a widget under it. Dispatch rebuilds it every
  // frame, so a lifted finger disappears on the next one.
  std::map<int, bool> over_;
  bool mouseOver_ = false;
  Ref<GameObject> selected_;
  Event<> pointerFrame_;

 private:
  void LayoutNode(RectTransform* rt, const Rect& parentRect, const glm::mat4& parentToRoot,
                  const LayoutContext& parentCtx, bool isRoot);
  void LayoutChildren(RectTransform* rt, const LayoutContext& ctx);
  void Dispatch();

  // The Refs are the lasting record of who was pressed and who may be dragged. The plain pointers
  // inside data are copied from them again before each callback.
  struct Pointer {
    PointerEventData data;
    Ref<GameObject> press, drag;
  };
  std::map<int, Pointer> pointers_;
  Ref<GameObject> hover_;
  std::vector<Canvas*> roots_;
  std::vector<Drawable> order_;
  // Held through pointers so that the lists given out by Build keep their addresses when this
  // vector grows.
  std::vector<std::unique_ptr<UiDrawList>> lists_;
  UiMesh scratch_;
  int64_t layoutFrame_ = -1;
  bool dirty_ = true;
  // Set while the tree is being walked, so that a nested request for layout cannot clear the lists
  // under the recursion.
  bool inLayout_ = false;
};

namespace {
UiSystemImpl* g_ui = nullptr;
}

// ---- layout ---------------------------------------------------------------------------------------

void UiSystemImpl::LayoutAll() {
  if (inLayout_) return;
  inLayout_ = true;
  ++pass_;
  layoutFrame_ = Time::frameCount;
  dirty_ = false;
  roots_.clear();
  order_.clear();
  for (Canvas* c : EnabledCanvases())
    if (c->isActiveAndEnabled() && !c->destroyRequested() && c->isRootCanvas()) roots_.push_back(c);
  // Low sort orders come first, so they are painted first and hit last. The stable sort keeps
  // canvases with equal order in their incoming sequence, without which they could swap places
  // between frames.
  std::stable_sort(roots_.begin(), roots_.end(), [](Canvas* a, Canvas* b) { return a->sortOrder < b->sortOrder; });
  for (Canvas* c : roots_) {
    auto* rt = c->GetComponent<RectTransform>();
    if (!rt) rt = c->gameObject()->AddComponent<RectTransform>();
    if (c->renderMode == RenderMode::ScreenSpace) {
      float s = std::max(c->scaleFactor(), 1e-6f);
      // The root rectangle is the screen measured in canvas units, centred on its pivot: a 1600 by
      // 900 screen at scale 2 gives a size of 800 by 450. These fields are overwritten on every
      // pass, so values set elsewhere on a screen root do not last.
      rt->anchorMin = rt->anchorMax = rt->pivot = glm::vec2(0.5f);
      rt->anchoredPosition = glm::vec2(0.f);
      rt->sizeDelta = glm::vec2(float(Input::screenWidth()), float(Input::screenHeight())) / s;
      // The canvas object sits where its pixels are, so transform positions of widgets read as
      // screen pixels (under an unmoved parent, as screen canvases are kept).
      Transform* t = c->transform();
      glm::vec3 p(Input::screenWidth() * 0.5f, Input::screenHeight() * 0.5f, 0.f);
      if (t->localPosition() != p) t->SetLocalPosition(p);
      if (t->localScale() != glm::vec3(s, s, 1.f)) t->SetLocalScale(glm::vec3(s, s, 1.f));
    }
    LayoutContext ctx;
    ctx.root = c;
    // The walk starts from an identity matrix, so every toRoot matrix is relative to the canvas
    // itself and leaves out the canvas scale, which RootToScreen applies later.
    LayoutNode(rt, Rect{}, glm::mat4(1.f), ctx, true);
  }
  inLayout_ = false;
}

// Places one node, stores its state, appends its graphics and only then descends, so parents are
// painted below their children. The steps depend on each other: size before matrix, matrix before
// mask bounds, and arranged children before the descent.
void UiSystemImpl::LayoutNode(RectTransform* rt, const Rect& parentRect, const glm::mat4& parentToRoot,
                              const LayoutContext& parentCtx, bool isRoot) {
  GameObject* go = rt->gameObject();
  glm::vec2 pivotPos = UiAccess::Layout(rt, parentRect);
  const RectParts& parts = PartsOf(rt);
  if (ContentSizeFitter* fit = parts.fitter; fit && fit->enabled() && !isRoot) {
    // The part of the size that comes from stretched anchors. Since sizeDelta is added to it, the
    // fitter subtracts it: anchors 0 to 0.5 in a parent 400 wide span 200, so a preferred width of
    // 260 needs a sizeDelta of 60.
    glm::vec2 span = (rt->anchorMax - rt->anchorMin) * parentRect.size();
    if (fit->horizontalFit != ContentSizeFitter::FitMode::Unconstrained) {
      rt->sizeDelta.x = PreferredSizeFor(rt, -1.f).x - span.x;
      pivotPos = UiAccess::Layout(rt, parentRect);
    }
    if (fit->verticalFit != ContentSizeFitter::FitMode::Unconstrained) {
      // Height comes after width because wrapped text gets taller as it gets narrower;
      // rect().width here is already the fitted width from the layout call above.
      rt->sizeDelta.y = PreferredSizeFor(rt, rt->rect().width).y - span.y;
      pivotPos = UiAccess::Layout(rt, parentRect);
    }
  }
  Transform* t = go->transform();
  glm::mat4 m(1.f);
  if (!isRoot) {
    glm::vec3 lp = t->localPosition();
    // The z of the transform is kept as it was, and the position is written only when layout has
    // really changed it.
    if (lp.x != pivotPos.x || lp.y != pivotPos.y) t->SetLocalPosition(glm::vec3(pivotPos, lp.z));
    m = parentToRoot * glm::translate(glm::mat4(1.f), glm::vec3(pivotPos, 0.f)) * glm::mat4_cast(t->localRotation()) *
        glm::scale(glm::mat4(1.f), t->localScale());
  }

  LayoutContext ctx = parentCtx;
  // Nested groups multiply their alpha, so 0.5 inside 0.5 shows at 0.25, while one group that
  // refuses rays or interaction settles it for everything below. Ignoring parent groups resets
  // those three values first but leaves the inherited clip in force.
  if (CanvasGroup* g = parts.group; g && g->enabled()) {
    if (g->ignoreParentGroups) {
      ctx.alpha = 1.f;
      ctx.blocks = true;
      ctx.interactable = true;
    }
    ctx.alpha *= std::clamp(g->alpha, 0.f, 1.f);
    ctx.blocks = ctx.blocks && g->blocksRaycasts;
    ctx.interactable = ctx.interactable && g->interactable;
  }
  // Stored before this node's own mask is considered, so a mask clips its descendants but not the
  // graphics on its own object.
  auto& st = LayoutState(rt);
  st.toRoot = m;
  st.root = ctx.root;
  st.alpha = ctx.alpha;
  st.blocksRaycasts = ctx.blocks;
  st.groupsInteractable = ctx.interactable;
  st.clipped = ctx.clipped;
  st.clipRect = ctx.clip;
  st.pass = pass_;

  for (const Ref<Graphic>& g : parts.graphics)
    if (g && !g->destroyRequested()) order_.push_back({g.get(), rt, ctx.root});

  if (RectMask2D* mask = parts.mask; mask && mask->enabled()) {
    Rect b = BoundsInRoot(rt);
    // A mask inside another mask can only narrow the visible area.
    ctx.clip = ctx.clipped ? Intersect(ctx.clip, b) : b;
    ctx.clipped = true;
  }
  // The group has to position its children before the descent, which computes their rectangles and
  // matrices.
  if (LayoutGroup* lg = parts.layoutGroup; lg && lg->enabled()) UiAccess::ArrangeChildren(lg);

  // Remembers where the entries of the children begin, so they can be discarded if the scroll
  // limits move the content.
  size_t mark = order_.size();
  LayoutChildren(rt, ctx);
  if (ScrollRect* sr = parts.scroll; sr && sr->enabled() && sr->content) {
    glm::vec2 before = sr->content->anchoredPosition;
    // Clamping comes after the children because it works on content that has been laid out. If it
    // moves the content, the subtree is laid out once more; without the cut back to mark every
    // child would be listed twice, drawn twice and hit twice.
    UiAccess::ClampContent(sr);
    if (sr->content->anchoredPosition != before) {
      order_.resize(mark);
      LayoutChildren(rt, ctx);
    }
  }
}

void UiSystemImpl::LayoutChildren(RectTransform* rt, const LayoutContext& ctx) {
  Transform* t = rt->transform();
  for (size_t i = 0; i < t->children().size(); ++i) {
    GameObject* child = t->children()[i]->gameObject();
    if (!child->activeInHierarchy() || child->destroyRequested()) continue;
    auto* crt = child->GetComponent<RectTransform>();
    if (!crt) crt = child->AddComponent<RectTransform>();  // everything under a canvas is a rectangle
    LayoutNode(crt, rt->rect(), LayoutState(rt).toRoot, ctx, false);
  }
}

// ---- hit-testing ------------------------------------------------------------------------------------

std::vector<RaycastResult> UiSystemImpl::Raycast(glm::vec2 screen) {
  EnsureLayout();
  std::vector<RaycastResult> out;
  // Walking the paint order backwards puts the topmost graphic first, which is why callers take
  // hits[0] as the object under the pointer. Canvases in world space never take part.
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    Graphic* g = it->graphic;
    Canvas* root = it->root;
    if (!root || root->renderMode != RenderMode::ScreenSpace) continue;
    if (!Live(g) || !g->raycastTarget) continue;
    const auto& st = LayoutState(it->rt);
    if (!st.blocksRaycasts || st.pass != pass_) continue;
    // The clip is in root units, so the screen point is converted before the comparison. This
    // stops rows scrolled outside a viewport from taking presses.
    if (st.clipped && !st.clipRect.Contains(ScreenToRoot(root, screen))) continue;
    if (!g->Raycast(screen)) continue;
    out.push_back(RaycastResult{g->gameObject(), g, root});
  }
  return out;
}

// ---- pointer dispatch ---------------------------------------------------------------------------------

void UiSystemImpl::BeginFrame() {
  // The order matters: input is read first, then widgets are placed, then pointers are dispatched.
  // Keys follow the pointers so that a press which moves the focus also decides who gets this
  // frame's typing, and subscribers come last to see the outcome.
  Input::NewFrame(Time::unscaledDeltaTime);
  LayoutAll();
  Dispatch();
  if (InputField* f = FocusedInputField()) UiAccess::ProcessKeys(f);
  KeyboardTypeWithoutField();
  pointerFrame_.Invoke();
}

// Takes each finger through press, drag and release, then handles the mouse for hover and wheel.
// Targets are chosen once, when the finger goes down, and keep receiving events even after it
// leaves them.
void UiSystemImpl::Dispatch() {
  auto refresh = [](Pointer& p) {
    p.data.pointerPress = p.press.get();
    p.data.pointerDrag = p.drag.get();
  };
  auto exec = [&](GameObject* go, Pointer& p, auto call) {
    if (!go) return;
    refresh(p);
    call(go, p.data);
  };
  over_.clear();
  std::vector<int> seen;
  for (const Touch& t : Input::touches()) {
    seen.push_back(t.fingerId);
    Pointer& p = pointers_[t.fingerId];
    auto hits = Raycast(t.position);
    GameObject* cur = hits.empty() ? nullptr : hits[0].gameObject;
    over_[t.fingerId] = !hits.empty();

    if (t.phase == TouchPhase::Began) {
      p = Pointer{};
      p.data.pointerId = t.fingerId;
      p.data.pressPosition = t.position;
      // A handler for the press itself is preferred, and an object that only listens for clicks is
      // the fallback. Both searches climb from the top hit, so touching a label selects the button
      // around it.
      GameObject* press = FindHandler<IPointerDownHandler>(cur);
      if (!press) press = FindHandler<IPointerClickHandler>(cur);
      // A press anywhere but on the focused field takes the focus away from it.
      if (InputField* f = FocusedInputField(); f && f->gameObject() != press) f->DeactivateInputField();
      selected_ = press;
      p.press = press;
      // Chosen separately from the press: for a button inside a scroll view the press is the
      // button and the drag target can be the view.
      p.drag = FindHandler<IDragHandler>(cur);
    }
    p.data.position = t.position;
    p.data.delta = t.deltaPosition;
    p.data.pointerEnter = cur;
    p.data.used = false;

    if (t.phase == TouchPhase::Began) {
      exec(p.press.get(), p, [](GameObject* go, PointerEventData& e) {
        for (auto* h : HandlersOn<IPointerDownHandler>(go)) h->OnPointerDown(e);
      });
    }

    // Ended is included so that a quick swipe whose last movement arrives together with the
    // release still counts as a drag. The distance is measured from the press position, not per
    // frame: with a threshold of 10, a total offset of (6, 8) is just enough.
    if (t.phase == TouchPhase::Moved || t.phase == TouchPhase::Stationary || t.phase == TouchPhase::Ended) {
      if (p.drag && !p.data.dragging &&
          glm::length(t.position - p.data.pressPosition) >= float(EventSystem::pixelDragThreshold)) {
        p.data.dragging = true;
        exec(p.drag.get(), p, [](GameObject* go, PointerEventData& e) {
          for (auto* h : HandlersOn<IBeginDragHandler>(go)) h->OnBeginDrag(e);
        });
        // The drag belongs to someone else (a list around a button): the press is cancelled.
        if (p.press && p.press.get() != p.drag.get()) {
          exec(p.press.get(), p, [](GameObject* go, PointerEventData& e) {
            for (auto* h : HandlersOn<IPointerUpHandler>(go)) h->OnPointerUp(e);
          });
          // Clearing the press also prevents a second OnPointerUp at release. When press and drag
          // are the same object, this block is skipped and a click remains possible.
          p.data.eligibleForClick = false;
          p.press = nullptr;
        }
      }
      if (p.data.dragging && t.deltaPosition != glm::vec2(0.f)) {
        exec(p.drag.get(), p, [](GameObject* go, PointerEventData& e) {
          for (auto* h : HandlersOn<IDragHandler>(go)) h->OnDrag(e);
        });
      }
    }

    if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
      GameObject* press = p.press.get();
      exec(press, p, [](GameObject* go, PointerEventData& e) {
        for (auto* h : HandlersOn<IPointerUpHandler>(go)) h->OnPointerUp(e);
      });
      // A click needs a real release, not a cancel, and the nearest click handler under the finger
      // must be the pressed object itself. Sliding from the button's icon to its label still
      // clicks, while sliding off the button does not.
      if (press && t.phase == TouchPhase::Ended && p.data.eligibleForClick &&
          FindHandler<IPointerClickHandler>(cur) == press) {
        exec(press, p, [](GameObject* go, PointerEventData& e) {
          for (auto* h : HandlersOn<IPointerClickHandler>(go)) h->OnPointerClick(e);
        });
      }
      if (p.data.dragging) {
        exec(p.drag.get(), p, [](GameObject* go, PointerEventData& e) {
          for (auto* h : HandlersOn<IEndDragHandler>(go)) h->OnEndDrag(e);
        });
      }
      pointers_.erase(t.fingerId);
    }
  }
  // Fingers the input no longer reports (a reset) are forgotten.
  for (auto it = pointers_.begin(); it != pointers_.end();)
    it = std::find(seen.begin(), seen.end(), it->first) == seen.end() ? pointers_.erase(it) : std::next(it);

  // The mouse: over a widget, and enter/exit for hover effects.
  glm::vec2 mouse = Input::mousePosition();
  auto hits = Raycast(mouse);
  mouseOver_ = !hits.empty();
  GameObject* hoverNow = hits.empty() ? nullptr : hits[0].gameObject;
  // Compares the topmost objects, not their handlers, so moving between two children of one
  // handler sends it an exit and then an enter.
  if (hoverNow != hover_.get()) {
    PointerEventData e;
    e.position = mouse;
    if (GameObject* old = FindHandler<IPointerExitHandler>(hover_.get()))
      for (auto* h : HandlersOn<IPointerExitHandler>(old)) h->OnPointerExit(e);
    e.pointerEnter = hoverNow;
    if (GameObject* now = FindHandler<IPointerEnterHandler>(hoverNow))
      for (auto* h : HandlersOn<IPointerEnterHandler>(now)) h->OnPointerEnter(e);
    hover_ = hoverNow;
  }
  if (glm::vec2 wheel = Input::mouseScrollDelta(); wheel != glm::vec2(0.f)) {
    if (GameObject* target = FindHandler<IScrollHandler>(hoverNow)) {
      PointerEventData e;
      e.position = mouse;
      e.scrollDelta = wheel;
      e.pointerEnter = hoverNow;
      for (auto* h : HandlersOn<IScrollHandler>(target)) h->OnScroll(e);
    }
  }
}

// ---- drawing ---------------------------------------------------------------------------------------------

void UiSystemImpl::Build(std::vector<const UiDrawList*>& out) {
  // Lays out again, because scripts may have moved or changed widgets since the start of the
  // frame.
  LayoutAll();
  const float W = float(Input::screenWidth()), H = float(Input::screenHeight());
  // Lists and the scratch mesh keep their storage from frame to frame.
  if (lists_.size() > roots_.size()) lists_.resize(roots_.size());
  while (lists_.size() < roots_.size()) lists_.push_back(std::make_unique<UiDrawList>());
  size_t used = 0;
  UiMesh& mesh = scratch_;
  for (Canvas* root : roots_) {
    UiDrawList* list = lists_[used++].get();
    list->vertices.clear();
    list->indices.clear();
    list->cmds.clear();
    list->model = glm::mat4(1.f);
    list->worldSpace = root->renderMode == RenderMode::WorldSpace;
    list->sortOrder = root->sortOrder;
    // World canvases keep their vertices in canvas units and are placed by this matrix. Screen
    // canvases keep the identity, since their vertices are turned into pixels below.
    if (list->worldSpace) list->model = root->transform()->localToWorldMatrix();
    float s = root->scaleFactor();
    for (const Drawable& d : order_) {
      if (d.root != root || !Live(d.graphic)) continue;
      const auto& st = LayoutState(d.rt);
      if (st.pass != pass_) continue;
      Color modulate = d.graphic->tint();
      modulate.a *= st.alpha;
      // The product of all alphas decides, and graphics that would be practically invisible cost
      // no mesh.
      if (modulate.a * d.graphic->color.a <= 0.001f) continue;
      mesh.texture = nullptr;
      mesh.vertices.clear();
      mesh.indices.clear();
      mesh.culled = false;
      if (st.clipped && !list->worldSpace) {
        // The clip rectangle in the graphic's own space, for graphics that can leave parts out.
        glm::mat4 inv = glm::inverse(st.toRoot);
        const Rect& c = st.clipRect;
        // All four corners are needed because a rotated graphic turns the rectangle. The box
        // around them may be larger than the true clip, which is fine for leaving parts out early;
        // the command's clip does the exact cut.
        glm::vec2 pts[4] = {c.min(), c.max(), {c.x, c.max().y}, {c.max().x, c.y}};
        glm::vec2 lo(1e30f), hi(-1e30f);
        for (auto& q : pts) {
          glm::vec2 l(inv * glm::vec4(q, 0.f, 1.f));
          lo = glm::min(lo, l);
          hi = glm::max(hi, l);
        }
        mesh.culled = true;
        mesh.cull = Rect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
      }
      UiAccess::Populate(d.graphic, mesh, modulate);
      if (mesh.indices.empty()) continue;
      glm::vec4 clip(0.f);
      if (st.clipped && !list->worldSpace) {
        // An empty clip has to stop here, because the test further down reads a zero width as no
        // clipping at all.
        if (st.clipRect.width <= 0 || st.clipRect.height <= 0) continue;  // clipped away
        glm::vec2 lo = RootToScreen(root, st.clipRect.min()), hi = RootToScreen(root, st.clipRect.max());
        // Turns the clip upside down into pixels from the top-left: on a screen 600 high, a clip
        // from y 100 to 300 starts at 300 from the top and is 200 high.
        clip = glm::vec4(lo.x, H - hi.y, hi.x - lo.x, hi.y - lo.y);
      }
      uint32_t base = uint32_t(list->vertices.size());
      glm::vec2 lo(1e30f), hi(-1e30f);
      // Rectangles live in the canvas plane: only the 2D part of the matrix matters.
      const glm::mat4& m = st.toRoot;
      const glm::vec2 ax(m[0]), ay(m[1]), at(m[3]);
      for (UiVertex v : mesh.vertices) {
        glm::vec2 p = ax * v.pos.x + ay * v.pos.y + at;
        if (!list->worldSpace) p = glm::vec2(p.x * s + W * 0.5f, H - (p.y * s + H * 0.5f));
        v.pos = p;
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
        list->vertices.push_back(v);
      }
      // Rows scrolled out of their viewport are left out entirely.
      if (clip.z > 0 && (hi.x < clip.x || lo.x > clip.x + clip.z || hi.y < clip.y || lo.y > clip.y + clip.w)) {
        // No indices have been added for this graphic yet, so cutting the vertices back to base
        // undoes it completely.
        list->vertices.resize(base);
        continue;
      }
      // Only neighbours in paint order share a command. Textures A, A, B, A give three commands,
      // since merging the last A with the first two would draw it under B.
      if (list->cmds.empty() || list->cmds.back().texture != mesh.texture || list->cmds.back().clip != clip) {
        UiDrawCmd cmd;
        cmd.texture = mesh.texture;
        cmd.clip = clip;
        cmd.firstIndex = uint32_t(list->indices.size());
        list->cmds.push_back(cmd);
      }
      // The mesh counts its vertices from zero, so each index is shifted by the vertices already
      // in the list.
      for (uint32_t i : mesh.indices) list->indices.push_back(base + i);
      list->cmds.back().indexCount += uint32_t(mesh.indices.size());
    }
    out.push_back(list);
  }
}

// ---- the script runner's press finder ------------------------------------------------------------------

namespace {
// A button, toggle or field that cannot be used now does not end the search, as another component
// on the object may still qualify. An event relay only has to be live.
bool Pressable(GameObject* go) {
  for (auto& c : go->components()) {
    if (auto* s = dynamic_cast<Selectable*>(c.get()); s && !s->destroyRequested()) {
      if (dynamic_cast<Button*>(s) || dynamic_cast<Toggle*>(s) || dynamic_cast<InputField*>(s))
        if (s->IsInteractable()) return true;
    } else if (auto* e = dynamic_cast<EventTrigger*>(c.get()); e && Live(e)) {
      return true;
    }
  }
  return false;
}
// An object counts as being under itself, so both a direct hit on a button and a hit on its label
// are accepted.
bool IsUnder(GameObject* go, GameObject* ancestor) {
  for (Transform* t = go ? go->transform() : nullptr; t; t = t->parent())
    if (t->gameObject() == ancestor) return true;
  return false;
}
}  // namespace

// Several objects may share the name. The first whose centre can really be hit wins; otherwise the
// first visible candidate is used, and pos stays untouched when nothing qualifies.
bool UiSystemImpl::FindPress(std::string_view name, glm::vec2& pos) {
  LayoutAll();
  const float W = float(Input::screenWidth()), H = float(Input::screenHeight());
  bool found = false;
  std::string cover;
  for (GameObject* go : detail::AllObjects()) {
    if (go->name != name || go->destroyRequested() || !go->activeInHierarchy()) continue;
    auto* rt = go->GetComponent<RectTransform>();
    if (!rt || !Pressable(go)) continue;
    const auto& st = LayoutState(rt);
    if (st.pass != pass_ || !st.root || st.root->renderMode != RenderMode::ScreenSpace) continue;
    if (st.alpha <= 0.f || !st.blocksRaycasts) continue;
    Rect r = rt->rect();
    glm::vec2 centreRoot(st.toRoot * glm::vec4(r.center(), 0.f, 1.f));
    if (st.clipped && !st.clipRect.Contains(centreRoot)) continue;
    glm::vec2 c = RootToScreen(st.root, centreRoot);
    if (c.x < 0 || c.y < 0 || c.x > W || c.y > H) continue;
    // Prefer a widget that a tap at its centre actually reaches.
    auto hits = Raycast(c);
    bool reaches = !hits.empty() && IsUnder(hits[0].gameObject, go);
    if (reaches) {
      pos = c;
      return true;
    }
    if (!found) {
      pos = c;
      found = true;
      // Empty when nothing at all was hit there, in which case the position is still returned but
      // without a warning.
      cover = hits.empty() ? std::string() : hits[0].gameObject->name;
    }
  }
  // A person tapping there would hit what lies on top; say so, since the press will go there.
  if (found && !cover.empty())
    Log::Warning(Format("press: {0} is covered by {1} at ({2}, {3})", std::string(name), cover, int(pos.x), int(pos.y)));
  return found;
}

// ---- public faces ------------------------------------------------------------------------------------------

void UiSystem::Install() {
  // Safe to call repeatedly, which lets the public functions below create the system on first use.
  if (g_ui) return;
  g_ui = new UiSystemImpl();  // lives for the process, like the engine's own systems
  Engine::AddSystem(g_ui);
  UiBridge::SetDrawSource([](std::vector<const UiDrawList*>& out) { g_ui->Build(out); });
  UiBridge::SetPressFinder([](std::string_view name, glm::vec2& pos) { return g_ui->FindPress(name, pos); });
}

void UiSystem::Uninstall() {
  if (!g_ui) return;
  // Everything that could still call into the system is unhooked before it is deleted, because the
  // installed callbacks read g_ui whenever they run.
  Engine::RemoveSystem(g_ui);
  UiBridge::SetDrawSource(nullptr);
  UiBridge::SetPressFinder(nullptr);
  ResetKeyboardState();
  delete g_ui;
  g_ui = nullptr;
}

void UiSystem::LayoutAll() {
  Install();
  g_ui->LayoutAll();
}

void BuildInterfaceDrawLists(std::vector<const UiDrawList*>& out) {
  UiSystem::Install();
  g_ui->Build(out);
}

bool UiSystem::FindPressTarget(std::string_view name, glm::vec2& pos) {
  Install();
  return g_ui->FindPress(name, pos);
}

EventSystem* EventSystem::current() {
  static EventSystem instance;
  UiSystem::Install();
  return &instance;
}

bool EventSystem::IsPointerOverWidget(int pointerId) {
  if (!g_ui) return false;
  // Finger 0 answers for id 0 and for any negative id. Without that finger, a negative id falls
  // back to the mouse while id 0 gives false.
  if (pointerId < 0 || pointerId == 0) {
    auto it = g_ui->over_.find(0);
    if (it != g_ui->over_.end()) return it->second;
    return pointerId < 0 && g_ui->mouseOver_;
  }
  auto it = g_ui->over_.find(pointerId);
  return it != g_ui->over_.end() && it->second;
}

GameObject* EventSystem::currentSelectedGameObject() {
  // A focused field takes precedence over the stored selection, so setting another object shows up
  // here only once no field has the focus.
  if (InputField* f = FocusedInputField()) return f->gameObject();
  return g_ui ? g_ui->selected_.get() : nullptr;
}

void EventSystem::SetSelectedGameObject(GameObject* go) {
  UiSystem::Install();
  g_ui->selected_ = go;
}

std::vector<RaycastResult> EventSystem::RaycastAll(glm::vec2 screen) {
  UiSystem::Install();
  return g_ui->Raycast(screen);
}

Subscription EventSystem::SubscribeFrame(std::function<void()> fn) {
  UiSystem::Install();
  return g_ui->pointerFrame_.Subscribe(std::move(fn));
}

}  // namespace pelangi
