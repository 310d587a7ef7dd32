// Pieces shared by the interface's source files; not for game code.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/engine/ui.h"
#include "platform/engine/ui/ui_bridge.h"

namespace pelangi {

// Results of the last layout pass for one rectangle.
struct RectLayoutState {
  glm::mat4 toRoot{1.f};         // rect local space → root canvas space
  Canvas* root = nullptr;        // null when not under an active canvas
  float alpha = 1.f;             // product of the CanvasGroups above and on this object
  bool blocksRaycasts = true;
  bool groupsInteractable = true;
  bool clipped = false;          // a RectMask2D above clips it to clipRect (root space)
  Rect clipRect;
  int64_t pass = -1;
};

// The interface components on a rectangle's object, looked up again only when the object's
// component list changes.
struct RectParts {
  size_t count = size_t(-1);
  const Component* last = nullptr;
  int found = 0;  // how many of the references below were set
  Ref<ContentSizeFitter> fitter;
  Ref<CanvasGroup> group;
  Ref<RectMask2D> mask;
  Ref<LayoutGroup> layoutGroup;
  Ref<ScrollRect> scroll;
  Ref<LayoutElement> element;
  Ref<Text> text;
  std::vector<Ref<Graphic>> graphics;
};

struct RectCache {
  RectLayoutState state;
  RectParts parts;
};

// A font's glyphs baked at one pixel size.
struct FontGlyph {
  glm::vec2 uv0{0.f}, uv1{0.f};  // atlas coordinates, v from the top
  glm::vec2 offset{0.f};         // top-left of the quad from the pen, pixels, y down
  glm::vec2 size{0.f};           // quad size in pixels
  float advance = 0.f;
};
struct FontAtlas {
  int pixelSize = 0;
  float ascent = 0, descent = 0, lineGap = 0;  // pixels; descent negative
  std::shared_ptr<Texture2D> texture;
  const FontGlyph* Find(uint32_t codepoint) const;  // '?' glyph for unknown, null only if none
  std::vector<FontGlyph> glyphs;                    // indexed by codepoint - firstCodepoint
  uint32_t firstCodepoint = 32;
  std::vector<FontGlyph> punctuation;               // dashes, quotes, bullet, ellipsis, euro...
  uint32_t punctuationFirst = 0x2010;
  glm::vec2 whiteUv{0.f};  // a fully covered texel, for solid quads drawn with the atlas
};

// The interface's way into the private parts of its widgets.
struct UiAccess {
  static RectCache& Cache(const RectTransform* rt) { return *rt->cache_; }
  static glm::vec2 Layout(RectTransform* rt, const Rect& parentRect) { return rt->Layout(parentRect); }
  static void Populate(const Graphic* g, UiMesh& mesh, const Color& modulate) { g->Populate(mesh, modulate); }
  static Font* ResolvedFont(const Text* t) { return t->resolvedFont(); }
  static const FontAtlas& Atlas(Font& f, int pixelSize) { return f.GetAtlas(pixelSize); }
  static float Kerning(const Font& f, int pixelSize, uint32_t a, uint32_t b) { return f.Kerning(pixelSize, a, b); }
  static void ProcessKeys(InputField* f) { f->ProcessKeys(); }
  static void ClampContent(ScrollRect* s) { s->ClampContent(); }
  static void ArrangeChildren(LayoutGroup* g) { g->ArrangeChildren(); }
};
inline RectLayoutState& LayoutState(const RectTransform* rt) { return UiAccess::Cache(rt).state; }
const RectParts& PartsOf(const RectTransform* rt);  // refreshed when the component list changed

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
