/*
 * Holds the GLSL text of the mesh, shadow, interface, upscale and edge-smoothing programs and
 * turns a ShaderSource into a linked GL program. LinkProgram sends the vertex text and then the
 * fragment text through Compile, which puts the caller's header in front of each; the first
 * failure stops the work, returns 0 and leaves its message in error. The texts carry no version
 * line, so they cannot compile without that header. C++ code reaches them by attribute location
 * and uniform name, so both must change on the two sides together.
 */
#include "platform/engine/render/shaders.h"

namespace pelangi::render {
namespace {

// Mesh UVs have v = 0 at the bottom of the picture, while Texture2D keeps row 0 at the top
// (and is uploaded as it is, which suits the interface): the flip is made here.
const char* const kMeshVs = R"(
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

// Shadow dims only the sun's term, so the ambient light stays. With a shadow distance of 50 the
// fade is full up to depth 40 and half at 45, where a fully hidden point at strength 0.8 gets vis
// = 1 - 0.8 * 0.5 = 0.6. In SunVisibility, slope solves the two screen derivatives for depth per
// unit of x and y; a det near zero is replaced by 1e30, which makes the slope practically zero
// instead of dividing by zero. Clamping p.x to m..1 - m keeps the filter from reading across the
// seam into the near map's half.
const char* const kMeshFs = R"(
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
uniform vec4 uNearFromFar;  // the near map's coordinates from the whole one's
uniform float uShadowDistance;  // depth where shadows have faded out
uniform int uLit;
uniform int uShadows;
uniform vec4 uFog;  // start, end, on
uniform vec3 uFogColor;
layout(location = 0) out vec4 fragColor;

// The share of the sun a point sees, in the near map (a sixth of the stretch in as many texels,
// the left half of the texture) where it holds the point, else in the whole one (the right half).
// Each lookup is filtered over 2x2 texels by the sampler (linear with compare mode). Wider
// filters only blur the stair steps a straight edge makes in a map (a step is a texel high): the
// near map's small texels are what keep edges straight where the camera is close. There, with
// soft shadows on, four lookups on a turned square (about 1.8 texels out) give the edge a
// penumbra of some five texels, a few pixels on screen, in place of the 2x2's one or two. That
// is a program of its own (SOFT_SHADOWS): a software rasterizer would pay for a branch's lookups
// on every pixel, whichever way it went.
float SunVisibility() {
  vec3 p = vShadow.xyz;  // an orthographic projection: w is 1
  vec2 q = p.xy * uNearFromFar.xy + uNearFromFar.zw;
  vec3 near = vec3(0.5 * q.x, q.y, p.z);
#ifdef SOFT_SHADOWS
  float m = uShadowTexel.x * 3.0;  // the filter stays inside its half
  // How the receiver's depth runs across the map (from its screen derivatives, taken outside
  // the branch where they are defined): each lookup compares at the depth the receiver has
  // there, so a surface sloped to the sun does not shade itself where the lookups reach out.
  vec3 dx = dFdx(near), dy = dFdy(near);
  float det = dx.x * dy.y - dx.y * dy.x;
  vec2 slope = vec2(dx.z * dy.y - dx.y * dy.z, dx.x * dy.z - dx.z * dy.x) / (abs(det) > 1e-14 ? det : 1e30);
#else
  float m = uShadowTexel.x;
#endif
  vec3 c;
  if (q.x > m && q.x < 1.0 - m && q.y > m && q.y < 1.0 - m && p.z < 1.0) {
    c = near;
#ifdef SOFT_SHADOWS
    // x in the shared texture is half as fine: a near texel is half a unit of q.x
    vec2 a = vec2(0.35, 1.7) * uShadowTexel, b = vec2(-0.85, 0.7) * uShadowTexel;
    float za = clamp(dot(slope, a), -0.002, 0.002), zb = clamp(dot(slope, b), -0.002, 0.002);
    return 0.25 * (texture(uShadowMap, c + vec3(a, za)) + texture(uShadowMap, c - vec3(a, za)) +
                   texture(uShadowMap, c + vec3(b, zb)) + texture(uShadowMap, c - vec3(b, zb)));
#endif
  } else {
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    c = vec3(0.5 + 0.5 * clamp(p.x, m, 1.0 - m), p.y, p.z);
  }
  return texture(uShadowMap, c);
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
    // Shadows fade over the last fifth of the shadow distance (no hard edge where the map ends),
    // and past it the map is not read at all.
    if (uShadows == 1 && ndl > 0.0 && vFogDistance < uShadowDistance) {
      float fade = clamp((uShadowDistance - vFogDistance) / (0.2 * uShadowDistance), 0.0, 1.0);
      vis = 1.0 - uShadowStrength * fade * (1.0 - SunVisibility());
    }
    rgb = base.rgb * (uAmbient + uSunColor * (ndl * vis));
  }
  if (uFog.z > 0.5) {
    float f = clamp((uFog.y - vFogDistance) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
    rgb = mix(uFogColor, rgb, f);
  }
  fragColor = vec4(rgb, base.a);
}
)";

// Reads the position and matrix rows at the same locations as kMeshVs and builds the world
// position the same way, so a caster's shadow matches the mesh on screen. A change to the instance
// layout has to be made in both.
const char* const kShadowVs = R"(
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

// Empty because the rasterizer writes the depth by itself, and the shadow framebuffer has no
// colour buffer to fill.
const char* const kShadowFs = R"(
void main() {}
)";

