// The forward renderer.
//
// A frame: for each camera (by depth) the visible renderers are culled against its frustum and
// grouped into batches of one material, one mesh and one facing (a mirrored transform turns
// the winding round); each batch is one instanced draw whose per-object matrices come from a
// buffer written once per pass. The sun's shadow map is drawn first from the casters inside
// an orthographic box that follows the camera (snapped to whole texels, so shadows do not
// shimmer as it moves). Transparent materials are drawn after the opaque ones, back to front,
// without writing depth. The interface comes last: world-space canvases through the camera
// with the depth test, then screen canvases on top, each list's commands in order.
//
// GPU copies of meshes and textures are cached by address and refreshed when version()
// changes; entries whose asset is gone, or that went unused for a while, are freed.
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <memory>
#include <unordered_map>

#include "platform/engine/engine_loop.h"
#include "platform/engine/format.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"
#include "platform/engine/render.h"
#include "platform/engine/render/gl.h"
#include "platform/engine/time.h"

namespace pelangi {
namespace {

// ---- shaders ---------------------------------------------------------------------------------

// Mesh UVs have v = 0 at the bottom of the picture, while Texture2D keeps row 0 at the top
// (and is uploaded as it is, which suits the interface): the flip is made here.
const char* kMeshVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec4 aRow0;  // the object's matrix: its top three rows
layout(location = 5) in vec4 aRow1;
layout(location = 6) in vec4 aRow2;
layout(location = 7) in vec3 aInvScale2;  // 1 / scale^2 per axis, for the normals
uniform mat4 uViewProj;
uniform mat4 uShadowMatrix;
uniform vec4 uUvScaleOffset;
uniform vec4 uEyePlane;  // the camera's forward and offset: depth in front of it
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
out float vFogDistance;
out vec4 vShadow;
void main() {
  vec4 p = vec4(aPos, 1.0);
  vec4 world = vec4(dot(aRow0, p), dot(aRow1, p), dot(aRow2, p), 1.0);
  // Fog goes by depth in front of the camera: linear in the world, so interpolating it per
  // vertex is exact per pixel, and a software rasterizer saves a square root on every pixel.
  vFogDistance = dot(uEyePlane.xyz, world.xyz) + uEyePlane.w;
  // For a rotation R times a scale S the normal matrix R S^-1 equals the matrix times S^-2.
  vec3 n = aNormal * aInvScale2;
  vNormal = vec3(dot(aRow0.xyz, n), dot(aRow1.xyz, n), dot(aRow2.xyz, n));
  vec2 uv = aUv * uUvScaleOffset.xy + uUvScaleOffset.zw;
  vUv = vec2(uv.x, 1.0 - uv.y);
  vColor = aColor;
  vShadow = uShadowMatrix * world;
  gl_Position = uViewProj * world;
}
)";

const char* kMeshFs = R"(
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
in float vFogDistance;
in vec4 vShadow;
uniform sampler2D uTex;
uniform int uHasTex;
uniform sampler2DShadow uShadowMap;
uniform vec4 uColor;
uniform vec3 uToSun;
uniform vec3 uSunColor;
uniform vec3 uAmbient;
uniform float uShadowStrength;
uniform vec2 uShadowTexel;
uniform int uLit;
uniform int uShadows;
uniform vec4 uFog;  // start, end, on
uniform vec3 uFogColor;
layout(location = 0) out vec4 fragColor;

float SunVisibility() {
  vec3 p = vShadow.xyz;  // an orthographic projection: w is 1
  if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
  // One tap: the comparison is filtered by the hardware over 2x2 texels, soft enough at this
  // resolution and a quarter of the cost of four taps on a software rasterizer.
  return texture(uShadowMap, p);
}

void main() {
  vec4 base = uColor * vColor;
  if (uHasTex == 1) base *= texture(uTex, vUv);  // most of the town is plain colour
  vec3 rgb = base.rgb;
  if (uLit == 1) {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    float ndl = max(dot(n, uToSun), 0.0);
    float vis = 1.0;
    if (uShadows == 1 && ndl > 0.0) vis = 1.0 - uShadowStrength * (1.0 - SunVisibility());
    rgb = base.rgb * (uAmbient + uSunColor * (ndl * vis));
  }
  if (uFog.z > 0.5) {
    float f = clamp((uFog.y - vFogDistance) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
    rgb = mix(uFogColor, rgb, f);
  }
  fragColor = vec4(rgb, base.a);
}
)";

const char* kShadowVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 4) in vec4 aRow0;
layout(location = 5) in vec4 aRow1;
layout(location = 6) in vec4 aRow2;
uniform mat4 uViewProj;
void main() {
  vec4 p = vec4(aPos, 1.0);
  gl_Position = uViewProj * vec4(dot(aRow0, p), dot(aRow1, p), dot(aRow2, p), 1.0);
}
)";

const char* kShadowFs = R"(
void main() {}
)";

const char* kUiVs = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uMvp;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = uMvp * vec4(aPos, 0.0, 1.0);
}
)";

const char* kUiFs = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = texture(uTex, vUv) * vColor; }
)";

