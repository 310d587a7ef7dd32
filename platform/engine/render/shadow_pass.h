// The sun's shadow map: depth of the casters seen along the sun's direction, inside an
// orthographic box that covers the first stretch of the camera's view (the light's
// shadowDistance, at most the far clip) and is snapped to whole texels, so shadows do not
// shimmer as the camera moves. A second, near map covers the first sixth of that stretch with
// the same number of texels: a map's texel is the height of the stair steps a straight shadow
// edge makes, and filtering only softens them, so close to the camera (where a texel of the
// whole stretch spans many pixels) it is resolution that keeps edges straight.
#pragma once
#include <vector>

#include "platform/engine/render.h"
#include "platform/engine/render/batches.h"
#include "platform/engine/render/culling.h"
#include "platform/engine/render/gpu_cache.h"

namespace pelangi::render {

class ShadowPass {
 public:
  bool Start(std::string& error);  // links the program
  void Stop();
  // Draws the map for this camera and sun; false when there is none this frame (shadows off,
  // size 0, or no depth target on this GPU). Leaves the framebuffer unbound.
  bool Draw(const Camera& cam, const Light& sun, int size, GpuCache& cache, RenderStats& stats);
  static constexpr int kNear = 0, kFar = 1;
  static constexpr float kNearShare = 1.f / 6.f;  // of the shadow distance, in the near map
  // Both maps share one texture, side by side (near on the left), so a pixel reads it once.
  const glm::mat4& matrix(int map = kFar) const { return maps_[map].matrix; }  // world to 0..1
  GLuint texture() const { return tex_; }
  // The near map's coordinates from the whole one's: xy * (x, y) + (z, w); depth is the same.
  const glm::vec4& nearFromFar() const { return nearFromFar_; }
  bool unavailable() const { return unavailable_; }  // the GPU refused a depth target

 private:
  struct Map {
    glm::mat4 matrix{1.f};
    std::vector<DrawItem> casters;
    std::vector<Batch> batches;
    InstanceBuffer instances;
  };
  bool MakeTarget(int size);
  void FreeTargets();
  void DrawMap(Map& m, int left, const glm::mat4& lightVP, const CullView& view, int size, GpuCache& cache,
               RenderStats& stats);
  GLuint prog_ = 0, fbo_ = 0, tex_ = 0;
  GLint viewProj_ = -1;
  int texSize_ = 0;
  bool unavailable_ = false;
  Map maps_[2];
  glm::vec4 nearFromFar_{1.f, 1.f, 0.f, 0.f};
};

}  // namespace pelangi::render
