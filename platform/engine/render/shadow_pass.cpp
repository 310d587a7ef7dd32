/*
 * Renders the casters' depth as seen from the sun into a square texture and keeps the matrix that
 * maps world points into it. Draw makes or reuses the target, fits an orthographic box around the
 * near part of the camera's view, and draws the culled batches into it. The map and matrix_ are
 * meant for use after a Draw that returned true; on false the caller goes without shadows.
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

bool ShadowPass::Start(std::string& error) {
  prog_ = LinkProgram(kShadowShader, gl::kShaderHeader, error);
  if (!prog_) return false;
  viewProj_ = gl::GetUniformLocation(prog_, "uViewProj");
  unavailable_ = false;
  return true;
}

void ShadowPass::Stop() {
  if (gl::DeleteProgram) {
    FreeTarget();
    if (prog_) gl::DeleteProgram(prog_);
  }
  instances_.Free();
  prog_ = 0;
  fbo_ = tex_ = 0;
  texSize_ = 0;
}

bool ShadowPass::MakeTarget(int size) {
  if (tex_ && texSize_ == size) return true;
  FreeTarget();
  gl::GenTextures(1, &tex_);
  gl::BindTexture(GL_TEXTURE_2D, tex_);
  gl::TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT,
                 GL_UNSIGNED_INT, nullptr);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Comparison mode is what a sampler2DShadow needs: a read gives 1 where the point's depth is at
  // most the stored one, and linear filtering blends neighbouring results.
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  gl::GenFramebuffers(1, &fbo_);
  gl::BindFramebuffer(GL_FRAMEBUFFER, fbo_);
  gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, tex_, 0);
  GLenum none = GL_NONE;
  gl::DrawBuffers(1, &none);
  gl::ReadBuffer(GL_NONE);
  bool ok = gl::CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!ok) {
    Log::Warning("renderer: no shadow map on this GPU; drawing without shadows");
    FreeTarget();
    unavailable_ = true;
    return false;
  }
  texSize_ = size;
  return true;
}

void ShadowPass::FreeTarget() {
  if (fbo_) gl::DeleteFramebuffers(1, &fbo_);
  if (tex_) gl::DeleteTextures(1, &tex_);
  fbo_ = tex_ = 0;
  texSize_ = 0;
}

bool ShadowPass::Draw(const Camera& cam, const Light& sun, int size, GpuCache& cache, RenderStats& stats) {
  // MakeTarget is tested last, so no texture is allocated while shadows are off or the size is 0.
  if (!sun.shadows || size <= 0 || unavailable_ || !MakeTarget(size)) return false;
  const glm::vec3 camPos = cam.transform()->position();
  const glm::vec3 camFwd = glm::normalize(cam.transform()->forward());
  const glm::vec3 lightDir = sun.direction();
  float reach = std::min(sun.shadowDistance, cam.farClipPlane);
  // Half the reach plus 15 percent. A shadow distance of 80 with a farther far plane gives radius
  // 46 and a centre 40 ahead, which covers the view axis from 6 behind the camera to 86 in front.
  float radius = reach * 0.5f * 1.15f;
  glm::vec3 center = camPos + cam.transform()->forward() * (reach * 0.5f);
  // The view matrix needs an up vector that is not parallel to the light, so a nearly vertical sun
  // switches to z.
  glm::vec3 up = std::abs(lightDir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
  glm::mat4 lightView = glm::lookAtLH(glm::vec3(0.f), lightDir, up);
  // Snap the box centre to whole texels in light space.
  glm::vec3 lc = glm::vec3(lightView * glm::vec4(center, 1.f));
  // With radius 46 and size 1024 a texel is about 0.09 units. Moving the box in whole texels keeps
  // shadow edges from shimmering as the camera moves; the light view has its eye at the origin, so
  // the grid itself stays put.
  float texel = 2.f * radius / float(size);
  lc.x = std::floor(lc.x / texel) * texel;
  lc.y = std::floor(lc.y / texel) * texel;
  const float depthReach = radius * 4.f;  // casters well behind the box still shade it
  glm::mat4 lightProj = glm::orthoLH_NO(lc.x - radius, lc.x + radius, lc.y - radius, lc.y + radius,
                                        lc.z - depthReach, lc.z + radius);
  glm::mat4 lightVP = lightProj * lightView;
  casters_.clear();
  CullView view{FrustumOf(lightVP), camPos, camFwd, std::numeric_limits<float>::max(), true};
  Collect(view, casters_, nullptr, stats);
  MakeBatches(casters_, batches_, true);
  instances_.Upload(casters_);
  gl::BindFramebuffer(GL_FRAMEBUFFER, fbo_);
  gl::Viewport(0, 0, size, size);
  gl::DepthMask(GL_TRUE);
  gl::Enable(GL_DEPTH_TEST);
  gl::DepthFunc(GL_LEQUAL);
  gl::ClearDepthf(1.f);
  gl::Clear(GL_DEPTH_BUFFER_BIT);
  // Casters draw their sun-facing sides only, as in the main pass; the offset keeps lit
  // surfaces from shadowing themselves.
  gl::Enable(GL_CULL_FACE);
  gl::CullFace(GL_BACK);
  gl::Enable(GL_POLYGON_OFFSET_FILL);
  gl::PolygonOffset(1.5f, 3.f);
  gl::UseProgram(prog_);
  gl::UniformMatrix4fv(viewProj_, 1, GL_FALSE, glm::value_ptr(lightVP));
  DrawBatches(batches_, instances_, cache, stats, true, nullptr);
  // Left on, the offset would also shift the main pass's depths.
  gl::Disable(GL_POLYGON_OFFSET_FILL);
  gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  // Maps clip space -1..1 to the 0..1 of texture coordinates and depth; the last four numbers are
  // the translation column, so -1 becomes -0.5 + 0.5 = 0.
  const glm::mat4 bias(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1.f);
  matrix_ = bias * lightVP;
  return true;
}

}  // namespace pelangi::render