GLuint Compile(GLenum type, const char* body, const char* what) {
  GLuint s = gl::CreateShader(type);
  const char* parts[2] = {gl::kShaderHeader, body};
  gl::ShaderSource(s, 2, parts, nullptr);
  gl::CompileShader(s);
  GLint ok = 0;
  gl::GetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    gl::GetShaderInfoLog(s, sizeof log, nullptr, log);
    Log::Error(std::string("renderer: the ") + what + " shader does not compile: " + log);
    gl::DeleteShader(s);
    return 0;
  }
  return s;
}

GLuint Link(const char* vs, const char* fs, const char* what) {
  GLuint v = Compile(GL_VERTEX_SHADER, vs, what), f = Compile(GL_FRAGMENT_SHADER, fs, what);
  if (!v || !f) return 0;
  GLuint p = gl::CreateProgram();
  gl::AttachShader(p, v);
  gl::AttachShader(p, f);
  gl::LinkProgram(p);
  gl::DeleteShader(v);
  gl::DeleteShader(f);
  GLint ok = 0;
  gl::GetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    gl::GetProgramInfoLog(p, sizeof log, nullptr, log);
    Log::Error(std::string("renderer: the ") + what + " shaders do not link: " + log);
    gl::DeleteProgram(p);
    return 0;
  }
  return p;
}

// ---- GPU caches ------------------------------------------------------------------------------

struct GpuMesh {
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei indexCount = 0;
  uint64_t version = 0;
  int64_t lastUsed = 0;
  std::weak_ptr<Mesh> owner;
  bool valid = false;  // false: bad data, not drawn (reported once)
};

struct GpuTexture {
  GLuint id = 0;
  uint64_t version = 0;
  int64_t lastUsed = 0;
  int width = 0, height = 0;
};

#pragma pack(push, 1)
struct MeshVertex {
  float pos[3];
  float normal[3];
  float uv[2];
  uint8_t color[4];
};
#pragma pack(pop)
static_assert(sizeof(MeshVertex) == 36);

struct Instance {
  float rows[12];       // the object's matrix without its last row (0 0 0 1)
  float invScale2[3];
};
static_assert(sizeof(Instance) == 60);

struct DrawItem {
  MeshRenderer* renderer;
  Material* material;
  Mesh* mesh;
  bool mirrored;
  bool receiveShadows;
  float distance;  // from the camera, for transparent sorting
  glm::mat4 model;
};

struct Batch {
  MeshRenderer* first;  // holds the mesh alive for the cache's liveness check
  Material* material;
  Mesh* mesh;
  bool mirrored;
  bool receiveShadows;
  size_t firstInstance;
  size_t count;
};

