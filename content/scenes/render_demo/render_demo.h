// "RenderDemo": a small lit stage for looking at the renderer (pelangi --scene RenderDemo).
#pragma once
#include <memory>

#include <glm/glm.hpp>

#include "platform/engine.h"

namespace pelangi::content {

void RegisterRenderDemo();
// A box of the given size centred on the origin: 24 vertices with face normals and UVs,
// outward faces wound as the renderer expects.
std::shared_ptr<Mesh> DemoBox(const glm::vec3& size);

}  // namespace pelangi::content
