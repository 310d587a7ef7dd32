// The interface pass: the draw lists of the canvases, world-space ones first (through the
// camera, with the depth test) and screen ones on top, each list's commands in order.
#pragma once
#include <string>
#include <vector>

#include "platform/engine/render.h"
#include "platform/engine/render/gpu_cache.h"
#include "platform/engine/ui/ui_bridge.h"

namespace pelangi::render {

class InterfacePass {
 public:
  bool Start(std::string& error);  // links the program, makes the vertex array
  void Stop();
  // Gathers the canvases' draw lists for this frame (world-space ones first, then by order).
  void Collect();
  // Draws the collected lists of one space into a target of width x height pixels: the world
  // ones through cam (none without a camera), or the screen ones.
  void Draw(bool worldSpace, const Camera* cam, int width, int height, GpuCache& cache, RenderStats& stats);

 private:
  GLuint prog_ = 0, vao_ = 0, vbo_ = 0, ibo_ = 0;
  GLint mvp_ = -1, tex_ = -1;
  std::vector<const UiDrawList*> lists_;
  // One pass's lists end to end, uploaded at once; where each list's indices begin.
  std::vector<UiVertex> vertices_;
  std::vector<uint32_t> indices_;
  std::vector<std::pair<const UiDrawList*, uint32_t>> drawn_;
};

}  // namespace pelangi::render