struct Plane {
  glm::vec3 n;
  float d;
};
struct Frustum {
  Plane planes[6];
  // False when the box is wholly outside one plane.
  bool Intersects(const Bounds& b) const {
    for (const Plane& p : planes) {
      glm::vec3 v(p.n.x >= 0 ? b.max.x : b.min.x, p.n.y >= 0 ? b.max.y : b.min.y,
                  p.n.z >= 0 ? b.max.z : b.min.z);
      if (glm::dot(p.n, v) + p.d < 0) return false;
    }
    return true;
  }
};
Frustum FrustumOf(const glm::mat4& vp) {
  // Rows of the matrix combine into the six clip planes (OpenGL depth range -w..w).
  glm::vec4 r0(vp[0][0], vp[1][0], vp[2][0], vp[3][0]);
  glm::vec4 r1(vp[0][1], vp[1][1], vp[2][1], vp[3][1]);
  glm::vec4 r2(vp[0][2], vp[1][2], vp[2][2], vp[3][2]);
  glm::vec4 r3(vp[0][3], vp[1][3], vp[2][3], vp[3][3]);
  glm::vec4 raw[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
  Frustum f;
  for (int i = 0; i < 6; ++i) {
    float len = glm::length(glm::vec3(raw[i]));
    if (len < 1e-12f) len = 1.f;
    f.planes[i] = {glm::vec3(raw[i]) / len, raw[i].w / len};
  }
  return f;
}

class RendererSystem : public EngineSystem {
 public:
  bool Start(int w, int h);
  void Stop();
  void Draw() override;
  void OnSceneUnloaded() override {}

  int width = 0, height = 0;
  int shadowSize = 1024;
  bool started = false;
  RenderStats stats;
  std::string info;

 private:
  bool MakeShadowTarget();
  void FreeShadowTarget();
  GpuMesh* MeshFor(Mesh* mesh, const std::shared_ptr<Mesh>& owner);
  GLuint TextureFor(const Texture2D* tex);
  void DrawCamera(Camera& cam, bool first);
  void Collect(const Frustum& frustum, const glm::vec3& camPos, const glm::vec3& camFwd,
               float maxDistance, bool shadowPass,
               std::vector<DrawItem>& opaque, std::vector<DrawItem>* transparent);
  void MakeBatches(std::vector<DrawItem>& items, std::vector<Batch>& batches, bool shadowPass);
  void UploadInstances(const std::vector<DrawItem>& items);
  void BindInstances(size_t firstInstance);
  void DrawMeshBatches(const std::vector<Batch>& batches, bool shadowPass);
  void SetMaterialUniforms(const Material& m, bool receiveShadows);
  void DrawInterface(const Camera* cam);
  void Sweep();

  GLuint meshProg_ = 0, shadowProg_ = 0, uiProg_ = 0;
  GLuint instanceVbo_ = 0;
  size_t instanceCapacity_ = 0;
  GLuint uiVao_ = 0, uiVbo_ = 0, uiIbo_ = 0;
  GLuint white_ = 0;
  GLuint shadowFbo_ = 0, shadowTex_ = 0;
  int shadowTexSize_ = 0;
  std::unordered_map<const Mesh*, GpuMesh> meshes_;
  std::unordered_map<const Texture2D*, GpuTexture> textures_;
  std::vector<Instance> instanceData_;
  std::vector<DrawItem> opaque_, transparent_, casters_;
  std::vector<Batch> batches_;
  std::vector<const UiDrawList*> uiLists_;
  std::vector<MeshVertex> scratch_;
  bool shadowsThisFrame_ = false;
  bool reportedGlError_ = false;
  glm::mat4 shadowMatrix_{1.f};
  glm::vec3 toSun_{0.f, 1.f, 0.f};

  struct MeshUniforms {
    GLint viewProj, shadowMatrix, uvScaleOffset, tex, hasTex, shadowMap, color, toSun, sunColor,
        ambient, eyePlane, shadowStrength, shadowTexel, lit, shadows, fog, fogColor;
  } mu_{};
  GLint shadowViewProj_ = -1, uiMvp_ = -1, uiTex_ = -1;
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
  meshProg_ = Link(kMeshVs, kMeshFs, "mesh");
  shadowProg_ = Link(kShadowVs, kShadowFs, "shadow");
  uiProg_ = Link(kUiVs, kUiFs, "interface");
  if (!meshProg_ || !shadowProg_ || !uiProg_) {
    Stop();
    return false;
  }
  auto U = [&](const char* n) { return gl::GetUniformLocation(meshProg_, n); };
  mu_ = {U("uViewProj"), U("uShadowMatrix"), U("uUvScaleOffset"), U("uTex"), U("uHasTex"),
         U("uShadowMap"), U("uColor"), U("uToSun"), U("uSunColor"), U("uAmbient"),
         U("uEyePlane"), U("uShadowStrength"), U("uShadowTexel"), U("uLit"), U("uShadows"),
         U("uFog"), U("uFogColor")};
  shadowViewProj_ = gl::GetUniformLocation(shadowProg_, "uViewProj");
  uiMvp_ = gl::GetUniformLocation(uiProg_, "uMvp");
  uiTex_ = gl::GetUniformLocation(uiProg_, "uTex");

  gl::GenBuffers(1, &instanceVbo_);
  gl::GenVertexArrays(1, &uiVao_);
  gl::GenBuffers(1, &uiVbo_);
  gl::GenBuffers(1, &uiIbo_);
  gl::BindVertexArray(uiVao_);
  gl::BindBuffer(GL_ARRAY_BUFFER, uiVbo_);
  gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo_);
  gl::EnableVertexAttribArray(0);
  gl::VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), (void*)offsetof(UiVertex, pos));
  gl::EnableVertexAttribArray(1);
  gl::VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), (void*)offsetof(UiVertex, uv));
  gl::EnableVertexAttribArray(2);
  gl::VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex), (void*)offsetof(UiVertex, color));
  gl::BindVertexArray(0);

  const uint8_t whitePx[4] = {255, 255, 255, 255};
  gl::GenTextures(1, &white_);
  gl::BindTexture(GL_TEXTURE_2D, white_);
  gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, whitePx);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  width = w;
  height = h;
  started = true;
  Engine::AddSystem(this);
  Log::Message("renderer: " + info);
  return true;
}

void RendererSystem::Stop() {
  Engine::RemoveSystem(this);
  if (gl::DeleteBuffers) {
    for (auto& [m, g] : meshes_) {
      gl::DeleteVertexArrays(1, &g.vao);
      gl::DeleteBuffers(1, &g.vbo);
      gl::DeleteBuffers(1, &g.ibo);
    }
    for (auto& [t, g] : textures_) gl::DeleteTextures(1, &g.id);
    FreeShadowTarget();
    if (instanceVbo_) gl::DeleteBuffers(1, &instanceVbo_);
    if (uiVbo_) gl::DeleteBuffers(1, &uiVbo_);
    if (uiIbo_) gl::DeleteBuffers(1, &uiIbo_);
    if (uiVao_) gl::DeleteVertexArrays(1, &uiVao_);
    if (white_) gl::DeleteTextures(1, &white_);
    for (GLuint p : {meshProg_, shadowProg_, uiProg_})
      if (p) gl::DeleteProgram(p);
  }
  meshes_.clear();
  textures_.clear();
  meshProg_ = shadowProg_ = uiProg_ = 0;
  instanceVbo_ = uiVbo_ = uiIbo_ = uiVao_ = white_ = 0;
  instanceCapacity_ = 0;
  started = false;
}

