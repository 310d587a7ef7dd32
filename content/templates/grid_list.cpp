/*
 * Places a list's active children in a grid from the top left, then sets the list's own height to
 * match, which is what the scroll view scrolls over. The pass repeats on each late frame, so
 * children added or hidden later fall into place without a call.
 */
#include "content/templates/grid_list.h"

#include <algorithm>

namespace pelangi::content {

void GridList::Arrange() {
  RectTransform* self = GetComponent<RectTransform>();
  if (!self) return;
  const int cols = std::max(1, columns);
  // The columns sit in the middle of the list's width (known once it has been laid out).
  const float used = float(cols) * cellSize.x + float(cols - 1) * spacing.x;
  const float width = self->rect().width;
  // With 4 columns of 96 and gaps of 10, used is 414: a width of 500 gives a left edge of 43,
  // while 430 or less falls back to the padding of 8.
  const float left = width > used + 2.f * padding ? (width - used) * 0.5f : padding;
  int n = 0;
  for (int i = 0; i < transform()->childCount(); ++i) {
    Transform* child = transform()->GetChild(i);
    // Hidden children take no cell, since n advances only for placed ones.
    if (!child->gameObject()->activeSelf()) continue;
    auto* rt = child->gameObject()->GetComponent<RectTransform>();
    if (!rt) continue;
    const int col = n % cols, row = n / cols;
    rt->anchorMin = rt->anchorMax = rt->pivot = glm::vec2(0.f, 1.f);
    rt->sizeDelta = cellSize;
    rt->anchoredPosition = {left + float(col) * (cellSize.x + spacing.x),
                            -padding - float(row) * (cellSize.y + spacing.y)};
    ++n;
  }
  // Rounds up, so 9 children in 4 columns make 3 rows.
  const int rows = (n + cols - 1) / cols;
  const float height = rows > 0 ? 2.f * padding + float(rows) * cellSize.y + float(rows - 1) * spacing.y : 0.f;
  self->sizeDelta.y = height;
}

Transform* CreateGridScroll(const std::string& name, Transform* parent, glm::vec2 cellSize, int columns) {
  ScrollRect* scroll = Widgets::CreateScrollView(name, parent);
  scroll->rectTransform()->SetFullStretch();
  if (auto* bg = scroll->GetComponent<Image>()) bg->color = Color(1.f, 1.f, 1.f, 0.f);
  RectTransform* content = scroll->content.get();
  // The grid places the rows itself.
  if (auto* lg = content->GetComponent<VerticalLayoutGroup>()) lg->SetEnabled(false);
  if (auto* fit = content->GetComponent<ContentSizeFitter>()) fit->SetEnabled(false);
  auto* grid = content->gameObject()->AddComponent<GridList>();
  grid->cellSize = cellSize;
  grid->columns = columns;
  return content->transform();
}

}  // namespace pelangi::content
