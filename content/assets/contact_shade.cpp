#include "content/assets/contact_shade.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace pelangi::content {
namespace {

// The ring's profile: rings of vertices at these distances from the wall, with these alphas; in
// between the rasterizer fades linearly, so three rings give a soft, quickly fading shade.
constexpr std::array<float, 3> kRingMetres = {0.f, 0.4f * kContactShadeReach, kContactShadeReach};
constexpr std::array<float, 3> kRingAlpha = {kContactShadeAtWall, 0.42f * kContactShadeAtWall, 0.f};

}  // namespace

float ContactShadeAt(float d) {
  if (d <= 0.f) return kRingAlpha[0];
  for (size_t i = 1; i < kRingMetres.size(); ++i)
    if (d <= kRingMetres[i]) {
      const float t = (d - kRingMetres[i - 1]) / (kRingMetres[i] - kRingMetres[i - 1]);
      return kRingAlpha[i - 1] + (kRingAlpha[i] - kRingAlpha[i - 1]) * t;
    }
  return 0.f;
}

void AppendContactShade(Mesh& dst, const glm::vec3& base, const glm::vec2& size, float yawDegrees) {
  const float yaw = glm::radians(yawDegrees), c = std::cos(yaw), s = std::sin(yaw);
  // Local x, z to world, turned as the engine turns by yaw about +Y.
  auto world = [&](glm::vec2 p) {
    return glm::vec3(base.x + p.x * c + p.y * s, base.y + kContactShadeLift, base.z - p.x * s + p.y * c);
  };
  const glm::vec2 h = size * 0.5f;
  // The footprint's corners going round, with the outward normals of the sides that meet there.
  const std::array<glm::vec2, 4> corner = {glm::vec2(-h.x, -h.y), glm::vec2(h.x, -h.y), glm::vec2(h.x, h.y),
                                           glm::vec2(-h.x, h.y)};
  const std::array<glm::vec2, 4> sideOut = {glm::vec2(0, -1), glm::vec2(1, 0), glm::vec2(0, 1), glm::vec2(-1, 0)};
  // Vertex (k, ring, j): round corner k on that ring, j = 0 on the side before it, 1 on the
  // diagonal, 2 on the side after it.
  const uint32_t first = uint32_t(dst.positions.size());
  constexpr uint32_t kRings = uint32_t(kRingMetres.size());
  auto index = [&](uint32_t k, uint32_t ring, uint32_t j) { return first + ((k % 4) * kRings + ring) * 3 + j; };
  for (uint32_t k = 0; k < 4; ++k) {
    const glm::vec2 before = sideOut[(k + 3) % 4], after = sideOut[k];
    for (uint32_t ring = 0; ring < kRings; ++ring) {
      const float r = kRingMetres[ring];
      for (glm::vec2 off : {before, before + after, after}) {
        dst.positions.push_back(world(corner[k] + off * r));
        dst.normals.emplace_back(0.f, 1.f, 0.f);
        dst.uvs.emplace_back(0.f, 0.f);
        dst.colors.emplace_back(0.f, 0.f, 0.f, kRingAlpha[ring]);
      }
    }
  }
  auto tri = [&](uint32_t a, uint32_t b, uint32_t cc) {
    const glm::vec3 g = glm::cross(dst.positions[b] - dst.positions[a], dst.positions[cc] - dst.positions[a]);
    if (std::fabs(g.y) < 1e-8f) return;  // the wall's own ring meets itself at a corner
    if (g.y < 0.f) std::swap(b, cc);     // facing up
    dst.indices.insert(dst.indices.end(), {a, b, cc});
  };
  auto quad = [&](uint32_t a, uint32_t b, uint32_t cc, uint32_t d) {
    tri(a, b, cc);
    tri(a, cc, d);
  };
  for (uint32_t k = 0; k < 4; ++k)
    for (uint32_t ring = 0; ring + 1 < kRings; ++ring) {
      quad(index(k, ring, 0), index(k, ring, 1), index(k, ring + 1, 1), index(k, ring + 1, 0));
      quad(index(k, ring, 1), index(k, ring, 2), index(k, ring + 1, 2), index(k, ring + 1, 1));
      // along the side from corner k to the next
      quad(index(k, ring, 2), index(k + 1, ring, 0), index(k + 1, ring + 1, 0), index(k, ring + 1, 2));
    }
}

std::shared_ptr<Material> ContactShadeMaterial() {
  static std::weak_ptr<Material> shared;
  auto m = shared.lock();
  if (!m) {
    m = std::make_shared<Material>();
    m->name = "Town/ContactShade";
    m->unlit = true;
    m->transparent = true;
    m->castShadows = false;
    shared = m;
  }
  return m;
}

}  // namespace pelangi::content
