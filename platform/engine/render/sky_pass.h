// The sky behind a camera that has no clear colour of its own: a gradient from the horizon (the
// fog colour when there is fog, so far things melt into it) up to RenderSettings::skyColor, with
// drifting clouds on a layer high above. One triangle on the far plane, drawn after the opaque
// world with the depth test on, so only the pixels the world left are shaded; depth is untouched.
#pragma once
#include <string>

#include "platform/engine/render.h"
#include "platform/engine/render/gl.h"
#include "platform/engine/render/shaders.h"

namespace pelangi::render {

class SkyPass {
 public:
  bool Start(std::string& error);
  void Stop();
  // Fills what the opaque world left of the cleared picture when the scene asks for a sky and
  // the camera has no clear colour of its own; false when nothing was drawn. Leaves the depth
  // test on (less or equal) and back faces culled, as the mesh pass draws.
  bool Draw(const Camera& cam);

 private:
  GLuint prog_ = 0, vao_ = 0;
  GLint invViewProj_ = -1, camPos_ = -1, zenith_ = -1, horizon_ = -1, clouds_ = -1;
};

}  // namespace pelangi::render