bool RendererSystem::MakeShadowTarget() {
  if (shadowTex_ && shadowTexSize_ == shadowSize) return true;
  FreeShadowTarget();
  gl::GenTextures(1, &shadowTex_);
  gl::BindTexture(GL_TEXTURE_2D, shadowTex_);
  gl::TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, shadowSize, shadowSize, 0,
                 GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  gl::GenFramebuffers(1, &shadowFbo_);
  gl::BindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex_, 0);
  GLenum none = GL_NONE;
  gl::DrawBuffers(1, &none);
  gl::ReadBuffer(GL_NONE);
  bool ok = gl::CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!ok) {
    Log::Warning("renderer: no shadow map on this GPU; drawing without shadows");
    FreeShadowTarget();
    shadowSize = 0;
    return false;
  }
  shadowTexSize_ = shadowSize;
  return true;
}

void RendererSystem::FreeShadowTarget() {
  if (shadowFbo_) gl::DeleteFramebuffers(1, &shadowFbo_);
  if (shadowTex_) gl::DeleteTextures(1, &shadowTex_);
  shadowFbo_ = shadowTex_ = 0;
  shadowTexSize_ = 0;
}

GpuMesh* RendererSystem::MeshFor(Mesh* mesh, const std::shared_ptr<Mesh>& owner) {
  GpuMesh& g = meshes_[mesh];
  g.lastUsed = Time::frameCount;
  if (g.vao && g.version == mesh->version() && !g.owner.expired()) return g.valid ? &g : nullptr;
  g.version = mesh->version();
  g.owner = owner;
  const size_t n = mesh->positions.size();
  g.valid = n > 0 && !mesh->indices.empty() && mesh->indices.size() % 3 == 0 &&
            std::all_of(mesh->indices.begin(), mesh->indices.end(), [&](uint32_t i) { return i < n; });
  if (!g.valid) {
    Log::Warning("renderer: mesh '" + mesh->name + "' has no triangles or an index out of range; not drawn");
    return nullptr;
  }
  scratch_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    MeshVertex& v = scratch_[i];
    std::memcpy(v.pos, &mesh->positions[i], sizeof v.pos);
    glm::vec3 nrm = i < mesh->normals.size() ? mesh->normals[i] : glm::vec3(0, 1, 0);
    std::memcpy(v.normal, &nrm, sizeof v.normal);
    glm::vec2 uv = i < mesh->uvs.size() ? mesh->uvs[i] : glm::vec2(0.f);
    std::memcpy(v.uv, &uv, sizeof v.uv);
    Color c = i < mesh->colors.size() ? glm::clamp(mesh->colors[i], 0.f, 1.f) : Color(1.f);
    for (int k = 0; k < 4; ++k) v.color[k] = uint8_t(std::lround(c[k] * 255.f));
  }
  if (!g.vao) {
    gl::GenVertexArrays(1, &g.vao);
    gl::GenBuffers(1, &g.vbo);
    gl::GenBuffers(1, &g.ibo);
  }
  gl::BindVertexArray(g.vao);
  gl::BindBuffer(GL_ARRAY_BUFFER, g.vbo);
  gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(n * sizeof(MeshVertex)), scratch_.data(), GL_STATIC_DRAW);
  gl::EnableVertexAttribArray(0);
  gl::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), (void*)offsetof(MeshVertex, pos));
  gl::EnableVertexAttribArray(1);
  gl::VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), (void*)offsetof(MeshVertex, normal));
  gl::EnableVertexAttribArray(2);
  gl::VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), (void*)offsetof(MeshVertex, uv));
  gl::EnableVertexAttribArray(3);
  gl::VertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(MeshVertex), (void*)offsetof(MeshVertex, color));
  gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh->indices.size() * 4), mesh->indices.data(), GL_STATIC_DRAW);
  for (GLuint a = 4; a <= 7; ++a) {
    gl::EnableVertexAttribArray(a);
    gl::VertexAttribDivisor(a, 1);
  }
  gl::BindVertexArray(0);
  g.indexCount = GLsizei(mesh->indices.size());
  ++stats.uploads;
  return &g;
}

GLuint RendererSystem::TextureFor(const Texture2D* tex) {
  if (!tex || tex->width() <= 0 || tex->height() <= 0 ||
      tex->pixels().size() < size_t(tex->width()) * size_t(tex->height()) * 4)
    return white_;
  GpuTexture& g = textures_[tex];
  g.lastUsed = Time::frameCount;
  if (g.id && g.version == tex->version()) return g.id;
  if (!g.id) gl::GenTextures(1, &g.id);
  gl::BindTexture(GL_TEXTURE_2D, g.id);
  gl::PixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tex->width(), tex->height(), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, tex->pixels().data());
  GLint mag = tex->filterLinear ? GL_LINEAR : GL_NEAREST;
  GLint min = tex->mipmaps ? (tex->filterLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST) : mag;
  if (tex->mipmaps) gl::GenerateMipmap(GL_TEXTURE_2D);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
  GLint wrap = tex->repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  g.version = tex->version();
  g.width = tex->width();
  g.height = tex->height();
  ++stats.uploads;
  return g.id;
}

