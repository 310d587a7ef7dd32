/*
 * Moves the sea's surface with two swells and shades it with ripples, sky reflection, sun glint,
 * foam and fog. After Start has linked the program, Begin makes it current and sets what depends
 * on the camera, sun, sky and time; SetMaterial then sets the colour for the draws that follow,
 * which are issued elsewhere. WaterSwell works out the vertex shader's height on the CPU, so the
 * two agree only while the constants and the clock are the same on both sides.
 */
#include "platform/engine/render/water_pass.h"

#include <cmath>
#include <glm/gtc/type_ptr.hpp>

#include "platform/engine/render/mesh_pass.h"
#include "platform/engine/time.h"

namespace pelangi::render {
namespace {

// Every wave's angular speed is a whole number of turns per kWavePeriod seconds, so the time
// given to the shaders can wrap round that period without a jump in the sea.
constexpr double kWavePeriod = 120.0;

// The two swells, as the vertex shader has them: direction (x, z), wave number, angular speed,
// amplitude. Both run up the shore (+z); their sum stays under 0.11 m, below the sand's edge.
struct Swell {
  // The direction has unit length, k is 2 pi over the wave's length in metres, and w / k is its
  // speed: 2.618 / 0.698 is about 3.75 m/s for the first swell.
  float dx, dz, k, w, a;
};
// These numbers are written again as literals in kWaterVs and must be changed there too. A new w
// has to be n * 2 pi / 120 for a whole n (50 gives 2.618), or the sea jumps when the time wraps.
constexpr Swell kSwells[2] = {
    {0.120f, 0.993f, 0.698f, 2.618f, 0.070f},   // 9 m long, 50 turns a period
    {-0.250f, 0.968f, 1.186f, 3.403f, 0.035f},  // 5.3 m long, 65 turns
};

// The height depends on world position, so neighbouring meshes meet without a gap. Swell returns
// the height and its derivatives, a * k * cos(ph) times the direction, and a surface with slopes
// sx and sz has the normal (-sx, 1, -sz); the mesh's own normals are not read. It is left
// unnormalized, since the fragment shader adds the ripples and normalizes.
const char* const kWaterVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec4 aRow0;
layout(location = 5) in vec4 aRow1;
layout(location = 6) in vec4 aRow2;
uniform mat4 uViewProj;
uniform vec4 uEyePlane;
uniform float uTime;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out float vFogDistance;

// One swell: its height and its slope along x and z.
vec3 Swell(vec2 p, vec2 d, float k, float w, float a) {
  float ph = k * dot(d, p) - w * uTime;
  float c = a * k * cos(ph);
  return vec3(a * sin(ph), c * d.x, c * d.y);
}

void main() {
  vec4 p = vec4(aPos, 1.0);
  vec3 world = vec3(dot(aRow0, p), dot(aRow1, p), dot(aRow2, p));
  vec3 s = Swell(world.xz, vec2(0.120, 0.993), 0.698, 2.618, 0.070) +
           Swell(world.xz, vec2(-0.250, 0.968), 1.186, 3.403, 0.035);
  world.y += s.x;
  vWorld = world;
  vNormal = vec3(-s.y, 1.0, -s.z);
  vColor = aColor;
  vFogDistance = dot(uEyePlane.xyz, world) + uEyePlane.w;
  gl_Position = uViewProj * vec4(world, 1.0);
}
)";

// The ripple and foam speeds 2.199, 2.880 and 1.309 are 42, 55 and 25 turns per kWavePeriod, so
// they wrap cleanly as well. Reflection grows from 0.04 looking straight down to 1 at a grazing
// angle; at ndv = 0.5 it is 0.07. Foam is painted as 1 - vertex alpha: at alpha 0.9 the sum
// reaches at most 0.1 + 0.12 = 0.22, under the 0.3 threshold, so nothing shows, while at alpha 0
// it is at least 0.58 and nearly solid. Foam and reflection also raise the opacity.
const char* const kWaterFs = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in float vFogDistance;
uniform vec3 uEye;
uniform float uTime;
uniform vec4 uColor;
uniform vec3 uToSun;
uniform vec3 uSunColor;
uniform vec3 uAmbient;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec4 uFog;  // start, end, on
uniform vec3 uFogColor;
layout(location = 0) out vec4 fragColor;

void main() {
  // Ripples: two crossing trains of small waves as slopes on the swell's normal, fading out
  // with distance before they would shimmer.
  vec2 p = vWorld.xz;
  vec2 slope = vec2(0.0);
  float r1 = 0.0, r2 = 0.0;
  if (vFogDistance < 160.0) {  // past it they are gone, and so is their cost
    r1 = dot(p, vec2(0.80, 0.60)) * 2.1 - uTime * 2.199;
    r2 = dot(p, vec2(-0.50, 0.866)) * 3.3 - uTime * 2.880;
    float near = 1.0 - vFogDistance / 160.0;
    slope = (vec2(0.80, 0.60) * cos(r1) * 0.10 + vec2(-0.50, 0.866) * cos(r2) * 0.07) * near;
  }
  vec3 n = normalize(vNormal + vec3(-slope.x, 0.0, -slope.y));
  vec3 v = normalize(uEye - vWorld);
  float ndv = max(dot(n, v), 0.0);
  float f = 1.0 - ndv;
  float f2 = f * f;
  float fresnel = 0.04 + 0.96 * f2 * f2 * f;
  vec3 r = reflect(-v, n);
  vec3 sky = mix(uHorizon, uZenith, smoothstep(0.03, 0.6, max(r.y, 0.0)));
  vec3 body = uColor.rgb * vColor.rgb * (uAmbient + uSunColor * max(dot(n, uToSun), 0.0));
  vec3 rgb = mix(body, sky, fresnel);
  float glint = max(dot(r, uToSun), 0.0);
  glint *= glint;
  glint *= glint;
  glint *= glint;
  glint *= glint;  // the 16th power, then once more squared: a tight sun path on the waves
  rgb += uSunColor * (glint * glint * 0.8);
  // Foam: where the mesh paints it, breaking up and lapping with the waves (worked out only
  // there: most of the sea has none).
  float foam = 1.0 - vColor.a;
  if (foam > 0.01) {
    float lap = 0.5 + 0.5 * sin(dot(p, vec2(0.2, 1.4)) - uTime * 1.309);
    foam = smoothstep(0.3, 0.62, foam * (0.7 + 0.3 * lap) + 0.12 * sin(r1) * sin(r2));
    vec3 white = vec3(0.95, 0.97, 1.0) * (uAmbient + uSunColor * 0.8);
    rgb = mix(rgb, white, foam);
  }
  if (uFog.z > 0.5) {
    float fog = clamp((uFog.y - vFogDistance) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
    rgb = mix(uFogColor, rgb, fog);
  }
  fragColor = vec4(rgb, mix(uColor.a, 1.0, max(fresnel, foam)));
}
)";

}  // namespace

