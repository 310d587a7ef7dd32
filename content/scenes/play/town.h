// The school town of the play scene: streets and pavements on a grid, the school with its yard
// and flag pole, houses, shops, a mosque, a market, a fuel station, a beach and the sea, trees,
// lamp posts and the tagged zones ("POM", "Laut", "Pickup", "Finish", "Penumpang").
//
// Everything that never moves sits under one root named "Town": its drawn geometry is merged
// into one vertex-coloured mesh per 80 m tile (all sharing one material, so they batch and cull
// by tile), its colliders are plain static boxes under "Town/Colliders".
#pragma once
#include <glm/glm.hpp>
#include <vector>

namespace pelangi {
class GameObject;
}

namespace pelangi::content {

struct TownLayout {
  glm::vec3 spawnPosition{0.f};  // in the school yard, facing the school
  float spawnYawDegrees = 0.f;
  glm::vec2 landMin{0.f}, landMax{0.f};  // the walkable land, metres
  std::vector<float> streets;  // centre lines, the same along x and z: the grid of the streets
  float streetWidth = 0.f;
};

// Builds the town into the scene being built and returns where things are.
TownLayout BuildTown();

}  // namespace pelangi::content
