// Rim models under "Rims/": a template and a mesh per model, "Rims/Rim_1" to "Rims/Rim_25".
// Every rim mesh is one unit across in each direction it fills (radius 1 about the X axle,
// faces at x = -0.5 and 0.5); the wheel's rim object is scaled to its vehicle.
#pragma once
#include <memory>

#include "platform/engine.h"

namespace pelangi::content {

inline constexpr int kRimModelCount = 25;
std::shared_ptr<Mesh> RimModelMesh(int index);  // 0-based; the last one is the default
void RegisterRims();

}  // namespace pelangi::content