const ShaderSource kWaterShader{"water", kWaterVs, kWaterFs};

bool WaterPass::Start(std::string& error) {
  prog_ = LinkProgram(kWaterShader, gl::kShaderHeader, error);
  if (!prog_) return false;
  auto U = [&](const char* n) { return gl::GetUniformLocation(prog_, n); };
  // Filled by position, so this order must follow the fields of u_; two swapped entries would
  // still compile and send values to the wrong uniforms.
  u_ = {U("uViewProj"), U("uEyePlane"), U("uEye"),      U("uTime"),   U("uColor"), U("uToSun"),
        U("uSunColor"), U("uAmbient"),  U("uZenith"),   U("uHorizon"), U("uFog"),  U("uFogColor")};
  return true;
}

// Can be called twice or after a failed Start: a zero program skips the delete.
void WaterPass::Stop() {
  if (prog_ && gl::DeleteProgram) gl::DeleteProgram(prog_);
  prog_ = 0;
}

void WaterPass::Begin(const Camera& cam, const SunLight& sun) {
  const glm::mat4 viewProj = cam.projectionMatrix() * cam.viewMatrix();
  const glm::vec3 eye = cam.transform()->position();
  const glm::vec3 fwd = glm::normalize(cam.transform()->forward());
  gl::UseProgram(prog_);
  gl::UniformMatrix4fv(u_.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
  // Depth in front of the camera as a plane: with the eye at z = 10 looking along +z, w is -10 and
  // a point at z = 25 gets 15.
  gl::Uniform4f(u_.eyePlane, fwd.x, fwd.y, fwd.z, -glm::dot(fwd, eye));
  gl::Uniform3f(u_.eye, eye.x, eye.y, eye.z);
  // Wrapped before the cast to float: a large running time would lose the fine steps that smooth
  // motion needs. Time 250 is sent as 10.
  gl::Uniform1f(u_.time, float(std::fmod(Time::time, kWavePeriod)));
  gl::Uniform3f(u_.toSun, sun.toSun.x, sun.toSun.y, sun.toSun.z);
  gl::Uniform3f(u_.sunColor, sun.color.r, sun.color.g, sun.color.b);
  const Color& amb = RenderSettings::ambientLight;
  gl::Uniform3f(u_.ambient, amb.r, amb.g, amb.b);
  // The sky it mirrors is the one the sky pass draws (one flat colour without a gradient).
  const Color& top = cam.clearColor.a > 0.f ? cam.clearColor : RenderSettings::skyColor;
  // With a clear colour or without the gradient, horizon stays equal to top and the shader's mix
  // gives that one colour at any angle.
  Color horizon = top;
  if (RenderSettings::skyGradient && cam.clearColor.a <= 0.f)
    horizon = RenderSettings::fog ? RenderSettings::fogColor : RenderSettings::skyHorizonColor;
  gl::Uniform3f(u_.zenith, top.r, top.g, top.b);
  gl::Uniform3f(u_.horizon, horizon.r, horizon.g, horizon.b);
  const Color& fc = RenderSettings::fogColor;
  gl::Uniform4f(u_.fog, RenderSettings::fogStartDistance, RenderSettings::fogEndDistance,
                RenderSettings::fog ? 1.f : 0.f, 0.f);
  gl::Uniform3f(u_.fogColor, fc.r, fc.g, fc.b);
}

// Uniform values stay with their program, so after another program was in use this is enough to go
// on with what Begin set.
void WaterPass::Use() { gl::UseProgram(prog_); }

// Uniforms go to the current program, so Begin or Use has to come first. The alpha is the lowest
// opacity the water can have.
void WaterPass::SetMaterial(const Material& m) { gl::Uniform4f(u_.color, m.color.r, m.color.g, m.color.b, m.color.a); }

}  // namespace pelangi::render

namespace pelangi {

// Returns the offset from the still surface, so the caller adds the water's own level. At x = z =
// 0 and time 0.6 the swells give -0.070 and -0.031, about -0.10 m. The time has to come from
// Time::time, the clock Begin uses, for the result to match the picture.
float WaterSwell(float x, float z, float time) {
  const float t = float(std::fmod(double(time), render::kWavePeriod));
  float h = 0.f;
  for (const render::Swell& s : render::kSwells) h += s.a * std::sin(s.k * (s.dx * x + s.dz * z) - s.w * t);
  return h;
}

}  // namespace pelangi
