// Drawing: cameras, mesh renderers, the sun and the scene-wide light and fog settings.
//
// The renderer is an engine system that draws in step 5 of the frame: the shadow map of the
// sun, opaque objects batched by material and mesh, transparent ones back to front, then the
// interface (world-space canvases through the camera, then screen canvases on top). It exists
// only when the app has a window or an offscreen surface (Renderer::Start); a headless run has
// the same components with nothing drawn, so game code never checks which mode it is in.
//
// Screen points are in pixels from the bottom-left of the screen (as touches are); z of
// WorldToScreenPoint is the distance in front of the camera.
#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/assets.h"
#include "platform/engine/core.h"

namespace pelangi {

struct CameraRay {
  glm::vec3 origin{0.f};
  glm::vec3 direction{0.f, 0.f, 1.f};  // unit length
  glm::vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

class Camera : public Behaviour {
 public:
  float fieldOfView = 60.f;      // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.f;
  Color clearColor{0.f};         // alpha 0: the RenderSettings sky colour
  float depth = 0.f;             // cameras draw in increasing depth

  // The enabled camera on an object tagged "MainCamera", else the first enabled one; null if none.
  static Camera* main();
  static const std::vector<Camera*>& allCameras();  // enabled ones, in the order enabled

  float aspect() const;                      // of the screen (Input::screenWidth/Height)
  glm::mat4 viewMatrix() const;              // left-handed: +Z forward in view space
  glm::mat4 projectionMatrix() const;        // perspective, OpenGL depth range
  glm::vec3 WorldToScreenPoint(const glm::vec3& worldPos) const;
  glm::vec3 WorldToViewportPoint(const glm::vec3& worldPos) const;  // 0..1 from the bottom-left
  CameraRay ScreenPointToRay(const glm::vec2& screen) const;
  glm::vec3 ScreenToWorldPoint(const glm::vec3& screen) const;  // z: distance from the camera

  void OnEnable() override;
  void OnDisable() override;
};

class MeshRenderer : public Behaviour {
 public:
  std::shared_ptr<Mesh> mesh;
  std::shared_ptr<Material> sharedMaterial;
  bool castShadows = true;
  bool receiveShadows = true;
  // Distance culling and levels of detail: drawn (and casting) only while the camera is at
  // least visibleFrom and less than visibleTo metres from the nearest point of its world box
  // (visibleTo 0: no limit). A near and a far version of one thing share the switch distance.
  float visibleFrom = 0.f;
  float visibleTo = 0.f;
  // When not empty: the world box those distances are measured to, in place of the renderer's
  // own. The versions of one thing share one, so exactly one of them is drawn at any distance.
  Bounds distanceBox;
  // Drawn into the sun's shadow map only: a stand-in that casts for geometry drawn elsewhere
  // (the town's tiles cast through smaller pieces, so a map covering a corner of a tile draws
  // only that corner). Casts whatever castShadows says.
  bool shadowsOnly = false;
  // A coarser stand-in drawn instead of mesh (with the same material) while the camera is at
  // least distantFrom metres from the nearest point of the renderer's box; null: none.
  std::shared_ptr<Mesh> distantMesh;
  float distantFrom = 0.f;
  // The object's own material: on the first call, a copy of the shared one that only this
  // renderer uses from then on (tinting one car leaves the others alone).
  Material* material();
  bool hasOwnMaterial() const { return ownMaterial_ != nullptr; }
  std::shared_ptr<Material> drawMaterial() const;  // what is drawn: the own copy, else the shared one
  Bounds worldBounds() const;  // of the mesh bounds through the transform

  void OnEnable() override;
  void OnDisable() override;
  static const std::vector<MeshRenderer*>& all();  // enabled and active ones

 private:
  std::shared_ptr<Material> ownMaterial_;
  std::shared_ptr<Material> ownSource_;  // the shared material the copy was made from
};

// The sun: a directional light shining along its transform's forward.
class Light : public Behaviour {
 public:
  Color color{1.f, 0.96f, 0.88f, 1.f};
  float intensity = 1.f;
  bool shadows = true;
  float shadowStrength = 0.8f;   // 1: shadowed parts get ambient only
  float shadowDistance = 80.f;   // metres from the camera covered by the shadow map
  glm::vec3 direction() const;

