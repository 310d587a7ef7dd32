/*
 * Steps a mover over the street grid: Nearest sets a route down with no crossing behind it, Next
 * and TurnBack move it on, and the other methods turn its two crossings into a heading, a lane
 * point or a distance. The route stores grid indices and no position, so the caller passes its own
 * position in and decides when to call Next. Crossings lie at height 0.
 */
#include "character/street_route.h"

#include <algorithm>
#include <utility>

namespace pelangi {

glm::vec3 StreetGrid::Crossing(int ix, int iz, float offset) const {
  return {streets[size_t(ix)] + offset, 0.f, streets[size_t(iz)] + offset};
}

// At corner (0, 0) of a 3 by 3 grid, coming from (1, 0), just (0, 1) is left to pick.
void StreetRoute::Next(const StreetGrid& grid, std::mt19937& rng) {
  const int moves[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  std::pair<int, int> ways[4];
  size_t count = 0;
  for (auto& m : moves) {
    const int x = ix + m[0], z = iz + m[1];
    if (!grid.Has(x, z) || (x == fromIx && z == fromIz)) continue;
    ways[count++] = {x, z};
  }
  // The draw below needs at least one entry: with count 0, count - 1 would wrap round.
  if (count == 0) ways[count++] = {fromIx, fromIz};
  const auto pick = ways[std::uniform_int_distribution<size_t>(0, count - 1)(rng)];
  fromIx = ix, fromIz = iz;
  ix = pick.first, iz = pick.second;
}

void StreetRoute::Nearest(const StreetGrid& grid, const glm::vec3& at, float offset) {
  float best = 1e30f;
  for (int x = 0; x < grid.size(); ++x)
    for (int z = 0; z < grid.size(); ++z) {
      const glm::vec3 c = grid.Crossing(x, z, offset);
      const float d = glm::length(glm::vec2(c.x - at.x, c.z - at.z));
      if (d < best) best = d, ix = x, iz = z;
    }
  // Until Next runs, Heading is zero and LanePoint gives the bare crossing.
  fromIx = fromIz = -1;
}

void StreetRoute::TurnBack(const StreetGrid& grid, const glm::vec3& at, float offset) {
  if (!grid.Has(fromIx, fromIz)) return Nearest(grid, at, offset);
  std::swap(ix, fromIx);
  std::swap(iz, fromIz);
}

glm::vec3 StreetRoute::Heading(const StreetGrid& grid) const {
  if (!grid.Has(fromIx, fromIz) || !grid.Has(ix, iz)) return glm::vec3(0.f);
  glm::vec3 d = grid.Crossing(ix, iz) - grid.Crossing(fromIx, fromIz);
  d.y = 0.f;
  const float len = glm::length(d);
  return len > 0.f ? d / len : glm::vec3(0.f);
}

glm::vec3 StreetRoute::LanePoint(const StreetGrid& grid, const glm::vec3& at, float lane,
                                 float ahead) const {
  const glm::vec3 end = grid.Crossing(ix, iz);
  const glm::vec3 dir = Heading(grid);
  if (dir == glm::vec3(0.f)) return end;
  const glm::vec3 start = grid.Crossing(fromIx, fromIz);
  const float length = glm::length(end - start);
  // For a street from z 0 to z 100 at x 0, at z 40 with ahead 8 and lane 2.5, along is 48 and the
  // result (-2.5, 0, 48).
  const float along = std::clamp(glm::dot(at - start, dir) + ahead, 0.f, length);
  return start + dir * along + LeftOf(dir) * lane;
}

float StreetRoute::DistanceToCrossing(const StreetGrid& grid, const glm::vec3& at) const {
  const glm::vec3 dir = Heading(grid);
  glm::vec3 to = grid.Crossing(ix, iz) - at;
  to.y = 0.f;
  if (dir == glm::vec3(0.f)) return glm::length(to);
  return glm::dot(to, dir);
}

}  // namespace pelangi