// Locations 1 and 2 hold the UV and colour here, not the normal and UV of the mesh layout, so the
// vertex setups cannot be swapped. The UV goes through without the flip that kMeshVs makes.
const char* const kUiVs = R"(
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

// There is no switch like uHasTex: the texture is read for each pixel, so a plain coloured
// triangle needs a white texel to keep its vertex colour.
const char* const kUiFs = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTex;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = texture(uTex, vUv) * vColor; }
)";

// The 3D picture, drawn at a fraction of the screen's size, stretched over the whole screen by
// one triangle that covers it (no vertex buffer: the corners come from the vertex number).
const char* const kUpscaleVs = R"(
out vec2 vUv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Alpha is set to 1, so whatever alpha blending left in the 3D picture does not reach the target.
const char* const kUpscaleFs = R"(
in vec2 vUv;
uniform sampler2D uTex;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = vec4(texture(uTex, vUv).rgb, 1.0); }
)";

// The stretch with its edges smoothed: seven lookups, no branch (a software rasterizer runs
// both sides of a branch wherever a block of pixels disagrees). The four diagonal lookups sit
// half a texel out, so the filtered sampler gives each the mean of a 2x2 and together they see
// the 3x3 around the pixel: where their brightness differs an edge runs through, across the
// gradient. The pixel then takes the mean of what lies along the edge: the diagonal pair closest
// to it, and two lookups farther out along it (up to four texels for a nearly level or upright
// edge, whose stair steps are long), unless those reach past the 3x3's range (another edge).
// It does so in proportion to the contrast, so flat areas and gentle gradients keep the plain
// lookup.
const char* const kEdgeSmoothFs = R"(
in vec2 vUv;
uniform sampler2D uTex;
uniform vec2 uTexel;  // one texel of the world's picture, in 0..1
layout(location = 0) out vec4 fragColor;
void main() {
  vec3 c = texture(uTex, vUv).rgb;
  vec3 sw = texture(uTex, vUv + vec2(-0.5, -0.5) * uTexel).rgb;
  vec3 se = texture(uTex, vUv + vec2(0.5, -0.5) * uTexel).rgb;
  vec3 nw = texture(uTex, vUv + vec2(-0.5, 0.5) * uTexel).rgb;
  vec3 ne = texture(uTex, vUv + vec2(0.5, 0.5) * uTexel).rgb;
  const vec3 w = vec3(0.299, 0.587, 0.114);
  float lc = dot(c, w), lsw = dot(sw, w), lse = dot(se, w), lnw = dot(nw, w), lne = dot(ne, w);
  float lo = min(lc, min(min(lsw, lse), min(lnw, lne)));
  float hi = max(lc, max(max(lsw, lse), max(lnw, lne)));
  vec2 g = vec2(lse + lne - lsw - lnw, lnw + lne - lsw - lse);
  vec2 t = vec2(-g.y, g.x) * inversesqrt(dot(g, g) + 1e-8);  // along the edge
  // Shares of the two diagonals (sw-ne and nw-se) along the edge: they add up to one.
  float a = 0.5 * (t.x + t.y) * (t.x + t.y);
  vec3 near = 0.5 * ((sw + ne) * a + (nw + se) * (1.0 - a));
  float reach = min(4.0, 1.0 / (min(abs(t.x), abs(t.y)) + 0.125));
  vec2 d = t * reach * uTexel;
  vec3 far = 0.5 * (texture(uTex, vUv + d).rgb + texture(uTex, vUv - d).rgb);
  vec3 both = 0.5 * (near + far);
  float lb = dot(both, w);
  vec3 along = mix(near, both, step(lo, lb) * step(lb, hi));
  float amount = clamp(((hi - lo) / max(hi, 0.05) - 0.1) * 2.5, 0.0, 1.0);
  fragColor = vec4(mix(c, along, amount), 1.0);
}
)";

