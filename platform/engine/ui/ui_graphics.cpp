// Graphics: the triangles of images (simple, sliced, filled) and raw images.
#include <algorithm>
#include <cmath>

#include "platform/engine/ui/ui_internal.h"

namespace pelangi {

uint32_t UiMesh::Vertex(glm::vec2 pos, glm::vec2 uv, const Color& c) {
  vertices.push_back(UiVertex{pos, uv, c});
  return uint32_t(vertices.size() - 1);
}

void UiMesh::Quad(glm::vec2 mn, glm::vec2 mx, glm::vec2 uvMin, glm::vec2 uvMax, const Color& c) {
  // uvMin goes with the bottom-left corner, uvMax with the top-right.
  uint32_t a = Vertex({mn.x, mn.y}, {uvMin.x, uvMin.y}, c);
  uint32_t b = Vertex({mn.x, mx.y}, {uvMin.x, uvMax.y}, c);
  uint32_t d = Vertex({mx.x, mx.y}, {uvMax.x, uvMax.y}, c);
  uint32_t e = Vertex({mx.x, mn.y}, {uvMax.x, uvMin.y}, c);
  Triangle(a, b, d);
  Triangle(a, d, e);
}

void UiMesh::Quad4(const glm::vec2 p[4], const glm::vec2 uv[4], const Color& c) {
  uint32_t i0 = Vertex(p[0], uv[0], c), i1 = Vertex(p[1], uv[1], c);
  uint32_t i2 = Vertex(p[2], uv[2], c), i3 = Vertex(p[3], uv[3], c);
  Triangle(i0, i1, i2);
  Triangle(i0, i2, i3);
}

// ---- Graphic ------------------------------------------------------------------------------------

RectTransform* Graphic::rectTransform() const {
  if (!rect_) rect_ = GetComponent<RectTransform>();
  return rect_.get();
}

Canvas* Graphic::canvas() const {
  auto* rt = rectTransform();
  return rt ? LayoutState(rt).root : nullptr;
}

float Graphic::effectiveAlpha() const {
  auto* rt = rectTransform();
  float a = color.a * tint_.a;
  return rt ? a * LayoutState(rt).alpha : a;
}

bool Graphic::Raycast(glm::vec2 screen) const {
  auto* rt = rectTransform();
  return rt && rt->ContainsScreenPoint(screen);
}

void Graphic::OnEnable() {
  if (!GetComponent<RectTransform>()) gameObject()->AddComponent<RectTransform>();
}

// ---- Image --------------------------------------------------------------------------------------

namespace {

// The sprite's rectangle in texture uv (v from the top of the texture).
void SpriteUv(const Sprite* s, glm::vec2& uvMin, glm::vec2& uvMax, glm::vec2& pixelSize) {
  uvMin = glm::vec2(0.f, 1.f);  // bottom-left of the picture: v at the bottom row
  uvMax = glm::vec2(1.f, 0.f);
  pixelSize = glm::vec2(100.f);
  if (!s || !s->texture || s->texture->width() <= 0 || s->texture->height() <= 0) return;
  float tw = float(s->texture->width()), th = float(s->texture->height());
  glm::vec4 r = s->rect;
  if (r.z <= 0 || r.w <= 0) r = glm::vec4(0.f, 0.f, tw, th);
  uvMin = glm::vec2(r.x / tw, (r.y + r.w) / th);
  uvMax = glm::vec2((r.x + r.z) / tw, r.y / th);
  pixelSize = glm::vec2(r.z, r.w);
}

glm::vec2 LerpUv(glm::vec2 uvMin, glm::vec2 uvMax, glm::vec2 t) { return uvMin + (uvMax - uvMin) * t; }

// Point on the rectangle's outline in direction angle (radians, counter-clockwise from +X),
// seen from the centre.
glm::vec2 OutlinePoint(const Rect& r, float angle) {
  glm::vec2 c = r.center(), h = r.size() * 0.5f;
  glm::vec2 d(std::cos(angle), std::sin(angle));
  float tx = std::abs(d.x) > 1e-6f ? h.x / std::abs(d.x) : 1e30f;
  float ty = std::abs(d.y) > 1e-6f ? h.y / std::abs(d.y) : 1e30f;
  return c + d * std::min(tx, ty);
}

}  // namespace

void Image::SetNativeSize() {
  auto* rt = rectTransform();
  if (!rt || !sprite) return;
  glm::vec2 a, b, px;
  SpriteUv(sprite.get(), a, b, px);
  rt->anchorMax = rt->anchorMin;
  rt->sizeDelta = px;
}

void Image::Populate(UiMesh& mesh, const Color& modulate) const {
  auto* rt = rectTransform();
  if (!rt) return;
  Rect r = rt->rect();
  if (r.width <= 0 || r.height <= 0) return;
  Color c = color * modulate;
  mesh.texture = sprite && sprite->texture ? sprite->texture.get() : nullptr;
  glm::vec2 uvMin, uvMax, px;
  SpriteUv(sprite.get(), uvMin, uvMax, px);

  if (preserveAspect && sprite && px.x > 0 && px.y > 0 && type != ImageType::Sliced) {
    float aspect = px.x / px.y;
    if (r.width / r.height > aspect) {
      float w = r.height * aspect;
      r.x += (r.width - w) * 0.5f;
      r.width = w;
    } else {
      float h = r.width / aspect;
      r.y += (r.height - h) * 0.5f;
      r.height = h;
    }
  }

  if (type == ImageType::Sliced && sprite && glm::length(sprite->border) > 0) {
    // Borders are in sprite pixels, shown at 100 canvas units per sprite unit.
    float unit = 100.f / std::max(sprite->pixelsPerUnit, 1e-3f);
    glm::vec4 b = sprite->border;  // left, bottom, right, top
    float l = b.x * unit, bo = b.y * unit, ri = b.z * unit, to = b.w * unit;
    // Shrink the borders evenly when the rectangle is smaller than they are.
    float sx = l + ri > r.width ? r.width / (l + ri) : 1.f;
    float sy = bo + to > r.height ? r.height / (bo + to) : 1.f;
    l *= sx, ri *= sx, bo *= sy, to *= sy;
    float xs[4] = {r.x, r.x + l, r.x + r.width - ri, r.x + r.width};
    float ys[4] = {r.y, r.y + bo, r.y + r.height - to, r.y + r.height};
    float us[4] = {0.f, b.x / px.x, 1.f - b.z / px.x, 1.f};
    float vs[4] = {0.f, b.y / px.y, 1.f - b.w / px.y, 1.f};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        if (xs[i + 1] <= xs[i] || ys[j + 1] <= ys[j]) continue;
        mesh.Quad({xs[i], ys[j]}, {xs[i + 1], ys[j + 1]}, LerpUv(uvMin, uvMax, {us[i], vs[j]}),
                  LerpUv(uvMin, uvMax, {us[i + 1], vs[j + 1]}), c);
      }
    return;
  }

