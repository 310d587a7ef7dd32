// The town's surface pictures: brick, plaster, painted concrete, roof tiles, metal sheet, asphalt,
// paving, grass, sand and planks, tiled over the world by position, and the windows, doors, shop
// fronts and awnings drawn once over the part they cover. All drawn on the CPU at start-up.
//
// The tiled pictures are light and mostly grey so the town's vertex colours still tint them (a
// house's pastel, a roof's red); brick, windows and shop fronts carry their own colours and are
// drawn with a light tint.
#pragma once
#include <memory>

#include "platform/engine.h"

namespace pelangi::content {

enum class Surface {
  Plain,  // no picture: the vertex colour alone (the cheapest to draw)
  Plaster,
  Brick,
  Concrete,
  RoofTiles,
  MetalSheet,
  Asphalt,
  Paving,
  Grass,
  Sand,
  Wood,
  Awning,
  Window,      // over the part: a framed window with a sill and the sky in the glass
  ShopWindow,  // over the part: a shop's glass front with mullions and a kick plate
  Door,        // over the part: a panelled door with its handle
  Openings,    // the three above side by side in one picture, so a tile draws them at once
  Count
};

const char* SurfaceName(Surface surface);  // "Brick", ...
// Metres of world one repeat of the picture covers; 0 for the pictures drawn over their part.
float SurfaceRepeatMetres(Surface surface);
// The picture (made once, then shared); null for Plain. Tiled pictures repeat seamlessly.
std::shared_ptr<Texture2D> SurfaceTexture(Surface surface);
// Where Window, ShopWindow or Door sits in the Openings picture, across its width: the left edge
// and the width as fractions (each fills the picture's height). {0, 0} for any other surface.
glm::vec2 OpeningCell(Surface surface);

}  // namespace pelangi::content