// Returns a shader the caller must delete, or 0 with nothing left to free. On success error is not
// touched, so the result is the test, not the text.
GLuint Compile(GLenum type, const char* header, const char* body, const char* what, std::string& error) {
  GLuint s = gl::CreateShader(type);
  // The driver reads the two strings as one text, header first, because a version line must come
  // before any code. The header has to end in a newline: kMeshSoftFs begins directly with a
  // #define, which would otherwise join the header's last line.
  const char* parts[2] = {header, body};
  gl::ShaderSource(s, 2, parts, nullptr);
  gl::CompileShader(s);
  GLint ok = 0;
  gl::GetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    // Zeroed, so the message ends cleanly even if the driver writes no log; a longer log is cut to
    // fit.
    char log[2048] = {};
    gl::GetShaderInfoLog(s, sizeof log, nullptr, log);
    error = std::string("the ") + what + (type == GL_VERTEX_SHADER ? " vertex" : " fragment") +
            " shader does not compile: " + log;
    gl::DeleteShader(s);
    return 0;
  }
  return s;
}

// The define sits in the body, so it lands after the version line that LinkProgram's header
// brings. This string must stay above kMeshSoftShadowShader, which keeps a pointer into it:
// objects in one source file are initialized from top to bottom.
const std::string kMeshSoftFs = std::string("#define SOFT_SHADOWS 1\n") + kMeshFs;

}  // namespace

const ShaderSource kMeshShader{"mesh", kMeshVs, kMeshFs};
const ShaderSource kMeshSoftShadowShader{"mesh (soft shadows)", kMeshVs, kMeshSoftFs.c_str()};

const ShaderSource kShadowShader{"shadow", kShadowVs, kShadowFs};
const ShaderSource kInterfaceShader{"interface", kUiVs, kUiFs};
// Draw it as three vertices: numbers 0, 1 and 2 give UVs (0,0), (2,0) and (0,2), which are the
// clip corners (-1,-1), (3,-1) and (-1,3). The part inside the screen has UVs 0..1.
const ShaderSource kUpscaleShader{"upscale", kUpscaleVs, kUpscaleFs};
// An upright edge gives t = (0, 1): both diagonals weigh one half and the reach is 4 texels. At 45
// degrees, t = (0.71, 0.71), one diagonal takes all the weight and the reach falls to about 1.2.
// Smoothing starts where (hi - lo) / hi passes 0.1 and is full at 0.5; the 0.05 floor keeps faint
// noise in dark areas from counting as an edge. In a flat area the gradient is zero, the 1e-8
// avoids a division by zero, and amount is 0.
const ShaderSource kEdgeSmoothShader{"edge smoothing", kUpscaleVs, kEdgeSmoothFs};

// Built on the first call and kept. It stores addresses only, so it does not matter whether the
// sky and water sources, defined beside their passes, were initialized before these. A new program
// has to be added by hand.
const std::vector<const ShaderSource*>& AllShaders() {
  static const std::vector<const ShaderSource*> all{&kMeshShader, &kMeshSoftShadowShader, &kShadowShader, &kInterfaceShader,
                                                    &kUpscaleShader, &kEdgeSmoothShader, &kSkyShader, &kWaterShader};
  return all;
}

// The caller owns the program returned. Each early return first deletes what was made before it,
// so a failure leaves no shader or program behind.
GLuint LinkProgram(const ShaderSource& src, const char* header, std::string& error) {
  GLuint v = Compile(GL_VERTEX_SHADER, header, src.vertex, src.name, error);
  if (!v) return 0;
  GLuint f = Compile(GL_FRAGMENT_SHADER, header, src.fragment, src.name, error);
  if (!f) {
    gl::DeleteShader(v);
    return 0;
  }
  GLuint p = gl::CreateProgram();
  gl::AttachShader(p, v);
  gl::AttachShader(p, f);
  gl::LinkProgram(p);
  // Deleting an attached shader only marks it: GL frees it when the program goes. Doing it here,
  // before the link status is checked, covers both outcomes, and deleting the program later is
  // enough to release everything.
  gl::DeleteShader(v);
  gl::DeleteShader(f);
  GLint ok = 0;
  gl::GetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    gl::GetProgramInfoLog(p, sizeof log, nullptr, log);
    error = std::string("the ") + src.name + " shaders do not link: " + log;
    gl::DeleteProgram(p);
    return 0;
  }
  return p;
}

}  // namespace pelangi::render
