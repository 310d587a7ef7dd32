// Culling: which mesh renderers a pass draws. A renderer is left out when its world box lies
// wholly outside the view volume, or wholly beyond the pass's distance limit along the view
// direction (past the fog's end, or past the shadow distance), or when the camera (eyePos, in
// the shadow pass too) is outside its visibleFrom..visibleTo distances.
#pragma once
#include <glm/glm.hpp>
#include <vector>

#include "platform/engine/render.h"
#include "platform/engine/render/batches.h"

namespace pelangi::render {

struct Plane {
  glm::vec3 n;
  float d;
};

struct Frustum {
  Plane planes[6];
  // False when the box is wholly outside one plane.
  bool Intersects(const Bounds& b) const;
};
Frustum FrustumOf(const glm::mat4& viewProj);  // OpenGL depth range -w..w

struct CullView {
  Frustum frustum;
  glm::vec3 eyePos{0.f};
  glm::vec3 eyeForward{0.f, 0.f, 1.f};  // unit length
  float maxDepth;                       // along eyeForward from eyePos
  bool shadowPass = false;              // casters only; transparent ones cast nothing
};

// Appends the visible renderers; transparent ones go to transparent when it is given.
void Collect(const CullView& view, std::vector<DrawItem>& opaque, std::vector<DrawItem>* transparent,
             RenderStats& stats);

}  // namespace pelangi::render
