// The sun's shadow map: depth of the casters seen along the sun's direction, inside an
// orthographic box that covers the first stretch of the camera's view (the light's
// shadowDistance, at most the far clip) and is snapped to whole texels, so shadows do not
// shimmer as the camera moves.
#pragma once
#include <vector>

#include "platform/engine/render.h"
#include "platform/engine/render/batches.h"
#include "platform/engine/render/gpu_cache.h"

namespace pelangi::render {

class ShadowPass {
 public:
  bool Start(std::string& error);  // links the program
  void Stop();
  // Draws the map for this camera and sun; false when there is none this frame (shadows off,
  // size 0, or no depth target on this GPU). Leaves the framebuffer unbound.
  bool Draw(const Camera& cam, const Light& sun, int size, GpuCache& cache, RenderStats& stats);
  const glm::mat4& matrix() const { return matrix_; }  // world to map coordinates 0..1
  GLuint texture() const { return tex_; }
  bool unavailable() const { return unavailable_; }  // the GPU refused a depth target

 private:
  bool MakeTarget(int size);
  void FreeTarget();
  GLuint prog_ = 0, fbo_ = 0, tex_ = 0;
  GLint viewProj_ = -1;
  int texSize_ = 0;
  bool unavailable_ = false;
  glm::mat4 matrix_{1.f};
  std::vector<DrawItem> casters_;
  std::vector<Batch> batches_;
  InstanceBuffer instances_;
};

}  // namespace pelangi::render
