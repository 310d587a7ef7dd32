/*
 * Turns one tile's parts, grouped by surface, into cheaper meshes: single plain-coloured ones for
 * distant views and a set of small ones for the shadow maps. For the distant mesh each part is
 * measured in the world, dropped if too small, given a coarser shape if one is listed, and tinted
 * by its picture's mean colour before all are merged. Builder::Finish runs this twice per tile
 * with different size limits, then builds the shadow cells from the same lists, so the input must
 * stay unchanged.
 */
#include "content/scenes/play/town_distant.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace pelangi::content::town {
namespace {

// The mean of a picture over the columns u0..u1 (0..1), all rows: a picture drawn over its part
// uses its cell of the picture; a tiled one, all of it.
Color MeanColour(const Texture2D& tex, float u0, float u1) {
  static std::map<std::tuple<const Texture2D*, int, int>, Color> cache;
  const int w = tex.width(), h = tex.height();
  // White leaves a part's tint as it was when the picture has no full set of four-byte pixels.
  if (w <= 0 || h <= 0 || tex.pixels().size() < size_t(w) * size_t(h) * 4) return Color(1.f);
  int x0 = std::clamp(int(std::floor(u0 * float(w))), 0, w - 1);
  // At least one column is always taken, so the divisor below can't be zero: with w = 512, u0 = u1
  // = 1 gives columns 511 to 512.
  int x1 = std::clamp(int(std::ceil(u1 * float(w))), x0 + 1, w);
  auto [it, made] = cache.try_emplace({&tex, x0, x1}, Color(1.f));
  if (!made) return it->second;
  double sum[4] = {};
  const std::vector<uint8_t>& px = tex.pixels();
  for (int y = 0; y < h; ++y)
    for (int x = x0; x < x1; ++x)
      for (int c = 0; c < 4; ++c) sum[c] += px[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(c)];
  const double n = 255.0 * double(h) * double(x1 - x0);
  it->second = Color(float(sum[0] / n), float(sum[1] / n), float(sum[2] / n), 1.f);
  return it->second;
}

// The largest side of the part's box in the world.
float LargestSide(const MeshPart& p) {
  Bounds b = p.mesh->bounds();
  if (b.min == b.max && !p.mesh->positions.empty()) {  // bounds never worked out: from the points
    b.min = b.max = p.mesh->positions.front();
    for (const glm::vec3& v : p.mesh->positions) b.min = glm::min(b.min, v), b.max = glm::max(b.max, v);
  }
  glm::vec3 lo(1e30f), hi(-1e30f);
  // The bits of i pick min or max on each axis. The result is axis-aligned, so a thin 0.6 m rod
  // turned 45 degrees measures about 0.42 m.
  for (int i = 0; i < 8; ++i) {
    const glm::vec3 corner(i & 1 ? b.max.x : b.min.x, i & 2 ? b.max.y : b.min.y, i & 4 ? b.max.z : b.min.z);
    const glm::vec3 w(p.transform * glm::vec4(corner, 1.f));
    lo = glm::min(lo, w);
    hi = glm::max(hi, w);
  }
  const glm::vec3 size = hi - lo;
  return std::max(size.x, std::max(size.y, size.z));
}

}  // namespace

std::shared_ptr<Mesh> DistantTile(const std::map<Surface, std::vector<MeshPart>>& bySurface, const CoarserShapes& coarser,
                                  const std::string& name, float smallestPart) {
  std::vector<MeshPart> parts;
  for (const auto& [surface, list] : bySurface) {
    const std::shared_ptr<Texture2D> tex = SurfaceTexture(surface);
    const bool tiled = SurfaceRepeatMetres(surface) > 0.f;
    for (const MeshPart& p : list) {
      if (!p.mesh || LargestSide(p) < smallestPart) continue;
      MeshPart far = p;
      // The transform is kept, so a replacement must have the same unit size and origin as the
      // shape it stands for.
      if (auto c = coarser.find(p.mesh.get()); c != coarser.end()) far.mesh = c->second;
      if (tex) {
        float u0 = 0.f, u1 = 1.f;
        if (!tiled && !p.mesh->uvs.empty()) {
          // Starts inverted so the first UV sets both ends. Window and door meshes already carry
          // UVs inside their own cell, so this range finds it.
          u0 = 1.f, u1 = 0.f;
          for (const glm::vec2& uv : p.mesh->uvs) u0 = std::min(u0, uv.x), u1 = std::max(u1, uv.x);
          u0 = std::clamp(u0, 0.f, 1.f);
          u1 = std::clamp(u1, u0, 1.f);
        }
        const Color mean = MeanColour(*tex, u0, u1);
        far.color = Color(p.color.r * mean.r, p.color.g * mean.g, p.color.b * mean.b, p.color.a);
      }
      parts.push_back(std::move(far));
    }
  }
  return Merge(parts, name);
}

std::vector<std::shared_ptr<Mesh>> ShadowCells(const std::map<Surface, std::vector<MeshPart>>& bySurface) {
  std::map<std::pair<int, int>, std::vector<MeshPart>> cells;
  for (const auto& [surface, list] : bySurface) {
    if (surface == Surface::Openings) continue;
    for (const MeshPart& p : list) {
      if (!p.mesh) continue;
      const glm::vec3 at(p.transform * glm::vec4(p.mesh->bounds().center(), 1.f));
      // Floor, not a plain cast: x = -5 goes to cell -1 and x = 5 to cell 0, where truncation
      // would put both in 0. A part goes whole into one cell, so its mesh may reach past the
      // cell's edge.
      cells[{int(std::floor(at.x / kShadowCellMetres)), int(std::floor(at.z / kShadowCellMetres))}].push_back(p);
    }
  }
  std::vector<std::shared_ptr<Mesh>> meshes;
  for (auto& [key, parts] : cells) meshes.push_back(Merge(parts, "TownShadowCell"));
  return meshes;
}

}  // namespace pelangi::content::town