void RendererSystem::Collect(const Frustum& frustum, const glm::vec3& camPos,
                             const glm::vec3& camFwd, float maxDistance,
                             bool shadowPass, std::vector<DrawItem>& opaque,
                             std::vector<DrawItem>* transparent) {
  for (MeshRenderer* r : MeshRenderer::all()) {
    if (!r->mesh || r->gameObject()->destroyRequested()) continue;
    if (shadowPass && !r->castShadows) continue;
    std::shared_ptr<Material> mat = r->drawMaterial();
    Material* m = mat.get();
    if (shadowPass && m && (!m->castShadows || m->transparent)) continue;
    Bounds b = r->worldBounds();
    // Fog goes by depth in front of the camera: a box whose nearest corner in that direction
    // lies past maxDistance is wholly in the fog and not seen.
    const glm::vec3 nearest(camFwd.x >= 0 ? b.min.x : b.max.x, camFwd.y >= 0 ? b.min.y : b.max.y,
                            camFwd.z >= 0 ? b.min.z : b.max.z);
    if (!frustum.Intersects(b) || glm::dot(camFwd, nearest - camPos) > maxDistance) {
      if (!shadowPass) ++stats.objectsCulled;
      continue;
    }
    DrawItem it;
    it.renderer = r;
    it.material = m;
    it.mesh = r->mesh.get();
    it.model = r->transform()->localToWorldMatrix();
    it.mirrored = glm::determinant(glm::mat3(it.model)) < 0.f;
    it.receiveShadows = r->receiveShadows;
    it.distance = glm::length(b.center() - camPos);
    if (!shadowPass && m && m->transparent && transparent)
      transparent->push_back(it);
    else
      opaque.push_back(it);
  }
}

void RendererSystem::MakeBatches(std::vector<DrawItem>& items, std::vector<Batch>& batches, bool shadowPass) {
  // Opaque: grouped by material, then mesh; within a group near objects first, which lets the
  // depth test skip shading of what they hide.
  std::sort(items.begin(), items.end(), [shadowPass](const DrawItem& a, const DrawItem& b) {
    if (!shadowPass && a.material != b.material) return a.material < b.material;
    if (a.mesh != b.mesh) return a.mesh < b.mesh;
    if (a.mirrored != b.mirrored) return a.mirrored < b.mirrored;
    if (!shadowPass && a.receiveShadows != b.receiveShadows) return a.receiveShadows < b.receiveShadows;
    return a.distance < b.distance;
  });
  batches.clear();
  for (size_t i = 0; i < items.size(); ++i) {
    const DrawItem& it = items[i];
    if (!batches.empty()) {
      Batch& last = batches.back();
      if (last.mesh == it.mesh && last.mirrored == it.mirrored &&
          (shadowPass || (last.material == it.material && last.receiveShadows == it.receiveShadows))) {
        ++last.count;
        continue;
      }
    }
    batches.push_back({it.renderer, it.material, it.mesh, it.mirrored, it.receiveShadows, i, 1});
  }
  // Batches nearest first (by their nearest object), so that near walls hide what is behind
  // them before it is shaded; the cost is a few more material switches.
  if (!shadowPass)
    std::stable_sort(batches.begin(), batches.end(), [&items](const Batch& a, const Batch& b) {
      return items[a.firstInstance].distance < items[b.firstInstance].distance;
    });
}

void RendererSystem::UploadInstances(const std::vector<DrawItem>& items) {
  instanceData_.resize(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    Instance& in = instanceData_[i];
    const glm::mat4& m = items[i].model;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) in.rows[r * 4 + c] = m[c][r];
    for (int a = 0; a < 3; ++a) {
      float len2 = glm::dot(glm::vec3(m[a]), glm::vec3(m[a]));
      in.invScale2[a] = len2 > 1e-20f ? 1.f / len2 : 0.f;
    }
  }
  gl::BindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  size_t bytes = instanceData_.size() * sizeof(Instance);
  if (bytes > instanceCapacity_) {
    instanceCapacity_ = std::max(bytes, instanceCapacity_ * 2);
    gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceCapacity_), nullptr, GL_STREAM_DRAW);
  } else {
    gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(instanceCapacity_), nullptr, GL_STREAM_DRAW);  // orphan
  }
  if (bytes) gl::BufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes), instanceData_.data());
}

void RendererSystem::BindInstances(size_t first) {
  // The bound vertex array takes its per-object attributes from this batch's slice.
  gl::BindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  const char* base = reinterpret_cast<const char*>(first * sizeof(Instance));
  for (GLuint r = 0; r < 3; ++r)
    gl::VertexAttribPointer(4 + r, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), base + r * 16);
  gl::VertexAttribPointer(7, 3, GL_FLOAT, GL_FALSE, sizeof(Instance), base + 48);
}

