// A layout check over a built screen: which visible widgets overlap one another.
//
// A widget is what a player sees as one thing: a button, an input field or a toggle with its
// label and icons, an object named in `wholes` (a minimap drawn in layers, say) with everything
// under it, or any other visible image or text. A text counts by the part its letters cover,
// not by its box; anything clipped by a scroll view counts by what the view shows; an empty
// text, an image at alpha 0 and a widget under an inactive object are not seen. A widget and
// the panel it sits on (an ancestor) never count as overlapping.
//
//   UiSystem::LayoutAll() runs first, against the current screen size (Input::SetScreenSize).
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/engine.h"

namespace pelangi::testing {

struct SeenWidget {
  GameObject* object = nullptr;
  std::string path;  // names from the root, "CanvasOnline/PanelKontrol/TombolMenu"
  Rect screen;       // screen pixels from the bottom-left
};

// Every visible widget under root, in tree order.
std::vector<SeenWidget> VisibleWidgets(GameObject* root, const std::vector<std::string>& wholes = {});

struct WidgetOverlap {
  SeenWidget a, b;
  Rect both;  // the shared part
};
// Pairs of visible widgets sharing more than `slackPixels` in both directions.
std::vector<WidgetOverlap> OverlappingWidgets(GameObject* root, const std::vector<std::string>& wholes = {},
                                              float slackPixels = 1.f);

// Success when no two visible widgets under root overlap; else the pairs, one a line.
::testing::AssertionResult NoWidgetsOverlap(GameObject* root, const std::vector<std::string>& wholes = {},
                                            float slackPixels = 1.f);
// Success when every visible widget under root lies on the screen (within slackPixels).
::testing::AssertionResult AllWidgetsOnScreen(GameObject* root, const std::vector<std::string>& wholes = {},
                                              float slackPixels = 1.f);

// The box (lowest and highest corner) around a widget's world corners.
inline std::pair<glm::vec2, glm::vec2> WorldBox(GameObject* go) {
  glm::vec3 c[4];
  go->GetComponent<RectTransform>()->GetWorldCorners(c);
  glm::vec2 lo(c[0]), hi(c[0]);
  for (auto& p : c) lo = glm::min(lo, glm::vec2(p)), hi = glm::max(hi, glm::vec2(p));
  return std::pair(lo, hi);
}

// Whether t is `of` or lies under it.
inline bool IsUnder(Transform* t, Transform* of) {
  for (; t; t = t->parent())
    if (t == of) return true;
  return false;
}

}  // namespace pelangi::testing
