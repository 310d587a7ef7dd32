#include "platform/engine/render/sky_pass.h"

#include <cmath>
#include <glm/gtc/type_ptr.hpp>

#include "platform/engine/time.h"

namespace pelangi::render {
namespace {

const char* const kSkyVs = R"(
out vec2 vNdc;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vNdc = p * 2.0 - 1.0;
  gl_Position = vec4(vNdc, 1.0, 1.0);  // on the far plane: only where nothing was drawn
}
)";

// Clouds: value noise in four octaves on a flat layer uClouds.y metres up, drifting with time;
// cover (uClouds.x) moves the threshold. They thin out toward the horizon, where the layer is
// seen edge-on and would shimmer.
const char* const kSkyFs = R"(
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uCamPos;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec4 uClouds;  // cover 0..1, height, time, on
layout(location = 0) out vec4 fragColor;

float Hash(vec2 p) {
  p = fract(p * vec2(123.34, 456.21));
  p += dot(p, p + 45.32);
  return fract(p.x * p.y);
}
float Noise(vec2 p) {
  vec2 i = floor(p);
  vec2 f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  float a = Hash(i), b = Hash(i + vec2(1.0, 0.0));
  float c = Hash(i + vec2(0.0, 1.0)), d = Hash(i + vec2(1.0, 1.0));
  return mix(mix(a, b, f.x), mix(c, d, f.x), f.y);
}

void main() {
  vec4 near = uInvViewProj * vec4(vNdc, -1.0, 1.0);
  vec3 dir = normalize(near.xyz / near.w - uCamPos);
  float up = clamp(dir.y, 0.0, 1.0);
  vec3 rgb = mix(uHorizon, uZenith, pow(smoothstep(0.03, 0.6, up), 0.7));
  if (uClouds.w > 0.5 && dir.y > 0.03) {
    vec2 p = (uCamPos.xz + dir.xz * (uClouds.y / dir.y)) * 0.0035 + vec2(uClouds.z * 0.006, uClouds.z * 0.002);
    float n = 0.5 * Noise(p) + 0.25 * Noise(p * 2.03 + 7.1) + 0.125 * Noise(p * 4.01 + 3.7) +
              0.0625 * Noise(p * 8.05 + 1.3);
    n /= 0.9375;
    float edge = 1.0 - clamp(uClouds.x, 0.0, 1.0) * 0.75;
    float c = smoothstep(edge - 0.02, edge + 0.16, n) * smoothstep(0.03, 0.22, dir.y);
    vec3 cloud = mix(vec3(1.0), vec3(0.80, 0.84, 0.90), smoothstep(edge + 0.1, edge + 0.4, n));
    rgb = mix(rgb, cloud, c * 0.92);
  }
  fragColor = vec4(rgb, 1.0);
}
)";

}  // namespace

const ShaderSource kSkyShader{"sky", kSkyVs, kSkyFs};

bool SkyPass::Start(std::string& error) {
  prog_ = LinkProgram(kSkyShader, gl::kShaderHeader, error);
  if (!prog_) return false;
  invViewProj_ = gl::GetUniformLocation(prog_, "uInvViewProj");
  camPos_ = gl::GetUniformLocation(prog_, "uCamPos");
  zenith_ = gl::GetUniformLocation(prog_, "uZenith");
  horizon_ = gl::GetUniformLocation(prog_, "uHorizon");
  clouds_ = gl::GetUniformLocation(prog_, "uClouds");
  gl::GenVertexArrays(1, &vao_);  // empty: the corners come from the vertex number
  return true;
}

// Zeroing the names makes a second Stop do nothing and makes Draw return false until Start
// succeeds again.
void SkyPass::Stop() {
  if (prog_ && gl::DeleteProgram) gl::DeleteProgram(prog_);
  if (vao_ && gl::DeleteVertexArrays) gl::DeleteVertexArrays(1, &vao_);
  prog_ = 0;
  vao_ = 0;
}

bool SkyPass::Draw(const Camera& cam) {
  if (!prog_ || !RenderSettings::skyGradient || cam.clearColor.a > 0.f) return false;
  const glm::mat4 inv = glm::inverse(cam.projectionMatrix() * cam.viewMatrix());
  const glm::vec3 eye = cam.transform()->position();
  const Color& top = RenderSettings::skyColor;
  const Color& horizon = RenderSettings::fog ? RenderSettings::fogColor : RenderSettings::skyHorizonColor;
  // Drawn after the opaque world, at the far plane with the depth test on: the noise of the
  // clouds is worked out only for the pixels that still show the sky.
  gl::Enable(GL_DEPTH_TEST);
  gl::DepthFunc(GL_LEQUAL);
  gl::DepthMask(GL_FALSE);
  gl::Disable(GL_BLEND);
  gl::Disable(GL_CULL_FACE);
  gl::UseProgram(prog_);
  gl::UniformMatrix4fv(invViewProj_, 1, GL_FALSE, glm::value_ptr(inv));
  gl::Uniform3f(camPos_, eye.x, eye.y, eye.z);
  gl::Uniform3f(zenith_, top.r, top.g, top.b);
  gl::Uniform3f(horizon_, horizon.r, horizon.g, horizon.b);
  gl::Uniform4f(clouds_, RenderSettings::cloudCover, RenderSettings::cloudHeight, float(std::fmod(Time::time, 20000.0)),
                RenderSettings::cloudCover > 0.f ? 1.f : 0.f);
  gl::BindVertexArray(vao_);
  gl::DrawArrays(GL_TRIANGLES, 0, 3);
  gl::BindVertexArray(0);
  gl::DepthMask(GL_TRUE);
  gl::Enable(GL_CULL_FACE);
  return true;
}

}  // namespace pelangi::render