void RendererSystem::SetMaterialUniforms(const Material& m, bool receiveShadows) {
  gl::ActiveTexture(GL_TEXTURE0);
  GLuint tex = TextureFor(m.mainTexture.get());
  gl::BindTexture(GL_TEXTURE_2D, tex);
  gl::Uniform1i(mu_.hasTex, tex != white_ ? 1 : 0);
  gl::Uniform4f(mu_.color, m.color.r, m.color.g, m.color.b, m.color.a);
  gl::Uniform4f(mu_.uvScaleOffset, m.mainTextureScale.x, m.mainTextureScale.y,
                m.mainTextureOffset.x, m.mainTextureOffset.y);
  gl::Uniform1i(mu_.lit, m.unlit ? 0 : 1);
  gl::Uniform1i(mu_.shadows, shadowsThisFrame_ && receiveShadows ? 1 : 0);
}

void RendererSystem::DrawMeshBatches(const std::vector<Batch>& batches, bool shadowPass) {
  static const Material kDefault = [] {
    Material m;
    m.color = Color(1.f, 0.f, 1.f, 1.f);  // a renderer without a material shows up magenta
    return m;
  }();
  const Material* lastMat = nullptr;
  int lastReceive = -1;
  int lastMirror = -1;
  for (const Batch& b : batches) {
    GpuMesh* g = MeshFor(b.mesh, b.first->mesh);
    if (!g) continue;
    if (!shadowPass) {
      const Material* m = b.material ? b.material : &kDefault;
      if (m != lastMat || int(b.receiveShadows) != lastReceive) {
        SetMaterialUniforms(*m, b.receiveShadows);
        lastMat = m;
        lastReceive = b.receiveShadows;
      }
    }
    if (int(b.mirrored) != lastMirror) {
      gl::FrontFace(b.mirrored ? GL_CCW : GL_CW);
      lastMirror = b.mirrored;
    }
    gl::BindVertexArray(g->vao);
    BindInstances(b.firstInstance);
    gl::DrawElementsInstanced(GL_TRIANGLES, g->indexCount, GL_UNSIGNED_INT, nullptr, GLsizei(b.count));
    if (shadowPass) {
      ++stats.shadowDrawCalls;
      stats.shadowTriangles += int64_t(g->indexCount / 3) * int64_t(b.count);
    } else {
      ++stats.drawCalls;
      stats.objectsDrawn += int(b.count);
      stats.triangles += int64_t(g->indexCount / 3) * int64_t(b.count);
    }
  }
  gl::BindVertexArray(0);
}

