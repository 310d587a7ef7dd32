// The main pass of a camera: its visible mesh renderers, lit by the sun with its shadow map and
// fogged by depth. Opaque batches go nearest first; transparent objects follow, back to front,
// without writing depth.
#pragma once
#include <string>
#include <vector>

#include "platform/engine/render.h"
#include "platform/engine/render/batches.h"
#include "platform/engine/render/gpu_cache.h"
#include "platform/engine/render/sky_pass.h"
#include "platform/engine/render/water_pass.h"

namespace pelangi::render {

struct SunLight {
  glm::vec3 toSun{0.f, 1.f, 0.f};
  Color color{1.f};
  float shadowStrength = 0.f;
  bool shadows = false;   // a shadow map was drawn this frame
  GLuint shadowMap = 0;
  glm::mat4 shadowMatrix{1.f};
  glm::vec4 nearFromFar{1.f, 1.f, 0.f, 0.f};  // the near map (left half of shadowMap) from the whole
  int shadowMapSize = 0;
  float shadowDistance = 0.f;  // depth in front of the camera where shadows have faded out
  bool softShadows = true;     // the near map's edges filtered wider (four lookups)
};

class MeshPass {
 public:
  bool Start(std::string& error);
  void Stop();
  // Draws into the bound framebuffer of width x height; clears colour and depth when first,
  // else depth only (a camera drawn over an earlier one).
  void Draw(const Camera& cam, const SunLight& sun, bool first, int width, int height, GpuCache& cache,
            RenderStats& stats);

 private:
  void SetMaterial(const Material& m, bool receiveShadows, GpuCache& cache, RenderStats& stats);

  GLuint prog_ = 0;
  struct Uniforms {
    GLint viewProj, shadowMatrix, nearFromFar, uvScaleOffset, tex, hasTex, shadowMap, color, toSun, sunColor,
        ambient, eyePlane, shadowStrength, shadowTexel, shadowDistance, lit, shadows, fog, fogColor;
  } u_{};
  // Two builds of the mesh program, without and with soft close shadows; prog_ and u_ are the
  // one this frame draws with.
  GLuint progs_[2] = {0, 0};
  Uniforms us_[2]{};
  bool shadowsOn_ = false;
  std::vector<DrawItem> opaque_, transparent_;
  std::vector<Batch> batches_;
  InstanceBuffer instances_;
  SkyPass sky_;
  WaterPass water_;
};

}  // namespace pelangi::render
