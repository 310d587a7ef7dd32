/*
 * Renders the depth of shadow casters from the sun into one texture holding two square maps, and
 * works out the matrices needed to read them. Draw makes the texture when the size changes, fits a
 * far and a near box to the camera's view, then has DrawMap fill each half and store that map's
 * matrix. Start must succeed before Draw, since the program is linked there. After a refused depth
 * target Draw returns false until Start runs again.
 */
#include "platform/engine/render/shadow_pass.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <limits>

#include "platform/engine/log.h"
#include "platform/engine/render/culling.h"
#include "platform/engine/render/shaders.h"

namespace pelangi::render {

// No texture is made here because its size is known only in Draw. Clearing unavailable_ gives a
// restarted renderer a new try at the depth target.
bool ShadowPass::Start(std::string& error) {
  prog_ = LinkProgram(kShadowShader, gl::kShaderHeader, error);
  if (!prog_) return false;
  viewProj_ = gl::GetUniformLocation(prog_, "uViewProj");
  unavailable_ = false;
  return true;
}

void ShadowPass::Stop() {
  // The entry point is null when GL was not loaded; then there is nothing to delete through, and
  // the names are simply zeroed below.
  if (gl::DeleteProgram) {
    FreeTargets();
    if (prog_) gl::DeleteProgram(prog_);
  }
  for (Map& m : maps_) m.instances.Free();
  prog_ = fbo_ = tex_ = 0;
  texSize_ = 0;
}

// On failure the texture and framebuffer names stay set, so the caller must run FreeTargets, as
// Draw does.
bool ShadowPass::MakeTarget(int size) {
  gl::GenTextures(1, &tex_);
  gl::BindTexture(GL_TEXTURE_2D, tex_);
  gl::TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, 2 * size, size, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
  // Linear with compare mode: each lookup is the share of a 2x2 of texels that sees the sun.
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Needed by the mesh shader's sampler2DShadow: a lookup compares the point's depth with the
  // stored one and counts it lit when it is less or equal.
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  gl::GenFramebuffers(1, &fbo_);
  gl::BindFramebuffer(GL_FRAMEBUFFER, fbo_);
  gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, tex_, 0);
  GLenum none = GL_NONE;
  // With no colour attachment, both draw and read buffers must be off, or desktop GL 3.3 can
  // report the framebuffer as incomplete.
  gl::DrawBuffers(1, &none);
  gl::ReadBuffer(GL_NONE);
  bool ok = gl::CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  return ok;
}

void ShadowPass::FreeTargets() {
  if (fbo_) gl::DeleteFramebuffers(1, &fbo_);
  if (tex_) gl::DeleteTextures(1, &tex_);
  fbo_ = tex_ = 0;
  texSize_ = 0;
}

void ShadowPass::DrawMap(Map& m, int left, const glm::mat4& lightVP, const CullView& view, int size, GpuCache& cache,
                         RenderStats& stats) {
  m.casters.clear();
  Collect(view, m.casters, nullptr, stats);
  MakeBatches(m.casters, m.batches, true);
  m.instances.Upload(m.casters);
  gl::Viewport(left, 0, size, size);
  gl::UniformMatrix4fv(viewProj_, 1, GL_FALSE, glm::value_ptr(lightVP));
  DrawBatches(m.batches, m.instances, cache, stats, true, nullptr);
  // Maps clip space -1..1 to 0..1 on each axis (-1 to 0, 0 to 0.5, 1 to 1); glm takes columns, so
  // the last four numbers are the shift. The matrix leaves out the map's place in the texture,
  // which the mesh shader adds.
  const glm::mat4 bias(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1.f);
  m.matrix = bias * lightVP;
}