void RendererSystem::DrawCamera(Camera& cam, bool first) {
  const glm::mat4 view = cam.viewMatrix(), proj = cam.projectionMatrix();
  const glm::mat4 viewProj = proj * view;
  const glm::vec3 camPos = cam.transform()->position();
  const glm::vec3 camFwd = glm::normalize(cam.transform()->forward());

  // The sun.
  Light* sun = Light::sun();
  glm::vec3 lightDir = sun ? sun->direction() : glm::normalize(glm::vec3(0.3f, -1.f, 0.4f));
  toSun_ = -lightDir;
  Color sunColor = sun ? sun->color * sun->intensity : Color(0.9f, 0.9f, 0.85f, 1.f);
  float shadowStrength = sun ? sun->shadowStrength : 0.f;

  // Shadow pass.
  shadowsThisFrame_ = false;
  if (sun && sun->shadows && shadowSize > 0 && MakeShadowTarget()) {
    float reach = std::min(sun->shadowDistance, cam.farClipPlane);
    float radius = reach * 0.5f * 1.15f;
    glm::vec3 center = camPos + cam.transform()->forward() * (reach * 0.5f);
    glm::vec3 up = std::abs(lightDir.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    glm::mat4 lightView = glm::lookAtLH(glm::vec3(0.f), lightDir, up);
    // Snap the box centre to whole texels in light space.
    glm::vec3 lc = glm::vec3(lightView * glm::vec4(center, 1.f));
    float texel = 2.f * radius / float(shadowSize);
    lc.x = std::floor(lc.x / texel) * texel;
    lc.y = std::floor(lc.y / texel) * texel;
    const float depthReach = radius * 4.f;  // casters well behind the box still shade it
    glm::mat4 lightProj = glm::orthoLH_NO(lc.x - radius, lc.x + radius, lc.y - radius,
                                          lc.y + radius, lc.z - depthReach, lc.z + radius);
    glm::mat4 lightVP = lightProj * lightView;
    casters_.clear();
    Collect(FrustumOf(lightVP), camPos, camFwd, std::numeric_limits<float>::max(), true, casters_, nullptr);
    MakeBatches(casters_, batches_, true);
    UploadInstances(casters_);
    gl::BindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    gl::Viewport(0, 0, shadowSize, shadowSize);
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
    gl::UseProgram(shadowProg_);
    gl::UniformMatrix4fv(shadowViewProj_, 1, GL_FALSE, glm::value_ptr(lightVP));
    DrawMeshBatches(batches_, true);
    gl::Disable(GL_POLYGON_OFFSET_FILL);
    gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    const glm::mat4 bias(0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1.f);
    shadowMatrix_ = bias * lightVP;
    shadowsThisFrame_ = true;
  }

  // Main pass.
  gl::Viewport(0, 0, width, height);
  Color clear = cam.clearColor.a > 0.f ? cam.clearColor : RenderSettings::skyColor;
  if (RenderSettings::fog && cam.clearColor.a <= 0.f) clear = RenderSettings::fogColor;
  gl::DepthMask(GL_TRUE);
  gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (first) {
    gl::ClearColor(clear.r, clear.g, clear.b, 1.f);
    gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  } else {
    gl::Clear(GL_DEPTH_BUFFER_BIT);
  }
  opaque_.clear();
  transparent_.clear();
  // With fog on, whatever lies wholly past its end is drawn as fog, the colour the screen was
  // cleared to: it is left out. (A camera with its own clear colour still draws it.)
  float maxDistance = std::numeric_limits<float>::max();
  if (RenderSettings::fog && cam.clearColor.a <= 0.f && RenderSettings::fogEndDistance > 0.f)
    maxDistance = RenderSettings::fogEndDistance;
  Collect(FrustumOf(viewProj), camPos, camFwd, maxDistance, false, opaque_, &transparent_);
  MakeBatches(opaque_, batches_, false);
  // Transparent objects follow the opaque ones in the same instance buffer, farthest first.
  std::sort(transparent_.begin(), transparent_.end(),
            [](const DrawItem& a, const DrawItem& b) { return a.distance > b.distance; });
  const size_t opaqueCount = opaque_.size();
  std::vector<DrawItem>& all = opaque_;
  all.insert(all.end(), transparent_.begin(), transparent_.end());
  UploadInstances(all);

  gl::UseProgram(meshProg_);
  gl::UniformMatrix4fv(mu_.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
  gl::UniformMatrix4fv(mu_.shadowMatrix, 1, GL_FALSE, glm::value_ptr(shadowMatrix_));
  gl::Uniform1i(mu_.tex, 0);
  gl::Uniform1i(mu_.shadowMap, 1);
  gl::ActiveTexture(GL_TEXTURE1);
  gl::BindTexture(GL_TEXTURE_2D, shadowsThisFrame_ ? shadowTex_ : 0);
  gl::Uniform3f(mu_.toSun, toSun_.x, toSun_.y, toSun_.z);
  gl::Uniform3f(mu_.sunColor, sunColor.r, sunColor.g, sunColor.b);
  const Color& amb = RenderSettings::ambientLight;
  gl::Uniform3f(mu_.ambient, amb.r, amb.g, amb.b);
  gl::Uniform4f(mu_.eyePlane, camFwd.x, camFwd.y, camFwd.z, -glm::dot(camFwd, camPos));
  gl::Uniform1f(mu_.shadowStrength, std::clamp(shadowStrength, 0.f, 1.f));
  float st = shadowSize > 0 ? 1.f / float(shadowSize) : 0.f;
  gl::Uniform2f(mu_.shadowTexel, st, st);
  const Color& fc = RenderSettings::fogColor;
  gl::Uniform4f(mu_.fog, RenderSettings::fogStartDistance, RenderSettings::fogEndDistance,
                RenderSettings::fog ? 1.f : 0.f, 0.f);
  gl::Uniform3f(mu_.fogColor, fc.r, fc.g, fc.b);

  gl::Enable(GL_DEPTH_TEST);
  gl::DepthFunc(GL_LEQUAL);
  gl::Enable(GL_CULL_FACE);
  gl::CullFace(GL_BACK);
  gl::Disable(GL_BLEND);
  DrawMeshBatches(batches_, false);

  if (all.size() > opaqueCount) {
    batches_.clear();
    for (size_t i = opaqueCount; i < all.size(); ++i)
      batches_.push_back({all[i].renderer, all[i].material, all[i].mesh, all[i].mirrored, all[i].receiveShadows, i, 1});
    gl::Enable(GL_BLEND);
    gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl::DepthMask(GL_FALSE);  // back faces stay culled: a closed pane blends once, not twice
    DrawMeshBatches(batches_, false);
    gl::DepthMask(GL_TRUE);
    gl::Disable(GL_BLEND);
  }
  gl::FrontFace(GL_CW);
}

void RendererSystem::DrawInterface(const Camera* cam) {
  uiLists_.clear();
  UiBridge::CollectDrawLists(uiLists_);
  if (uiLists_.empty()) return;
  std::stable_sort(uiLists_.begin(), uiLists_.end(), [](const UiDrawList* a, const UiDrawList* b) {
    if (a->worldSpace != b->worldSpace) return a->worldSpace;  // world lists under screen ones
    return a->sortOrder < b->sortOrder;
  });
  gl::Viewport(0, 0, width, height);
  gl::UseProgram(uiProg_);
  gl::Uniform1i(uiTex_, 0);
  gl::ActiveTexture(GL_TEXTURE0);
  gl::Disable(GL_CULL_FACE);
  gl::Enable(GL_BLEND);
  gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  gl::DepthMask(GL_FALSE);
  gl::BindVertexArray(uiVao_);
  const glm::mat4 screenProj = glm::ortho(0.f, float(width), float(height), 0.f, -1.f, 1.f);
  const glm::mat4 camVP = cam ? cam->projectionMatrix() * cam->viewMatrix() : glm::mat4(1.f);
  for (const UiDrawList* list : uiLists_) {
    if (!list || list->vertices.empty() || list->indices.empty() || list->cmds.empty()) continue;
    if (list->worldSpace && !cam) continue;
    const size_t nv = list->vertices.size();
    if (!std::all_of(list->indices.begin(), list->indices.end(), [nv](uint32_t i) { return i < nv; })) {
      Log::Warning("renderer: an interface draw list indexes past its vertices; skipped");
      continue;
    }
    if (list->worldSpace) {
      gl::Enable(GL_DEPTH_TEST);
      gl::DepthFunc(GL_LEQUAL);
    } else {
      gl::Disable(GL_DEPTH_TEST);
    }
    glm::mat4 mvp = list->worldSpace ? camVP * list->model : screenProj;
    gl::UniformMatrix4fv(uiMvp_, 1, GL_FALSE, glm::value_ptr(mvp));
    gl::BindBuffer(GL_ARRAY_BUFFER, uiVbo_);
    gl::BufferData(GL_ARRAY_BUFFER, GLsizeiptr(nv * sizeof(UiVertex)), list->vertices.data(), GL_STREAM_DRAW);
    gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, uiIbo_);
    gl::BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(list->indices.size() * 4), list->indices.data(), GL_STREAM_DRAW);
    for (const UiDrawCmd& c : list->cmds) {
      if (c.indexCount == 0 || size_t(c.firstIndex) + c.indexCount > list->indices.size()) continue;
      if (c.clip.z > 0.f && !list->worldSpace) {
        if (c.clip.w <= 0.f) continue;  // clipped to nothing
        gl::Enable(GL_SCISSOR_TEST);
        int x0 = int(std::floor(c.clip.x)), y0 = int(std::floor(c.clip.y));
        int x1 = int(std::ceil(c.clip.x + c.clip.z)), y1 = int(std::ceil(c.clip.y + c.clip.w));
        gl::Scissor(x0, height - y1, std::max(0, x1 - x0), std::max(0, y1 - y0));
      } else {
        gl::Disable(GL_SCISSOR_TEST);
      }
      gl::BindTexture(GL_TEXTURE_2D, TextureFor(c.texture));
      gl::DrawElements(GL_TRIANGLES, GLsizei(c.indexCount), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(size_t(c.firstIndex) * 4));
      ++stats.uiDrawCalls;
    }
  }
  gl::Disable(GL_SCISSOR_TEST);
  gl::BindVertexArray(0);
  gl::DepthMask(GL_TRUE);
  gl::Disable(GL_BLEND);
}

