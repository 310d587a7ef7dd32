// Pieces shared by the interface's source files; not for game code.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/engine/ui.h"

namespace pelangi {

// Triangles of one graphic, in its rectangle's local space (pivot at 0,0, y up), one texture.
struct UiMesh {
  const Texture2D* texture = nullptr;
  bool culled = false;  // parts wholly outside cull (local space) may be left out
  Rect cull;
  std::vector<UiVertex> vertices;
  std::vector<uint32_t> indices;
  void Quad(glm::vec2 min, glm::vec2 max, glm::vec2 uvMin, glm::vec2 uvMax, const Color& c);
  // uv given per corner: bottom-left, top-left, top-right, bottom-right.
  void Quad4(const glm::vec2 p[4], const glm::vec2 uv[4], const Color& c);
  uint32_t Vertex(glm::vec2 pos, glm::vec2 uv, const Color& c);
  void Triangle(uint32_t a, uint32_t b, uint32_t c) { indices.insert(indices.end(), {a, b, c}); }
};

// Axis-aligned bounds of rectangle r carried through matrix m (rotation and scale allowed).
inline Rect TransformedBounds(const Rect& r, const glm::mat4& m) {
  glm::vec2 pts[4] = {{r.x, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}};
  glm::vec2 lo(1e30f), hi(-1e30f);
  for (auto& p : pts) {
    glm::vec2 q(m * glm::vec4(p, 0.f, 1.f));
    lo = glm::min(lo, q);
    hi = glm::max(hi, q);
  }
  return Rect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}
glm::mat4 RootToWorld(const Canvas* root);     // root canvas space → world (screen canvases: pixels)
std::vector<Canvas*>& EnabledCanvases();  // in the order enabled
// Canvas units → screen pixels scale of the canvas that holds rt (1 for world canvases).
float CanvasScaleOf(const RectTransform* rt);
// Preferred size with a width hint for wrapping texts (negative: the rect's own width).
glm::vec2 PreferredSizeFor(const RectTransform* rt, float widthHint);
// Height of a text wrapped to width (canvas units).
float TextHeightForWidth(const Text* text, float width);
void UiFocusChanged(class InputField* field, bool focused);
class InputField* FocusedInputField();

// Decodes UTF-8 into code points; malformed bytes become U+FFFD.
std::vector<uint32_t> DecodeUtf8(std::string_view s);
void AppendUtf8(std::string& out, uint32_t cp);

}  // namespace pelangi
