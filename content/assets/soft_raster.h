// A small software rasterizer for pictures drawn once at start-up (portraits, vehicle thumbnails,
// the minimap's town): which pixels a triangle covers, and a supersampled picture averaged down
// into a sprite.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine.h"

namespace pelangi::content {

// Calls covered(x, y, w0, w1, w2) for every pixel of a width x height grid whose centre lies in
// the triangle a, b, c (screen pixels in x and y; z is the caller's), with the centre's
// barycentric weights. A triangle with no area covers nothing.
template <class Covered>
void ForEachCoveredPixel(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, int width, int height,
                         Covered&& covered) {
  const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  if (std::fabs(area) < 1e-8f) return;
  const float inv = 1.f / area;
  const int x0 = std::max(0, int(std::floor(std::min({a.x, b.x, c.x}))));
  const int x1 = std::min(width - 1, int(std::ceil(std::max({a.x, b.x, c.x}))));
  const int y0 = std::max(0, int(std::floor(std::min({a.y, b.y, c.y}))));
  const int y1 = std::min(height - 1, int(std::ceil(std::max({a.y, b.y, c.y}))));
  for (int y = y0; y <= y1; ++y) {
    const float py = float(y) + 0.5f;
    for (int x = x0; x <= x1; ++x) {
      const float px = float(x) + 0.5f;
      const float w0 = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) * inv;
      const float w1 = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) * inv;
      const float w2 = 1.f - w0 - w1;
      if (w0 < 0.f || w1 < 0.f || w2 < 0.f) continue;
      covered(x, y, w0, w1, w2);
    }
  }
}

// A size x size sprite from a picture drawn at `supersample` times the size (straight alpha, rows
// from the top): each pixel averages its block, premultiplied so edges fade to transparent
// without dark fringes.
inline std::shared_ptr<Sprite> DownsampledSprite(const std::vector<Color>& picture, int size, int supersample,
                                                 const std::string& name) {
  const int W = size * supersample;
  auto tex = std::make_shared<Texture2D>(size, size, Color(0.f));
  tex->name = name;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      glm::vec4 sum(0.f);
      for (int dy = 0; dy < supersample; ++dy)
        for (int dx = 0; dx < supersample; ++dx) {
          const Color& c = picture[size_t(y * supersample + dy) * size_t(W) + size_t(x * supersample + dx)];
          sum += glm::vec4(glm::vec3(c) * c.a, c.a);
        }
      sum /= float(supersample * supersample);
      tex->SetPixel(x, y, sum.a > 0.f ? Color(glm::vec3(sum) / sum.a, std::min(sum.a, 1.f)) : Color(0.f));
    }
  tex->mipmaps = false;
  tex->Apply();
  return Sprite::FromTexture(tex, name);
}

}  // namespace pelangi::content