  static Light* sun();  // the first enabled light; null: a default sun from above
  void OnEnable() override;
  void OnDisable() override;
};

struct RenderSettings {
  static inline Color ambientLight{0.42f, 0.45f, 0.52f, 1.f};
  static inline bool fog = false;
  static inline Color fogColor{0.72f, 0.82f, 0.92f, 1.f};
  static inline float fogStartDistance = 60.f;
  static inline float fogEndDistance = 300.f;
  static inline Color skyColor{0.53f, 0.74f, 0.93f, 1.f};  // the clear colour of cameras
  // A sky behind cameras without their own clear colour: skyColor overhead fading to the
  // horizon colour (the fog colour when fog is on), with clouds when cloudCover > 0.
  static inline bool skyGradient = false;
  static inline Color skyHorizonColor{0.86f, 0.92f, 0.98f, 1.f};
  static inline float cloudCover = 0.f;      // 0 clear .. 1 overcast
  static inline float cloudHeight = 450.f;   // metres above the world's origin
  static void Reset();  // the defaults above
};

// The height of the sea's swell above its rest level at a world point (x, z) at a time in
// seconds, as materials marked `water` move their surface: for what floats on the sea.
float WaterSwell(float x, float z, float time);

// The parts of a drawn frame that Renderer::SetPassTiming times, in the order they are drawn
// (water is timed on its own wherever its batches fall among the others). kPresent is the swap
// of the window (or a screenshot's read-back), after the frame itself.
enum class RenderPass { kShadow, kOpaque, kSky, kWater, kTransparent, kStretch, kInterface, kPresent, kCount };
inline constexpr int kRenderPassCount = int(RenderPass::kCount);
const char* RenderPassName(RenderPass pass);  // "shadow", "opaque", "sky", ... (bench counters)

struct RenderStats {
  int drawCalls = 0;
  int shadowDrawCalls = 0;
  int objectsDrawn = 0;     // after culling
  int objectsCulled = 0;
  int64_t triangles = 0;    // main pass
  int64_t shadowTriangles = 0;
  int uiDrawCalls = 0;
  int uiUploads = 0;        // interface vertex uploads: one per pass that draws anything
  int uiSkipped = 0;        // interface pictures left out, wholly transparent
  int uploads = 0;          // textures and meshes sent to the GPU this frame
  int worldWidth = 0, worldHeight = 0;  // pixels the 3D world was drawn at (the render scale)
  // Only with Renderer::SetPassTiming(true), else all zero and passTiming false. CPU: the time
  // this frame spent issuing each pass, and frameCpuMs the whole of Renderer's drawing (the
  // passes but kPresent lie inside it). GPU: what the driver's timer queries measured for each
  // pass of the frame gpuFramesBehind frames back (results are read when ready, never waited
  // for); -1 where the driver has no timer queries or no frame is finished yet, and for kPresent.
  bool passTiming = false;
  float frameCpuMs = 0.f;
  float passCpuMs[kRenderPassCount] = {};
  float passGpuMs[kRenderPassCount] = {};
  int gpuFramesBehind = -1;
};

// Times one pass's CPU side while it lives, when pass timing is on (else it costs a flag test):
// for work outside the renderer's frame, such as the window's swap.
class RenderPassScope {
 public:
  explicit RenderPassScope(RenderPass pass);
  ~RenderPassScope();
  RenderPassScope(const RenderPassScope&) = delete;
  RenderPassScope& operator=(const RenderPassScope&) = delete;

 private:
  RenderPass pass_;
  int64_t startNs_ = -1;
};

// How the stair steps along the 3D world's edges are smoothed (the interface is never touched).
// Filter: the stretch onto the screen blends across the edges it finds (five lookups a pixel);
// Msaa2x / Msaa4x: the world is drawn with 2 or 4 samples a pixel and averaged before the stretch.
enum class AntiAliasing { Off, Filter, Msaa2x, Msaa4x };
const char* AntiAliasingName(AntiAliasing mode);  // "off", "filter", "msaa2", "msaa4"
bool AntiAliasingFromName(const std::string& name, AntiAliasing& mode);  // false: not one of those

class Renderer {
 public:
  // Starts drawing into the current OpenGL context (the window layer makes it). False, with
  // the reason logged, when the context lacks what the renderer needs.
  static bool Start(int drawableWidth, int drawableHeight);
  static void Stop();                            // frees every GPU object; the context stays
  static bool running();
  static void SetDrawableSize(int width, int height);
  static void SetShadowMapSize(int pixels);      // 0: no shadows (default 1024)
  static int shadowMapSize();
  // Close shadows with a soft edge of a few pixels (four filtered lookups in the near map) or,
  // off, with the sampler's own 2x2 filter (one lookup). Default off: on a software rasterizer
  // the soft edge costs 10-20% of a town frame (bench/town_render_bench with
  // PELANGI_SOFT_SHADOWS=1), past the frame's budget; the stored "SoftShadows" turns it on.
  static constexpr bool kDefaultSoftShadows = false;
  static void SetSoftShadows(bool on);
  static bool softShadows();
  // The 3D world (cameras and world-space canvases) is drawn at this fraction of the drawable
  // size and stretched over it; screen canvases stay at full resolution. 1 (the default) draws
  // straight to the screen; other values are clamped to kMinRenderScale..1.
  static void SetRenderScale(float scale);
  static float renderScale();
  static constexpr float kMinRenderScale = 0.25f;
  // The game's own default (the stored setting "RenderScale" and --render-scale change it):
  // the town from the walking camera at 1280x720 within 33 ms on a software rasterizer. (The
  // app's usage text names it too.)
  static constexpr float kDefaultRenderScale = 0.75f;
  static void SetAntiAliasing(AntiAliasing mode);  // default kDefaultAntiAliasing
  static AntiAliasing antiAliasing();
  // Off: on a software rasterizer the filter costs 15-40% of a town frame and multisampling
  // 40-100% (bench/town_render_bench with PELANGI_AA), past the frame's budget; the settings
  // screen's "Edge smoothing" row and --anti-aliasing turn either on.
  static constexpr AntiAliasing kDefaultAntiAliasing = AntiAliasing::Off;
  // Reads the last drawn frame (before it is presented): RGBA8, row 0 at the top.
  static bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height);
  static bool SaveScreenshot(const std::string& pngPath);  // false with an error logged
  static void Finish();                          // waits until the GPU has done the frame's work
  static const RenderStats& stats();             // of the last drawn frame
  // Times each pass of every frame into stats() (CPU, and GPU where the driver has timer
  // queries). Off by default: the game pays nothing for it unless a bench or tool asks.
  static void SetPassTiming(bool on);
  static bool passTiming();
  static std::string glInfo();                   // "OpenGL 4.5 (Core Profile) Mesa ... / llvmpipe"
};

}  // namespace pelangi