bool ShadowPass::Draw(const Camera& cam, const Light& sun, int size, GpuCache& cache, RenderStats& stats) {
  if (!sun.shadows || size <= 0 || unavailable_) return false;
  if (texSize_ != size) {
    FreeTargets();
    if (!MakeTarget(size)) {
      Log::Warning("renderer: no shadow map on this GPU; drawing without shadows");
      FreeTargets();
      // Stops the allocation and the warning from being repeated every frame.
      unavailable_ = true;
      return false;
    }
    texSize_ = size;
  }
  const glm::vec3 camPos = cam.transform()->position();
  const glm::vec3 camFwd = glm::normalize(cam.transform()->forward());
  const glm::vec3 lightDir = sun.direction();
  const float reach = std::min(sun.shadowDistance, cam.farClipPlane);
  // Looking nearly straight up or down (within about 8 degrees), the y axis is almost parallel to
  // the view and lookAt would break down, so z serves as up.
  glm::vec3 up = std::abs(lightDir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
  // Placed at the origin, not at the camera, so the axes turn only with the sun and the texel grid
  // that the boxes snap to stays put in the world.
  glm::mat4 lightView = glm::lookAtLH(glm::vec3(0.f), lightDir, up);
  // Each box: centred half its reach ahead, snapped to whole texels in light space. Both take
  // the whole box's depth range, so casters well behind the near box still shade it.
  auto box = [&](float boxReach, glm::vec3& lc) {
    float radius = boxReach * 0.5f * 1.15f;
    lc = glm::vec3(lightView * glm::vec4(camPos + cam.transform()->forward() * (boxReach * 0.5f), 1.f));
    float texel = 2.f * radius / float(size);
    // With a texel of 0.05, x = 3.27 becomes 3.25 and -3.27 becomes -3.30: floor steps the same
    // way on both sides of zero.
    lc.x = std::floor(lc.x / texel) * texel;
    lc.y = std::floor(lc.y / texel) * texel;
    return radius;
  };
  glm::vec3 farCentre, nearCentre;
  const float radius = box(reach, farCentre);
  const float nearRadius = box(reach * kNearShare, nearCentre);
  const float depthReach = radius * 4.f;
  // Light-space z grows away from the sun. For a reach of 60 the radius is 34.5, so the range
  // starts 138 towards the sun, to catch tall casters, and ends 34.5 past the centre.
  const float zNear = farCentre.z - depthReach, zFar = farCentre.z + radius;
  const glm::mat4 farVP = glm::orthoLH_NO(farCentre.x - radius, farCentre.x + radius, farCentre.y - radius,
                                          farCentre.y + radius, zNear, zFar) * lightView;
  const glm::mat4 nearVP = glm::orthoLH_NO(nearCentre.x - nearRadius, nearCentre.x + nearRadius,
                                           nearCentre.y - nearRadius, nearCentre.y + nearRadius, zNear, zFar) *
                           lightView;
  const float k = radius / nearRadius;
  // Far coordinates are scaled by k, then shifted by the gap between the boxes' lower edges in
  // near-box widths. With radii 34.5 and 5.75, k is 6; were the centres equal, the shift would be
  // -2.5 and 0.5 would stay 0.5.
  nearFromFar_ = glm::vec4(k, k, (farCentre.x - radius - nearCentre.x + nearRadius) / (2.f * nearRadius),
                           (farCentre.y - radius - nearCentre.y + nearRadius) / (2.f * nearRadius));
  // The depth clear below obeys this mask, so it has to be on first.
  gl::DepthMask(GL_TRUE);
  gl::Enable(GL_DEPTH_TEST);
  gl::DepthFunc(GL_LEQUAL);
  gl::ClearDepthf(1.f);
  // Casters draw their sun-facing sides only, as in the main pass; the offset keeps lit
  // surfaces from shadowing themselves.
  gl::Enable(GL_CULL_FACE);
  gl::CullFace(GL_BACK);
  gl::Enable(GL_POLYGON_OFFSET_FILL);
  gl::PolygonOffset(1.5f, 3.f);
  gl::UseProgram(prog_);
  gl::BindFramebuffer(GL_FRAMEBUFFER, fbo_);
  gl::Viewport(0, 0, 2 * size, size);
  gl::Clear(GL_DEPTH_BUFFER_BIT);
  const float everything = std::numeric_limits<float>::max();
  DrawMap(maps_[kFar], size, farVP, CullView{FrustumOf(farVP), camPos, camFwd, everything, true}, size, cache, stats);
  DrawMap(maps_[kNear], 0, nearVP, CullView{FrustumOf(nearVP), camPos, camFwd, everything, true}, size, cache, stats);
  // Turned off so that later passes do not draw with shifted depths. The viewport is still the
  // near map's half, so the next pass must set its own.
  gl::Disable(GL_POLYGON_OFFSET_FILL);
  gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  return true;
}

}  // namespace pelangi::render
