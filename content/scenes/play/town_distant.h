// The town's tiles seen from afar. Near the camera a tile draws once for its plain parts and once
// for each picture it uses; from kDistantTileMetres on it draws once, as one plain mesh: the parts
// tinted by the mean colour of their picture (what its smallest mip level shows anyway), round
// shapes with fewer sides, and the small parts (bulbs, wires, pots, handles) left out, as they
// would be a pixel or less.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/assets/meshes.h"
#include "content/assets/surfaces.h"

namespace pelangi::content::town {

// Metres from the camera to the nearest point of a tile's box where it turns to its far version.
inline constexpr float kDistantTileMetres = 100.f;
// Parts whose largest side is below this are left out of the far version.
inline constexpr float kDistantSmallestPart = 0.5f;
// From here on a tile is drawn without anything smaller than kFarthestSmallestPart (windows,
// doors, benches, umbrellas: a pixel or two there), as a third version.
inline constexpr float kFarthestTileMetres = 250.f;
inline constexpr float kFarthestSmallestPart = 1.6f;

// `coarser` gives, for a shape, the one the far version draws in its place (a sphere of fewer
// segments for the trees' crowns, say); shapes not in it are drawn as they are.
using CoarserShapes = std::map<const Mesh*, std::shared_ptr<Mesh>>;
std::shared_ptr<Mesh> DistantTile(const std::map<Surface, std::vector<MeshPart>>& bySurface, const CoarserShapes& coarser,
                                  const std::string& name, float smallestPart = kDistantSmallestPart);

// The tile's shadow casters in cells of kShadowCellMetres (by each part's centre), each one mesh:
// the shadow maps draw the cells inside them instead of whole tiles. Pictures that cast nothing
// (windows and doors, flat on their walls) are left out.
inline constexpr float kShadowCellMetres = 20.f;
std::vector<std::shared_ptr<Mesh>> ShadowCells(const std::map<Surface, std::vector<MeshPart>>& bySurface);

}  // namespace pelangi::content::town
