// The forward renderer: the frame's order and the public face of drawing.
//
// A frame: for each camera (by depth) the sun's shadow map (shadow_pass), then the camera's
// visible renderers (culling) in instanced batches (batches, mesh_pass); the interface comes
// last (interface_pass). With a render scale below 1 the cameras and the world-space canvases
// draw into a smaller target that is then stretched over the screen (scene_target); the screen
// canvases are always drawn at full resolution. GPU copies of meshes and textures live in one
// cache (gpu_cache); the programs' sources are in shaders.
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/engine/engine_loop.h"
#include "platform/engine/format.h"
#include "platform/engine/log.h"
#include "platform/engine/render.h"
#include "platform/engine/render/gl.h"
#include "platform/engine/render/gpu_cache.h"
#include "platform/engine/render/interface_pass.h"
#include "platform/engine/render/mesh_pass.h"
#include "platform/engine/render/pass_timer.h"
#include "platform/engine/render/scene_target.h"
#include "platform/engine/render/shadow_pass.h"
#include "platform/engine/time.h"

namespace pelangi {
namespace {

class RendererSystem : public EngineSystem {
 public:
  bool Start(int w, int h);
  void Stop();
  void Draw() override;
  void OnSceneUnloaded() override {}

  int width = 0, height = 0;
  int shadowSize = 1024;
  float renderScale = 1.f;
  AntiAliasing antiAliasing = Renderer::kDefaultAntiAliasing;
  bool softShadows = Renderer::kDefaultSoftShadows;
  bool started = false;
  RenderStats stats;
  std::string info;

 private:
  void DrawCamera(Camera& cam, bool first, int w, int h, bool scaled);

