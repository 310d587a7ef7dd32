// What the interface hands to the platform layers below it: the draw lists the renderer draws
// after the 3D world, and the widget look-up the script runner presses by name. Not for game
// code (this folder is outside the public include tree).
#pragma once
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <string_view>
#include <vector>

#include "platform/engine/assets.h"

namespace pelangi {

struct UiVertex {
  glm::vec2 pos;  // screen pixels from the top-left (screen canvases) or canvas units (world)
  glm::vec2 uv;
  Color color;
};
struct UiDrawCmd {
  const Texture2D* texture = nullptr;  // null: white
  uint32_t firstIndex = 0, indexCount = 0;
  glm::vec4 clip{0.f};  // x, y, w, h in screen pixels; w == 0: no clipping
};
struct UiDrawList {
  bool worldSpace = false;
  glm::mat4 model{1.f};  // world-space canvases: canvas units to world
  std::vector<UiVertex> vertices;
  std::vector<uint32_t> indices;
  std::vector<UiDrawCmd> cmds;  // drawn in order, alpha-blended
  int sortOrder = 0;
};

class UiBridge {
 public:
  using DrawSource = std::function<void(std::vector<const UiDrawList*>& out)>;
  // Finds the active, visible, pressable widget whose object is named name; gives the centre of
  // its rectangle in screen pixels from the bottom-left.
  using PressFinder = std::function<bool(std::string_view name, glm::vec2& screenPos)>;
  static void SetDrawSource(DrawSource source);
  static void CollectDrawLists(std::vector<const UiDrawList*>& out);
  static void SetPressFinder(PressFinder finder);
  static bool FindPressTarget(std::string_view name, glm::vec2& screenPos);
};

// Builds the interface's draw lists now, sorted by sort order (the renderer's draw source).
void BuildInterfaceDrawLists(std::vector<const UiDrawList*>& out);

}  // namespace pelangi
