/*
 * Draws the meshes of one camera: opaque ones first, then the sky behind them, then transparent
 * ones from far to near. Draw culls with Collect, puts both groups into one instance buffer and
 * draws them in two rounds of batches that share a material callback. That callback switches
 * between the mesh program and the water program, so the code tracks which one is in use. Two mesh
 * programs exist, for hard and soft shadows, and prog_ and u_ must always be switched together.
 */
#include "platform/engine/render/mesh_pass.h"

#include <algorithm>
#include <glm/gtc/type_ptr.hpp>
#include <limits>

#include "platform/engine/render/culling.h"
#include "platform/engine/render/pass_timer.h"
#include "platform/engine/render/shaders.h"

namespace pelangi::render {

// Stops at the first program that fails to link and leaves the reason to the callee's error text.
// Whatever was linked before that stays in progs_ until Stop frees it.
bool MeshPass::Start(std::string& error) {
  const ShaderSource* sources[2] = {&kMeshShader, &kMeshSoftShadowShader};
  for (int i = 0; i < 2; ++i) {
    GLuint p = LinkProgram(*sources[i], gl::kShaderHeader, error);
    if (!p) return false;
    progs_[i] = p;
    auto U = [&](const char* n) { return gl::GetUniformLocation(p, n); };
    // Locations belong to one program, so each has its own set. The order here must match the
    // order of the fields they initialize; a swap would still compile and send values to the wrong
    // uniforms.
    us_[i] = {U("uViewProj"), U("uShadowMatrix"), U("uNearFromFar"), U("uUvScaleOffset"), U("uTex"), U("uHasTex"),
              U("uShadowMap"), U("uColor"), U("uToSun"), U("uSunColor"), U("uAmbient"),
              U("uEyePlane"), U("uShadowStrength"), U("uShadowTexel"), U("uShadowDistance"), U("uLit"),
              U("uShadows"), U("uFog"), U("uFogColor")};
  }
  prog_ = progs_[0];
  u_ = us_[0];
  return sky_.Start(error) && water_.Start(error);
}

void MeshPass::Stop() {
  for (GLuint& p : progs_) {
    if (p && gl::DeleteProgram) gl::DeleteProgram(p);
    p = 0;
  }
  prog_ = 0;
  instances_.Free();
  sky_.Stop();
  water_.Stop();
}

// Expects prog_ to be the program in use, as the uniforms go to whichever program is current.
void MeshPass::SetMaterial(const Material& m, bool receiveShadows, GpuCache& cache, RenderStats& stats) {
  // Unit 1 holds the shadow map, and TextureFor may bind textures while uploading, so unit 0 must
  // be active first.
  gl::ActiveTexture(GL_TEXTURE0);
  GLuint tex = cache.TextureFor(m.mainTexture.get(), stats);
  gl::BindTexture(GL_TEXTURE_2D, tex);
  // The white texture means no usable picture.
  gl::Uniform1i(u_.hasTex, tex != cache.white() ? 1 : 0);
  gl::Uniform4f(u_.color, m.color.r, m.color.g, m.color.b, m.color.a);
  gl::Uniform4f(u_.uvScaleOffset, m.mainTextureScale.x, m.mainTextureScale.y, m.mainTextureOffset.x,
                m.mainTextureOffset.y);
  gl::Uniform1i(u_.lit, m.unlit ? 0 : 1);
  // Needs both the sun's shadows for this Draw and the renderer's own setting.
  gl::Uniform1i(u_.shadows, shadowsOn_ && receiveShadows ? 1 : 0);
}

void MeshPass::Draw(const Camera& cam, const SunLight& sun, bool first, int width, int height,
                    GpuCache& cache, RenderStats& stats) {
  const glm::mat4 viewProj = cam.projectionMatrix() * cam.viewMatrix();
  const glm::vec3 camPos = cam.transform()->position();
  const glm::vec3 camFwd = glm::normalize(cam.transform()->forward());
  shadowsOn_ = sun.shadows;
  // The soft program is used only when shadows are on at all.
  const int soft = sun.shadows && sun.softShadows ? 1 : 0;
  prog_ = progs_[soft];
  u_ = us_[soft];

  gl::Viewport(0, 0, width, height);
  // A clear colour with alpha above 0 is the camera's own and wins. Otherwise the fog colour is
  // used with fog on, and the sky colour without it.
  Color clear = cam.clearColor.a > 0.f ? cam.clearColor : RenderSettings::skyColor;
  if (RenderSettings::fog && cam.clearColor.a <= 0.f) clear = RenderSettings::fogColor;
  // Clear obeys the write masks, so both are opened before it.
  gl::DepthMask(GL_TRUE);
  gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (first) {
    gl::ClearColor(clear.r, clear.g, clear.b, 1.f);
    gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  } else {
    // Later cameras draw over the picture made so far, but with fresh depth, so earlier objects
    // cannot hide theirs.
    gl::Clear(GL_DEPTH_BUFFER_BIT);
  }
  opaque_.clear();
  transparent_.clear();
  // With fog on, whatever lies wholly past its end is drawn as fog, the colour the screen was
  // cleared to: it is left out. (A camera with its own clear colour still draws it.)
  float maxDepth = std::numeric_limits<float>::max();
  if (RenderSettings::fog && cam.clearColor.a <= 0.f && RenderSettings::fogEndDistance > 0.f)
    maxDepth = RenderSettings::fogEndDistance;
  Collect(CullView{FrustumOf(viewProj), camPos, camFwd, maxDepth, false}, opaque_, &transparent_, stats);
  MakeBatches(opaque_, batches_, false);
  // Transparent objects follow the opaque ones in the same instance buffer, farthest first.
  std::sort(transparent_.begin(), transparent_.end(),
            [](const DrawItem& a, const DrawItem& b) { return a.distance > b.distance; });
  // Taken before the transparent items are added: it marks where they begin in the joined list,
  // which is opaque_ itself under another name.
  const size_t opaqueCount = opaque_.size();
  std::vector<DrawItem>& all = opaque_;
  all.insert(all.end(), transparent_.begin(), transparent_.end());
  instances_.Upload(all);

  gl::UseProgram(prog_);
  gl::UniformMatrix4fv(u_.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
  gl::UniformMatrix4fv(u_.shadowMatrix, 1, GL_FALSE, glm::value_ptr(sun.shadowMatrix));
  gl::Uniform1i(u_.tex, 0);
  gl::Uniform1i(u_.shadowMap, 1);
  gl::Uniform4f(u_.nearFromFar, sun.nearFromFar.x, sun.nearFromFar.y, sun.nearFromFar.z, sun.nearFromFar.w);
  gl::ActiveTexture(GL_TEXTURE1);
  gl::BindTexture(GL_TEXTURE_2D, sun.shadows ? sun.shadowMap : 0);
  gl::Uniform3f(u_.toSun, sun.toSun.x, sun.toSun.y, sun.toSun.z);
  gl::Uniform3f(u_.sunColor, sun.color.r, sun.color.g, sun.color.b);
  const Color& amb = RenderSettings::ambientLight;
  gl::Uniform3f(u_.ambient, amb.r, amb.g, amb.b);
  // The dot product of this plane with (position, 1) is the depth along the view. With the camera
  // at z = 5 looking along +z it is (0, 0, 1, -5), and a point at z = 12 gets 7.
  gl::Uniform4f(u_.eyePlane, camFwd.x, camFwd.y, camFwd.z, -glm::dot(camFwd, camPos));
  gl::Uniform1f(u_.shadowStrength, std::clamp(sun.shadowStrength, 0.f, 1.f));
  // Size of one shadow map texel in texture coordinates, 1/1024 for a map 1024 wide; 0 without a
  // map, avoiding a division by zero.
  float st = sun.shadowMapSize > 0 ? 1.f / float(sun.shadowMapSize) : 0.f;
  gl::Uniform2f(u_.shadowTexel, st, st);
  gl::Uniform1f(u_.shadowDistance, sun.shadowDistance);
  const Color& fc = RenderSettings::fogColor;
  gl::Uniform4f(u_.fog, RenderSettings::fogStartDistance, RenderSettings::fogEndDistance,
                RenderSettings::fog ? 1.f : 0.f, 0.f);
  gl::Uniform3f(u_.fogColor, fc.r, fc.g, fc.b);

  gl::Enable(GL_DEPTH_TEST);
  gl::DepthFunc(GL_LEQUAL);
  gl::Enable(GL_CULL_FACE);
  gl::CullFace(GL_BACK);
  gl::Disable(GL_BLEND);
  // Water has a program of its own, set up the first time a batch of it comes.
  bool waterReady = false, waterInUse = false;
  // Captures the two flags by reference, so they carry over from the opaque round to the
  // transparent one. Begin runs once per Draw, and Use only when coming back to water from a mesh
  // material.
  auto setMaterial = [&](const Material& m, bool receive) {
    if (m.water) {
      Passes().Water(true);
      if (!waterReady) water_.Begin(cam, sun);
      else if (!waterInUse) water_.Use();
      waterReady = waterInUse = true;
      water_.SetMaterial(m);
      return;
    }
    // The mesh program must be back in use before SetMaterial writes its uniforms.
    if (waterInUse) {
      gl::UseProgram(prog_);
      Passes().Water(false);
    }
    waterInUse = false;
    SetMaterial(m, receive, cache, stats);
  };
  DrawBatches(batches_, instances_, cache, stats, false, setMaterial);
  // The sky behind the first camera, in what the opaque world left; glass (and transparent
  // water) then blend over it as before.
  Passes().Mark(RenderPass::kSky);
  // When the sky was drawn, another program may be current, so the mesh program is put back.
  // Clearing waterInUse makes the next water batch call Use again.
  if (first && sky_.Draw(cam)) {
    gl::UseProgram(prog_);
    waterInUse = false;
  }

  Passes().Mark(RenderPass::kTransparent);
  if (all.size() > opaqueCount) {
    // Starting at opaqueCount keeps the opaque items from being drawn twice, and the items there
    // are already sorted far to near.
    SingleBatches(all, opaqueCount, batches_);
    gl::Enable(GL_BLEND);
    gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Panes are still tested against the opaque depth, but do not write their own, so one pane
    // never hides another.
    gl::DepthMask(GL_FALSE);  // back faces stay culled: a closed pane blends once, not twice
    DrawBatches(batches_, instances_, cache, stats, false, setMaterial);
    gl::DepthMask(GL_TRUE);
    gl::Disable(GL_BLEND);
  }
  // Leaves clockwise as the front face for whatever is drawn next.
  gl::FrontFace(GL_CW);
}

}  // namespace pelangi::render
