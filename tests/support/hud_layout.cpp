/*
 * Works out which screen rectangles of a UI tree a player can see, and checks that they neither
 * overlap nor leave the screen. WalkAll brings the layout up to date, then descends from the root
 * with a clip rectangle that masks narrow, recording each widget that shows. The overlap check
 * compares these records in pairs, using the ancestors noted on the same walk; the screen check
 * needs the rectangles alone. Screen y grows upwards here, and Describe flips it for messages.
 */
#include "tests/support/hud_layout.h"

#include <algorithm>
#include <cstdio>

namespace pelangi::testing {
namespace {

// Graphics fainter than this count as unseen and take no part in the checks.
constexpr float kSeenAlpha = 0.02f;

bool Empty(const Rect& r) { return r.width <= 0.f || r.height <= 0.f; }

Rect Intersect(const Rect& a, const Rect& b) {
  const glm::vec2 lo = glm::max(a.min(), b.min()), hi = glm::min(a.max(), b.max());
  // Clamping gives rectangles that don't meet a zero size: x 0..10 and 20..30 give width 0, not
  // -10.
  return Rect{lo.x, lo.y, std::max(0.f, hi.x - lo.x), std::max(0.f, hi.y - lo.y)};
}

// An empty rectangle still has a position, so it is skipped rather than allowed to stretch the
// result towards it.
Rect Union(const Rect& a, const Rect& b) {
  if (Empty(a)) return b;
  if (Empty(b)) return a;
  const glm::vec2 lo = glm::min(a.min(), b.min()), hi = glm::max(a.max(), b.max());
  return Rect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

// The part of a text's box its letters cover: its preferred size, placed by its alignment.
Rect Ink(const Text& t) {
  const RectTransform* rt = t.rectTransform();
  const Rect box = rt->ScreenRect();
  const Rect local = rt->rect();
  // A box without area shows no ink, and would make the scale below divide by zero.
  if (local.width <= 0.f || local.height <= 0.f) return {};
  // Preferred sizes are in local units: a box 200 wide locally and 300 on screen scales an 80 wide
  // text to 120.
  const glm::vec2 scale(box.width / local.width, box.height / local.height);
  float w = t.preferredWidth();
  // Wrapped text can't be wider than its box; in other modes the ink may spill out, and that spill
  // is measured too.
  if (t.horizontalOverflow == HorizontalWrapMode::Wrap) w = std::min(w, local.width);
  float h = t.preferredHeight();
  if (t.verticalOverflow == VerticalWrapMode::Truncate) h = std::min(h, local.height);
  w *= scale.x;
  h *= scale.y;
  // Alignments count row by row, three to a row: 5 gives column 2 and row 1, the right edge at
  // middle height.
  const int a = int(t.alignment);
  const int col = a % 3, row = a / 3;  // row 0 upper, 1 middle, 2 lower
  const float x = col == 0 ? box.x : col == 1 ? box.center().x - w * 0.5f : box.max().x - w;
  const float y = row == 0 ? box.max().y - h : row == 1 ? box.center().y - h * 0.5f : box.y;
  return Rect{x, y, w, h};
}

// What of one object a player sees, by itself (not its children).
Rect SeenOf(GameObject* go) {
  Rect seen;
  for (Graphic* g : go->GetComponents<Graphic>()) {
    if (!g->enabled() || g->effectiveAlpha() < kSeenAlpha) continue;
    if (auto* text = dynamic_cast<Text*>(g)) {
      // Blank text draws nothing, so its box must not count as seen.
      if (text->text.find_first_not_of(" \t\n") == std::string::npos) continue;
      seen = Union(seen, Ink(*text));
    } else if (const RectTransform* rt = g->rectTransform()) {
      seen = Union(seen, rt->ScreenRect());
    }
  }
  return seen;
}

// Holds the caller's list by reference, so it must not outlive that list. Entries of out and
// ancestors share an index and are added together.
struct Walker {
  const std::vector<std::string>& wholes;
  std::vector<SeenWidget> out;
  std::vector<std::vector<GameObject*>> ancestors;  // per widget in out: the objects above it

  // A whole is recorded as one rectangle with its children, so a button's label is not reported as
  // overlapping the button.
  bool IsWhole(GameObject* go) const {
    if (go->GetComponent<Selectable>()) return true;  // buttons, fields, toggles with their parts
    return std::find(wholes.begin(), wholes.end(), go->name) != wholes.end();
  }

  // Everything seen in a subtree, clipped.
  Rect SubtreeSeen(GameObject* go, Rect clip) {
    if (!go->activeInHierarchy()) return {};
    // The mask cuts the object's own graphics as well as its children. The clip is passed by
    // value, so siblings keep the wider one.
    if (go->GetComponent<RectMask2D>())
      if (auto* rt = go->GetComponent<RectTransform>()) clip = Intersect(clip, rt->ScreenRect());
    Rect seen = Intersect(SeenOf(go), clip);
    Transform* t = go->transform();
    for (int i = 0; i < t->childCount(); ++i) seen = Union(seen, SubtreeSeen(t->GetChild(i)->gameObject(), clip));
    return seen;
  }

  // The list above is one stack shared by the whole recursion; each record copies it as it stands
  // at that moment.
  void Walk(GameObject* go, const std::string& path, Rect clip, std::vector<GameObject*>& above) {
    if (!go->activeInHierarchy()) return;
    const std::string here = path.empty() ? go->name : path + "/" + go->name;
    if (IsWhole(go)) {
      Rect seen = SubtreeSeen(go, clip);
      if (!Empty(seen)) {
        out.push_back({go, here, seen});
        ancestors.push_back(above);
      }
      // The parts are already in the whole's rectangle, so the walk goes no deeper.
      return;
    }
    if (go->GetComponent<RectMask2D>())
      if (auto* rt = go->GetComponent<RectTransform>()) clip = Intersect(clip, rt->ScreenRect());
    Rect seen = Intersect(SeenOf(go), clip);
    if (!Empty(seen)) {
      out.push_back({go, here, seen});
      ancestors.push_back(above);
    }
    // Pushed after the object's own record, so no widget is listed as its own ancestor.
    above.push_back(go);
    Transform* t = go->transform();
    for (int i = 0; i < t->childCount(); ++i) Walk(t->GetChild(i)->gameObject(), here, clip, above);
    above.pop_back();
  }
};

Walker WalkAll(GameObject* root, const std::vector<std::string>& wholes) {
  // The walk reads screen rectangles, so the layout has to be current first.
  UiSystem::LayoutAll();
  Walker w{wholes, {}, {}};
  std::vector<GameObject*> above;
  // The starting clip is far larger than a screen, so it cuts nothing there; a null root gives no
  // widgets.
  if (root) w.Walk(root, "", Rect{-1e6f, -1e6f, 2e6f, 2e6f}, above);
  return w;
}

std::string Describe(const Rect& r) {
  // On a 720 high screen, a rectangle at y 500 with height 100 reads as 120..220 from the top.
  char buf[96];
  // From the top-left, as screenshots and scripts read positions.
  const float top = float(Input::screenHeight()) - r.max().y;
  std::snprintf(buf, sizeof buf, "x %.0f..%.0f, y %.0f..%.0f from the top", r.x, r.max().x, top,
                top + r.height);
  return buf;
}

}  // namespace

std::vector<SeenWidget> VisibleWidgets(GameObject* root, const std::vector<std::string>& wholes) {
  return WalkAll(root, wholes).out;
}

std::vector<WidgetOverlap> OverlappingWidgets(GameObject* root, const std::vector<std::string>& wholes,
                                              float slack) {
  Walker w = WalkAll(root, wholes);
  std::vector<WidgetOverlap> found;
  for (size_t i = 0; i < w.out.size(); ++i)
    for (size_t j = i + 1; j < w.out.size(); ++j) {
      auto above = [&](size_t x, size_t y) {  // is x's object above y's?
        const auto& list = w.ancestors[y];
        return std::find(list.begin(), list.end(), w.out[x].object) != list.end();
      };
      // A panel naturally lies behind its own contents, so ancestor and descendant are not
      // compared; siblings and more distant relatives are.
      if (above(i, j) || above(j, i)) continue;
      const Rect both = Intersect(w.out[i].screen, w.out[j].screen);
      // Both sides must exceed the slack: with a slack of 2, a shared strip of 100 by 1.5 passes.
      if (both.width > slack && both.height > slack) found.push_back({w.out[i], w.out[j], both});
    }
  return found;
}

::testing::AssertionResult NoWidgetsOverlap(GameObject* root, const std::vector<std::string>& wholes,
                                            float slack) {
  const auto found = OverlappingWidgets(root, wholes, slack);
  if (found.empty()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  failure << found.size() << " overlapping pair(s) at " << Input::screenWidth() << "x"
          << Input::screenHeight() << ":";
  for (const auto& o : found)
    failure << "\n  " << o.a.path << " (" << Describe(o.a.screen) << ")\n    over " << o.b.path << " ("
            << Describe(o.b.screen) << ")";
  return failure;
}

::testing::AssertionResult AllWidgetsOnScreen(GameObject* root, const std::vector<std::string>& wholes,
                                              float slack) {
  // Moving the origin out by the slack takes twice the slack in size to reach as far past the
  // opposite edges.
  const Rect screen{-slack, -slack, float(Input::screenWidth()) + 2.f * slack,
                    float(Input::screenHeight()) + 2.f * slack};
  auto failure = ::testing::AssertionFailure();
  bool ok = true;
  for (const SeenWidget& w : VisibleWidgets(root, wholes)) {
    const Rect in = Intersect(w.screen, screen);
    // A widget is inside when clipping leaves its size unchanged, give or take half a pixel: 100
    // cut to 99.6 passes, 99 fails.
    if (in.width + 0.5f >= w.screen.width && in.height + 0.5f >= w.screen.height) continue;
    ok = false;
    failure << "\n  " << w.path << " (" << Describe(w.screen) << ") leaves the screen";
  }
  if (ok) return ::testing::AssertionSuccess();
  return failure;
}

}  // namespace pelangi::testing
