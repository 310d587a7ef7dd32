// The sea's shading, for materials marked `water`: the surface rises and falls in a few swells
// that run toward the shore (moved in the vertex shader, so the silhouette and the light move
// together), small ripples in a normal pattern per pixel, the sky mirrored by a fresnel term
// (deep colour looking down, the sky's colours toward the horizon), a sun glint, and foam where
// the mesh asks for it: foam is 1 minus the vertex alpha, so a sea mesh paints it along the shore
// and round posts, and plain meshes (alpha 1) have none. The surface is taken as level (the
// mesh's normals are not used). Drawn with the opaque or the transparent batches, as the
// material is, with a program of its own; every other material keeps the mesh program as it is.
// An opaque sea also spares the sky pass the pixels it covers.
#pragma once
#include <string>

#include "platform/engine/render.h"
#include "platform/engine/render/gl.h"
#include "platform/engine/render/gpu_cache.h"
#include "platform/engine/render/shaders.h"

namespace pelangi::render {

struct SunLight;

class WaterPass {
 public:
  bool Start(std::string& error);
  void Stop();
  // Makes the water program current with this frame's camera, sun, sky and fog.
  void Begin(const Camera& cam, const SunLight& sun);
  void Use();  // current again, as Begin left it
  void SetMaterial(const Material& m);

 private:
  GLuint prog_ = 0;
  struct Uniforms {
    GLint viewProj, eyePlane, eye, time, color, toSun, sunColor, ambient, zenith, horizon, fog, fogColor;
  } u_{};
};

}  // namespace pelangi::render
