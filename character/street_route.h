// Following the town's streets from crossing to crossing, for everyone the game moves by itself:
// the robot students of pelangi-bot and the town's traffic (cars and pavement walkers).
//
// The streets are a square grid: the same centre lines along x and along z. A route heads for
// one crossing, coming from a neighbouring one, and at each crossing picks where to go next.
// Walkers keep to an offset off the centre lines (the pavement); drivers keep to their lane, a
// point beside the centre line of the street they are on (LanePoint).
#pragma once
#include <random>
#include <vector>

#include <glm/glm.hpp>

namespace pelangi {

struct StreetGrid {
  std::vector<float> streets;  // centre lines, the same along x and z
  float streetWidth = 10.f;    // kerb to kerb
  int size() const { return int(streets.size()); }
  bool Has(int ix, int iz) const { return ix >= 0 && iz >= 0 && ix < size() && iz < size(); }
  // The crossing's centre moved by `offset` along both x and z (a corner of it, off the centre).
  glm::vec3 Crossing(int ix, int iz, float offset = 0.f) const;
};

class StreetRoute {
 public:
  int ix = 0, iz = 0;            // the crossing heading for
  int fromIx = -1, fromIz = -1;  // the one coming from; -1: none (just set down)

  // On to a neighbouring crossing, not the one just left unless it is the only way on.
  void Next(const StreetGrid& grid, std::mt19937& rng);
  // Heads for the crossing nearest `at` (its point at `offset`), from nowhere.
  void Nearest(const StreetGrid& grid, const glm::vec3& at, float offset);
  // Back where it came from (nowhere to go back to: the nearest crossing).
  void TurnBack(const StreetGrid& grid, const glm::vec3& at, float offset);
  glm::vec3 Target(const StreetGrid& grid, float offset) const { return grid.Crossing(ix, iz, offset); }
  // Along the street from the crossing left to the one ahead, a unit vector in the ground plane;
  // zero when coming from nowhere.
  glm::vec3 Heading(const StreetGrid& grid) const;
  // A driver's point on its lane: on the street from the crossing left to the one ahead, `lane`
  // metres to the left of the centre line (the town drives on the left), `ahead` metres on from
  // where `at` stands, and never past the crossing ahead. From nowhere: the crossing ahead.
  glm::vec3 LanePoint(const StreetGrid& grid, const glm::vec3& at, float lane, float ahead) const;
  // How far `at` still is from the crossing ahead's centre, along the street (negative: past it).
  float DistanceToCrossing(const StreetGrid& grid, const glm::vec3& at) const;
};

// The unit vector to the left of a heading in the ground plane (forward +z, right +x).
inline glm::vec3 LeftOf(const glm::vec3& heading) { return {-heading.z, 0.f, heading.x}; }

}  // namespace pelangi