  if (type != ImageType::Filled || fillAmount >= 1.f) {
    mesh.Quad(r.min(), r.max(), uvMin, uvMax, c);
    return;
  }
  float amount = std::clamp(fillAmount, 0.f, 1.f);
  if (amount <= 0.f) return;
  auto uvAt = [&](glm::vec2 p) { return LerpUv(uvMin, uvMax, (p - r.min()) / r.size()); };

  if (fillMethod == FillMethod::Horizontal || fillMethod == FillMethod::Vertical) {
    glm::vec2 mn = r.min(), mx = r.max();
    bool fromFar = int(fillOrigin) == 1;  // right (horizontal) or top (vertical)
    int ax = fillMethod == FillMethod::Horizontal ? 0 : 1;
    float len = r.size()[ax] * amount;
    if (fromFar)
      mn[ax] = mx[ax] - len;
    else
      mx[ax] = mn[ax] + len;
    mesh.Quad(mn, mx, uvAt(mn), uvAt(mx), c);
    return;
  }

  // Radial: a fan from the centre over the swept part of the rectangle. Angles run
  // counter-clockwise from +X; a clockwise fill sweeps towards smaller angles.
  const float pi = 3.14159265358979f;
  float start = 0.f;
  switch (fillOrigin) {
    case FillOrigin::Bottom: start = -pi * 0.5f; break;
    case FillOrigin::Right: start = 0.f; break;
    case FillOrigin::Top: start = pi * 0.5f; break;
    case FillOrigin::Left: start = pi; break;
  }
  float sweep = amount * 2.f * pi * (fillClockwise ? -1.f : 1.f);
  glm::vec2 center = r.center();
  std::vector<glm::vec2> outline;
  outline.push_back(OutlinePoint(r, start));
  // The corners passed on the way, in sweep order.
  glm::vec2 h = r.size() * 0.5f;
  float cornerAngles[4] = {std::atan2(h.y, h.x), std::atan2(h.y, -h.x), std::atan2(-h.y, -h.x), std::atan2(-h.y, h.x)};
  std::vector<float> passed;
  for (float ca : cornerAngles) {
    // Distance along the sweep from start to this corner, in 0..2pi.
    float d = fillClockwise ? start - ca : ca - start;
    d = std::fmod(d, 2.f * pi);
    if (d < 0) d += 2.f * pi;
    if (d > 1e-5f && d < std::abs(sweep) - 1e-5f) passed.push_back(d);
  }
  std::sort(passed.begin(), passed.end());
  for (float d : passed) outline.push_back(OutlinePoint(r, start + (fillClockwise ? -d : d)));
  outline.push_back(OutlinePoint(r, start + sweep));
  uint32_t ci = mesh.Vertex(center, uvAt(center), c);
  std::vector<uint32_t> ids;
  for (auto& p : outline) ids.push_back(mesh.Vertex(p, uvAt(p), c));
  for (size_t i = 0; i + 1 < ids.size(); ++i) mesh.Triangle(ci, ids[i], ids[i + 1]);
}

void RawImage::Populate(UiMesh& mesh, const Color& modulate) const {
  auto* rt = rectTransform();
  if (!rt) return;
  Rect r = rt->rect();
  if (r.width <= 0 || r.height <= 0) return;
  mesh.texture = texture.get();
  // uvRect is in picture terms (y up from the bottom); textures store row 0 at the top.
  glm::vec2 uvMin(uvRect.x, 1.f - uvRect.y), uvMax(uvRect.x + uvRect.z, 1.f - (uvRect.y + uvRect.w));
  mesh.Quad(r.min(), r.max(), uvMin, uvMax, color * modulate);
}

}  // namespace pelangi
