// Lays the active children of a list's content out in rows of equal cells, left to right and
// top to bottom, and grows the content to fit them so a scroll view can scroll it.
#pragma once

#include "platform/engine.h"

namespace pelangi::content {

class GridList : public Behaviour {
 public:
  glm::vec2 cellSize{96.f, 96.f};
  glm::vec2 spacing{10.f, 10.f};
  int columns = 4;
  float padding = 8.f;

  void Arrange();
  void OnLateFrame() override { Arrange(); }
};

// A vertical scroll view filling parent whose content is a GridList; returns the content.
Transform* CreateGridScroll(const std::string& name, Transform* parent, glm::vec2 cellSize, int columns);

}  // namespace pelangi::content
