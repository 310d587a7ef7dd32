// The shapes the generated pictures are painted from, as signed distances (negative inside, in
// whatever units the caller's picture uses), and straight-alpha blending. The interface textures,
// the greeting cards and the minimap icons each wrap these in their own shape type.
#pragma once
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine.h"

namespace pelangi::content::shape_distance {

inline float Circle(glm::vec2 p, glm::vec2 centre, float radius) { return glm::length(p - centre) - radius; }

// A box of half-size `half` with corners rounded by `round`.
inline float RoundBox(glm::vec2 p, glm::vec2 centre, glm::vec2 half, float round) {
  const glm::vec2 q = glm::abs(p - centre) - half + glm::vec2(round);
  return glm::length(glm::max(q, glm::vec2(0.f))) + std::min(std::max(q.x, q.y), 0.f) - round;
}

// A stroke from a to b, `width` across, with round ends.
inline float Segment(glm::vec2 p, glm::vec2 a, glm::vec2 b, float width) {
  const glm::vec2 pa = p - a, ba = b - a;
  const float h = std::clamp(glm::dot(pa, ba) / std::max(glm::dot(ba, ba), 1e-12f), 0.f, 1.f);
  return glm::length(pa - ba * h) - width * 0.5f;
}

// Any simple polygon, convex or not, its corners in order.
inline float Polygon(glm::vec2 p, const std::vector<glm::vec2>& v) {
  float d = glm::dot(p - v[0], p - v[0]);
  float sign = 1.f;
  for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
    const glm::vec2 e = v[j] - v[i], w = p - v[i];
    const glm::vec2 b = w - e * std::clamp(glm::dot(w, e) / glm::dot(e, e), 0.f, 1.f);
    d = std::min(d, glm::dot(b, b));
    const bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) sign = -sign;
  }
  return sign * std::sqrt(d);
}

// A circle's outline, `thickness` across, centred on the radius.
inline float Ring(glm::vec2 p, glm::vec2 centre, float radius, float thickness) {
  return std::fabs(glm::length(p - centre) - radius) - thickness * 0.5f;
}

// The point p turned about c by the angle whose cosine and sine are given.
inline glm::vec2 TurnAbout(glm::vec2 p, glm::vec2 c, float cosine, float sine) {
  const glm::vec2 q = p - c;
  return c + glm::vec2(cosine * q.x - sine * q.y, sine * q.x + cosine * q.y);
}

// "a over b" for straight-alpha colours.
inline Color Over(const Color& a, const Color& b) {
  const float oa = a.a + b.a * (1.f - a.a);
  if (oa <= 1e-6f) return Color(0.f);
  const glm::vec3 rgb = (glm::vec3(a) * a.a + glm::vec3(b) * b.a * (1.f - a.a)) / oa;
  return Color(rgb, oa);
}

}  // namespace pelangi::content::shape_distance