void RendererSystem::Sweep() {
  // Every second or so: free GPU copies of assets that are gone or unused for ten seconds.
  if (Time::frameCount % 60 != 0) return;
  const int64_t old = Time::frameCount - 600;
  for (auto it = meshes_.begin(); it != meshes_.end();) {
    if (it->second.owner.expired() || it->second.lastUsed < old) {
      gl::DeleteVertexArrays(1, &it->second.vao);
      gl::DeleteBuffers(1, &it->second.vbo);
      gl::DeleteBuffers(1, &it->second.ibo);
      it = meshes_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = textures_.begin(); it != textures_.end();) {
    if (it->second.lastUsed < old) {
      gl::DeleteTextures(1, &it->second.id);
      it = textures_.erase(it);
    } else {
      ++it;
    }
  }
}

void RendererSystem::Draw() {
  if (!started) return;
  stats = RenderStats{};
  std::vector<Camera*> cams = Camera::allCameras();
  std::stable_sort(cams.begin(), cams.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
  gl::FrontFace(GL_CW);
  bool first = true;
  for (Camera* c : cams) {
    DrawCamera(*c, first);
    first = false;
  }
  if (first) {
    gl::Viewport(0, 0, width, height);
    const Color& s = RenderSettings::skyColor;
    gl::DepthMask(GL_TRUE);
    gl::ClearColor(s.r, s.g, s.b, 1.f);
    gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  DrawInterface(Camera::main());
  Sweep();
  if (GLenum err = gl::GetError(); err != GL_NO_ERROR && !reportedGlError_) {
    reportedGlError_ = true;  // once: a driver fault would otherwise fill the log every frame
    char code[16];
    std::snprintf(code, sizeof code, "0x%04X", unsigned(err));
    Log::Warning(Format("renderer: OpenGL error {0} while drawing frame {1}", code, Time::frameCount));
  }
}

}  // namespace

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
const RenderStats& Renderer::stats() { return R().stats; }
void Renderer::Finish() {
  if (R().started) gl::Finish();
}
std::string Renderer::glInfo() { return R().info; }

bool Renderer::ReadPixels(std::vector<uint8_t>& rgba, int& w, int& h) {
  if (!R().started) return false;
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
