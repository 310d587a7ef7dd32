// Contact shade: the light the ground loses right beside a wall standing on it. The ground's
// plates have vertices only at their corners, so the darkening is a thin flat ring laid just
// above them round each building's footprint, black with its vertex alpha fading from the wall
// outwards, blended over whatever ground is there (grass, paving, asphalt). The town batches the
// rings of a tile into one mesh (one draw) that casts no shadow.
#pragma once
#include <memory>

#include "platform/engine.h"

namespace pelangi::content {

// How far out the shade reaches from a wall, and how much of the light it takes at the wall.
inline constexpr float kContactShadeReach = 1.f;       // metres
inline constexpr float kContactShadeAtWall = 0.4f;     // share of the light taken at the wall
inline constexpr float kContactShadeLift = 0.08f;      // above the base: over pavements and kerbs

// Appends the ring round a box footprint of size.x by size.y (metres) whose bottom centre is
// base, turned by yaw degrees about the vertical, kContactShadeLift above base.y.
void AppendContactShade(Mesh& dst, const glm::vec3& base, const glm::vec2& size, float yawDegrees);
// The darkening the ring gives at a distance (metres) from the wall: its alpha.
float ContactShadeAt(float metresFromWall);
// The material every ring shares: unlit black, blended by its vertex alpha, casting nothing.
std::shared_ptr<Material> ContactShadeMaterial();

}  // namespace pelangi::content