  render::GpuCache cache_;
  render::ShadowPass shadows_;
  render::MeshPass meshes_;
  render::InterfacePass interface_;
  render::SceneTarget scaled_;
  int samples_ = 1;  // this frame's samples a pixel in the world's target
  bool reportedGlError_ = false;
};

RendererSystem& R() {
  static RendererSystem r;
  return r;
}

bool RendererSystem::Start(int w, int h) {
  if (started) return true;
  const char* missing = nullptr;
  if (!gl::Load(&missing)) {
    Log::Error(std::string("renderer: the OpenGL context lacks ") + missing);
    return false;
  }
  auto str = [](GLenum e) {
    const GLubyte* s = gl::GetString(e);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string("?");
  };
  info = "OpenGL " + str(GL_VERSION) + " / " + str(GL_RENDERER);
  std::string error;
  if (!meshes_.Start(error) || !shadows_.Start(error) || !interface_.Start(error) || !scaled_.Start(error) ||
      !cache_.Start()) {
    Log::Error("renderer: " + error);
    Stop();
    return false;
  }
  width = w;
  height = h;
  started = true;
  Engine::AddSystem(this);
  Log::Message("renderer: " + info);
  return true;
}

void RendererSystem::Stop() {
  Engine::RemoveSystem(this);
  render::Passes().Stop();
  cache_.Stop();
  shadows_.Stop();
  meshes_.Stop();
  interface_.Stop();
  scaled_.Stop();
  started = false;
}

void RendererSystem::DrawCamera(Camera& cam, bool first, int w, int h, bool scaled) {
  Light* sun = Light::sun();
  render::SunLight light;
  const glm::vec3 lightDir = sun ? sun->direction() : glm::normalize(glm::vec3(0.3f, -1.f, 0.4f));
  light.toSun = -lightDir;
  light.color = sun ? sun->color * sun->intensity : Color(0.9f, 0.9f, 0.85f, 1.f);
  light.shadowStrength = sun ? sun->shadowStrength : 0.f;
  light.shadowMapSize = shadowSize;
  light.softShadows = softShadows;
  render::Passes().Mark(RenderPass::kShadow);
  if (sun && shadows_.Draw(cam, *sun, shadowSize, cache_, stats)) {
    light.shadows = true;
    light.shadowMap = shadows_.texture();
    light.shadowMatrix = shadows_.matrix();
    light.nearFromFar = shadows_.nearFromFar();
    light.shadowDistance = std::min(sun->shadowDistance, cam.farClipPlane);
  }
  if (scaled) scaled_.Bind(w, h, samples_);  // the shadow pass left its own target bound
  render::Passes().Mark(RenderPass::kOpaque);
  meshes_.Draw(cam, light, first, w, h, cache_, stats);
}

void RendererSystem::Draw() {
  if (!started) return;
  stats = RenderStats{};
  render::Passes().BeginFrame(stats);
  std::vector<Camera*> cams = Camera::allCameras();
  std::stable_sort(cams.begin(), cams.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
  gl::FrontFace(GL_CW);
  // The world's size: the drawable scaled down, never below one pixel. Smoothed edges need the
  // world in a target of its own, at full size too.
  int w = width, h = height;
  bool scaled = false;
  samples_ = antiAliasing == AntiAliasing::Msaa4x ? 4 : antiAliasing == AntiAliasing::Msaa2x ? 2 : 1;
  const bool smooth = antiAliasing != AntiAliasing::Off;
  if ((renderScale < 1.f || smooth) && !cams.empty() && !scaled_.unavailable()) {
    if (renderScale < 1.f) {
      w = std::max(1, int(std::lround(float(width) * renderScale)));
      h = std::max(1, int(std::lround(float(height) * renderScale)));
    }
    scaled = (w != width || h != height || smooth) && scaled_.Bind(w, h, samples_);
    if (!scaled) w = width, h = height;
  }
  stats.worldWidth = w;
  stats.worldHeight = h;
  interface_.Collect();
  bool first = true;
  for (Camera* c : cams) {
    DrawCamera(*c, first, w, h, scaled);
    first = false;
  }
  if (first) {
    gl::Viewport(0, 0, width, height);
    const Color& s = RenderSettings::skyColor;
    gl::DepthMask(GL_TRUE);
    gl::ClearColor(s.r, s.g, s.b, 1.f);
    gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  // World-space canvases belong to the world: they take its depth, so they draw at its size.
  render::Passes().Mark(RenderPass::kInterface);
  interface_.Draw(true, Camera::main(), w, h, cache_, stats);
  if (scaled) {
    render::Passes().Mark(RenderPass::kStretch);
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    scaled_.Stretch(width, height, antiAliasing == AntiAliasing::Filter);
  }
  render::Passes().Mark(RenderPass::kInterface);
  interface_.Draw(false, nullptr, width, height, cache_, stats);
  cache_.Sweep();
  render::Passes().EndFrame(stats);
  if (GLenum err = gl::GetError(); err != GL_NO_ERROR && !reportedGlError_) {
    reportedGlError_ = true;  // once: a driver fault would otherwise fill the log every frame
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", unsigned(err));
    Log::Warning(Format("renderer: OpenGL error {0} while drawing frame {1}", code, Time::frameCount));
  }
}

}  // namespace

const char* AntiAliasingName(AntiAliasing mode) {
  switch (mode) {
    case AntiAliasing::Filter: return "filter";
    case AntiAliasing::Msaa2x: return "msaa2";
    case AntiAliasing::Msaa4x: return "msaa4";
    default: return "off";
  }
}

bool AntiAliasingFromName(const std::string& name, AntiAliasing& mode) {
  for (AntiAliasing m : {AntiAliasing::Off, AntiAliasing::Filter, AntiAliasing::Msaa2x, AntiAliasing::Msaa4x})
    if (name == AntiAliasingName(m)) {
      mode = m;
      return true;
    }
  return false;
}

bool Renderer::Start(int w, int h) { return R().Start(w, h); }
void Renderer::Stop() { R().Stop(); }
bool Renderer::running() { return R().started; }
void Renderer::SetDrawableSize(int w, int h) {
  if (w > 0 && h > 0) {
    R().width = w;
    R().height = h;
  }
}
void Renderer::SetShadowMapSize(int px) { R().shadowSize = std::clamp(px, 0, 8192); }
int Renderer::shadowMapSize() { return R().shadowSize; }
void Renderer::SetRenderScale(float scale) {
  R().renderScale = std::isfinite(scale) ? std::clamp(scale, kMinRenderScale, 1.f) : 1.f;
}
float Renderer::renderScale() { return R().renderScale; }
void Renderer::SetAntiAliasing(AntiAliasing mode) { R().antiAliasing = mode; }
AntiAliasing Renderer::antiAliasing() { return R().antiAliasing; }
void Renderer::SetSoftShadows(bool on) { R().softShadows = on; }
bool Renderer::softShadows() { return R().softShadows; }
const RenderStats& Renderer::stats() { return R().stats; }
RenderStats& render::FrameStats() { return R().stats; }
void Renderer::SetPassTiming(bool on) { render::Passes().SetEnabled(on); }
bool Renderer::passTiming() { return render::Passes().enabled(); }
void Renderer::Finish() {
  if (R().started) gl::Finish();
}
std::string Renderer::glInfo() { return R().info; }

bool Renderer::ReadPixels(std::vector<uint8_t>& rgba, int& w, int& h) {
  if (!R().started) return false;
  const RenderPassScope timing(RenderPass::kPresent);  // the read-back stands in for a swap
  w = R().width;
  h = R().height;
  std::vector<uint8_t> raw(size_t(w) * size_t(h) * 4);
  for (int i = 0; i < 16 && gl::GetError() != GL_NO_ERROR; ++i) {
  }  // an older error must not read as this call's
  gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl::ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  if (gl::GetError() != GL_NO_ERROR) return false;
  rgba.resize(raw.size());
  const size_t row = size_t(w) * 4;
  for (int y = 0; y < h; ++y)  // OpenGL reads from the bottom row up
    std::memcpy(&rgba[size_t(y) * row], &raw[size_t(h - 1 - y) * row], row);
  return true;
}

bool Renderer::SaveScreenshot(const std::string& path) {
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  if (!ReadPixels(px, w, h)) {
    Log::Error("screenshot: nothing is drawn (no window or offscreen surface), so " + path +
               " was not written");
    return false;
  }
  for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;  // the frame is opaque
  if (!stbi_write_png(path.c_str(), w, h, 4, px.data(), w * 4)) {
    Log::Error("screenshot: cannot write " + path);
    return false;
  }
  Log::Message("screenshot: wrote " + path);
  return true;
}

}  // namespace pelangi
