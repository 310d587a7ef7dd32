/*
 * Draws the ready-made paints as square pictures and gives body and glass meshes the matching
 * texture coordinates. A design is a function from a Spot to a colour; Paint walks the texels,
 * turns each into a Spot by its band and asks the design for the colour. MapBodyUvs makes the
 * opposite trip, from a vertex to a band, so the two share the band limits and must change
 * together. RegisterLiveries sends the designs through Paint and registers each result under its
 * place in the list.
 */
#include "content/assets/liveries.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace pelangi::content {
namespace {

constexpr float kLeftTop = 0.40f, kRightTop = 0.80f, kTopTop = 0.97f;
constexpr int kSize = 512;
// Design space: a side is kSideLength units long and 1 unit tall (about 0.9 m a unit), so round
// shapes drawn in it come out round on the body.
constexpr float kSideLength = 5.f;
constexpr float kTopWidth = 2.f;
constexpr float kPi = 3.14159265f;

Color Rgb(int r, int g, int b) { return Color(float(r) / 255.f, float(g) / 255.f, float(b) / 255.f, 1.f); }
Color Mix(const Color& a, const Color& b, float t) { return a + (b - a) * std::clamp(t, 0.f, 1.f); }
// e0 and e1 must differ, since their distance is the divisor. Halfway between them the result is
// 0.5 * 0.5 * (3 - 1) = 0.5.
float Smooth(float e0, float e1, float x) {
  float t = std::clamp((x - e0) / (e1 - e0), 0.f, 1.f);
  return t * t * (3.f - 2.f * t);
}
float Fract(float x) { return x - std::floor(x); }

// Scrambles a lattice point and a seed into a repeatable value from 0 to 1, both ends included.
// The products overflow, which is well defined only because they are unsigned; negative
// coordinates wrap too.
float Hash(int x, int y, int seed) {
  uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return float((h ^ (h >> 16)) & 0xFFFFFFu) / float(0xFFFFFF);
}
float ValueNoise(float x, float y, int seed) {
  int ix = int(std::floor(x)), iy = int(std::floor(y));
  float fx = x - float(ix), fy = y - float(iy);
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  float a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed), c = Hash(ix, iy + 1, seed),
        d = Hash(ix + 1, iy + 1, seed);
  return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
}
// Adds four octaves, each half as strong and about twice as fine as the last. The weights 0.5,
// 0.25, 0.125 and 0.0625 sum to 0.9375, the ceiling to bear in mind when picking thresholds. Each
// octave has its own seed, so the layers do not repeat one pattern.
float Fbm(float x, float y, int seed) {
  float sum = 0, amp = 0.5f;
  for (int o = 0; o < 4; ++o) {
    sum += amp * ValueNoise(x, y, seed + o * 17);
    x *= 2.03f;
    y *= 2.03f;
    amp *= 0.5f;
  }
  return sum;
}

// A point of the body in design space: the face, X along the body from the rear (0) to the
// front (kSideLength on the sides, the same on the top), Y up the side (0..1) or across the
// top (0..kTopWidth).
struct Spot {
  BodyFace face;
  float X, Y;
  float s() const { return X / kSideLength; }
};
using Design = std::function<Color(const Spot&)>;

// Ink of a word laid on a side, centred at (cx, cy) in design units, height tall.
struct Word {
  TextCoverage ink;
  // Gives 0 outside the ink, so a design can sample anywhere without testing the word's extent.
  // The width follows from the height: ink 50 rows tall at height 0.26 makes each texel 0.0052
  // units in both directions.
  float Sample(float X, float Y, float cx, float cy, float height) const {
    if (ink.width <= 0 || ink.height <= 0) return 0.f;
    const float scale = height / float(ink.height);
    const float tx = (X - cx) / scale + float(ink.width) * 0.5f;
    const float ty = (cy - Y) / scale + float(ink.height) * 0.5f;
    const int x = int(std::floor(tx)), y = int(std::floor(ty));
    if (x < 0 || y < 0 || x >= ink.width || y >= ink.height) return 0.f;
    return ink.coverage[size_t(y) * size_t(ink.width) + size_t(x)];
  }
};

// Samples at texel centres and stretches each band to the design's own range: v = 0.6 gives Y =
// (0.6 - 0.4) / 0.4 = 0.5 on the right side.
std::shared_ptr<Texture2D> Paint(const std::string& name, const Design& design) {
  auto tex = std::make_shared<Texture2D>(kSize, kSize, Color(1.f));
  tex->name = name;
  for (int py = 0; py < kSize; ++py) {
    // Row 0 is the top of the picture while v counts from the bottom, so the first rows get v >=
    // kTopTop, match no band and stay white.
    const float v = 1.f - (float(py) + 0.5f) / float(kSize);
    for (int px = 0; px < kSize; ++px) {
      const float u = (float(px) + 0.5f) / float(kSize);
      Color c(1.f);
      if (v < kLeftTop) {
        // u grows toward the rear in this band, so it is turned round to let X count from the rear
        // as on the other faces.
        c = design({BodyFace::Left, (1.f - u) * kSideLength, v / kLeftTop});
      } else if (v < kRightTop) {
        c = design({BodyFace::Right, u * kSideLength, (v - kLeftTop) / (kRightTop - kLeftTop)});
      } else if (v < kTopTop) {
        c = design({BodyFace::Top, u * kSideLength, (v - kRightTop) / (kTopTop - kRightTop) * kTopWidth});
      }
      c.a = 1.f;
      tex->SetPixel(px, py, c);
    }
  }
  tex->Apply();
  return tex;
}

// ---- the designs --------------------------------------------------------------------------------

Color RacingStripes(const Spot& p) {
  const Color base = Rgb(28, 72, 196), white = Rgb(246, 246, 246);
  if (p.face == BodyFace::Top) {
    const float a = std::fabs(p.Y - kTopWidth * 0.5f);
    return (a > 0.08f && a < 0.3f) ? white : base;
  }
  return (p.Y > 0.58f && p.Y < 0.66f) || (p.Y > 0.7f && p.Y < 0.74f) ? white : base;
}

Color Flames(const Spot& p) {
  const Color base = Rgb(22, 22, 28);
  const float s = p.s();
  const float across = p.face == BodyFace::Top ? p.Y / kTopWidth : p.Y;
  // Tongues licking back from the front, each a little different.
  const float wave = std::fabs(std::sin(across * kPi * 4.f + 0.6f)) * 0.28f +
                     0.06f * std::sin(across * 23.f);
  // wave stays within about -0.06 to 0.34, so the flames begin between 0.44 and 0.84 of the length
  // and the front end is burning at any height.
  const float edge = 0.5f + wave;
  if (s < edge) return base;
  const float t = (s - edge) / std::max(1.f - edge, 0.05f);
  Color flame = t < 0.5f ? Mix(Rgb(214, 36, 18), Rgb(255, 128, 20), t * 2.f)
                         : Mix(Rgb(255, 128, 20), Rgb(255, 226, 70), (t - 0.5f) * 2.f);
  return Mix(Rgb(255, 240, 170), flame, Smooth(0.f, 0.04f, s - edge));
}

Color Camouflage(const Spot& p) {
  const float n = Fbm(p.X * 1.3f, p.Y * 1.3f + (p.face == BodyFace::Top ? 9.f : 0.f), 11);
  if (n < 0.38f) return Rgb(58, 72, 40);
  if (n < 0.5f) return Rgb(104, 118, 66);
  if (n < 0.62f) return Rgb(132, 106, 70);
  return Rgb(36, 38, 30);
}

// Kawung: four oval petals around each crossing, a classic batik motif.
Color Batik(const Spot& p) {
  const Color cloth = Rgb(238, 222, 186), petal = Rgb(120, 66, 28), dark = Rgb(44, 36, 70);
  const float cell = 0.42f;
  const float cx = Fract(p.X / cell) - 0.5f, cy = Fract(p.Y / cell) - 0.5f;
  // Petals lie along the cell's diagonals, meeting at its corners.
  float best = 1e9f;
  for (float sx : {-1.f, 1.f})
    for (float sy : {-1.f, 1.f}) {
      const float qx = cx - sx * 0.25f, qy = cy - sy * 0.25f;
      // Splits the offset from the petal's centre into lengths along and across its diagonal;
      // 0.7071 (1 / sqrt 2) scales (sx, sy) to unit length. The squares over the squared half-axes
      // add up to 1 on the oval's rim, so the smallest of the four sums tells petal from cloth.
      const float along = (qx * sx + qy * sy) * 0.7071f, side = (qx * sy - qy * sx) * 0.7071f;
      best = std::min(best, (along * along) / (0.2f * 0.2f) + (side * side) / (0.11f * 0.11f));
    }
  if (best < 0.55f) return dark;
  if (best < 1.f) return petal;
  if (cx * cx + cy * cy < 0.004f) return dark;
  return cloth;
}

Color RacingNumber(const Spot& p, const Word& number) {
  const Color base = Rgb(244, 244, 240), red = Rgb(210, 24, 36), ink = Rgb(20, 20, 24);
  if (p.face == BodyFace::Top) return std::fabs(p.Y - kTopWidth * 0.5f) < 0.22f ? red : base;
  // Tested before the disc, so the red band covers the foot of the ring, which reaches down to 0.6
  // - 0.4 = 0.2.
  if (p.Y < 0.26f) return red;
  const float dx = p.X - kSideLength * 0.5f, dy = p.Y - 0.6f;
  const float r = std::sqrt(dx * dx + dy * dy);
  if (r < 0.36f) {
    const float a = number.Sample(p.X, p.Y, kSideLength * 0.5f, 0.6f, 0.52f);
    return Mix(base, ink, a);
  }
  if (r < 0.4f) return ink;
  return base;
}

Color TwoTone(const Spot& p) {
  const Color cream = Rgb(246, 240, 226), teal = Rgb(0, 124, 128), gold = Rgb(214, 170, 60);
  if (p.face == BodyFace::Top) return cream;
  if (p.Y > 0.5f && p.Y < 0.54f) return gold;
  return p.Y > 0.52f ? cream : teal;
}

Color Rainbow(const Spot& p) {
  static const Color bands[] = {Rgb(228, 40, 46), Rgb(246, 134, 30), Rgb(250, 214, 40), Rgb(70, 180, 80),
                                Rgb(40, 140, 220), Rgb(70, 70, 190), Rgb(150, 70, 180)};
  const float t = (p.face == BodyFace::Top ? p.X * 0.8f + p.Y * 0.4f : p.X * 0.8f + p.Y * 1.2f) - 1.2f;
  if (t < 0.f || t > 2.1f) return Rgb(250, 250, 252);
  // Seven bands of 0.3 fill 0 to 2.1. The test above lets t = 2.1 itself through, where the
  // division may give 7, so the index is capped at 6.
  return bands[std::min(6, int(t / 0.3f))];
}

Color Checkered(const Spot& p) {
  const Color red = Rgb(200, 20, 30);
  const float s = p.s();
  const float cell = 0.22f;
  const bool white = (int(std::floor(p.X / cell)) + int(std::floor(p.Y / cell))) % 2 == 0;
  const Color check = white ? Rgb(248, 248, 248) : Rgb(18, 18, 18);
  // The flag waves out toward the front; a thin white line closes it.
  const float edge = 0.32f + 0.04f * std::sin(p.Y * 6.f);
  if (s < edge) return check;
  if (s < edge + 0.015f) return Rgb(248, 248, 248);
  return red;
}

Color PolkaDots(const Spot& p) {
  const Color pink = Rgb(240, 110, 160), white = Rgb(255, 246, 250);
  const float cell = 0.42f;
  const float row = std::floor(p.Y / cell);
  // Odd rows move half a cell along, which sets their dots between those of the rows beside them.
  const float x = p.X / cell + (int(row) % 2 ? 0.5f : 0.f);
  const float dx = Fract(x) - 0.5f, dy = Fract(p.Y / cell) - 0.5f;
  return dx * dx + dy * dy < 0.09f ? white : pink;
}

Color Tiger(const Spot& p) {
  const Color orange = Rgb(236, 128, 24), black = Rgb(24, 18, 14);
  const float y = p.face == BodyFace::Top ? p.Y * 0.5f : p.Y;
  const float w = std::sin(p.X * 4.2f + 1.4f * std::sin(y * 5.f + p.X)) + 0.25f * std::sin(p.X * 11.f);
  // Stripes taper toward the middle of the side.
  const float width = 0.55f + 0.35f * std::fabs(y - 0.5f);
  // The threshold is 0.78 at y = 0.5 and 0.71 at y = 0 or 1; the lower it is, the more of each
  // wave turns black.
  return w > 1.f - width * 0.4f ? black : orange;
}

Color Lightning(const Spot& p) {
  const Color grey = Rgb(46, 48, 56), yellow = Rgb(255, 214, 20);
  const bool top = p.face == BodyFace::Top;
  const float zig = 2.f * std::fabs(Fract(p.X * 0.7f) - 0.5f) - 0.5f;  // -0.5..0.5
  const float line = (top ? kTopWidth * 0.5f : 0.5f) + zig * (top ? 0.5f : 0.34f);
  const float d = std::fabs(p.Y - line);
  if (d < 0.06f) return yellow;
  if (d < 0.08f) return Rgb(250, 250, 250);
  return grey;
}

// A retro sun going down behind bands, over a dusk sky.
Color Sunset(const Spot& p) {
  const Color low = Rgb(255, 140, 40), high = Rgb(96, 40, 140);
  if (p.face == BodyFace::Top) return Mix(high, Rgb(60, 24, 96), p.Y / kTopWidth);
  Color sky = Mix(low, high, p.Y);
  const float dx = p.X - kSideLength * 0.5f, dy = p.Y - 0.35f;
  if (dx * dx + dy * dy < 0.45f * 0.45f && p.Y > 0.12f) {
    // Below the sun's centre each period of 1/14 unit loses a slice to the sky. The slice grows
    // from 0.3 of the period at Y = 0.35 to about 0.65 at Y = 0.12, so the gaps widen downward.
    const bool cut = p.Y < 0.35f && Fract(p.Y * 14.f) < 0.3f + (0.35f - p.Y) * 1.5f;
    if (!cut) return Mix(Rgb(255, 226, 70), Rgb(255, 80, 110), 1.f - (p.Y - 0.12f) / 0.68f);
  }
  return sky;
}

Color Taxi(const Spot& p, const Word& word) {
  const Color yellow = Rgb(250, 200, 20), ink = Rgb(20, 20, 20);
  if (p.face == BodyFace::Top) return yellow;
  if (p.Y > 0.44f && p.Y < 0.56f) {
    const float cell = 0.06f;
    // Rows count from the band's lower edge, so its height of 0.12 holds exactly two rows of 0.06.
    const bool white = (int(std::floor(p.X / cell)) + int(std::floor((p.Y - 0.44f) / cell))) % 2 == 0;
    return white ? Rgb(250, 250, 250) : ink;
  }
  const float a = word.Sample(p.X, p.Y, kSideLength * 0.5f, 0.74f, 0.26f);
  return Mix(yellow, ink, a);
}

Color MerahPutih(const Spot& p) {
  const Color red = Rgb(206, 17, 38), white = Rgb(248, 248, 248);
  if (p.face == BodyFace::Top) return red;
  return p.Y > 0.5f ? red : white;
}

Color CarbonFibre(const Spot& p) {
  const float cell = 0.06f;
  const int ix = int(std::floor(p.X / cell)), iy = int(std::floor(p.Y / cell));
  const float fx = Fract(p.X / cell), fy = Fract(p.Y / cell);
  const bool warp = (ix + iy) % 2 == 0;
  const float sheen = warp ? 0.5f + 0.5f * std::sin(fy * kPi) : 0.5f + 0.5f * std::sin(fx * kPi);
  Color c = Mix(Rgb(18, 18, 20), Rgb(70, 72, 78), sheen * (warp ? 0.9f : 0.6f));
  if (p.face != BodyFace::Top && p.Y > 0.62f && p.Y < 0.66f) return Rgb(220, 30, 30);
  return c;
}

}  // namespace

// ---- the layout ---------------------------------------------------------------------------------

void MapBodyUvs(Mesh& body) {
  body.RecalculateBounds();
  const Bounds& b = body.bounds();
  // The floor keeps the division below finite for a mesh that is flat along an axis.
  const glm::vec3 size = glm::max(b.size(), glm::vec3(1e-3f));
  body.uvs.resize(body.positions.size());
  for (size_t i = 0; i < body.positions.size(); ++i) {
    const glm::vec3 q = (body.positions[i] - b.min) / size;  // 0..1 in each axis
    // A vertex without a normal counts as facing up and so goes to the top band.
    const glm::vec3 n = i < body.normals.size() ? body.normals[i] : glm::vec3(0, 1, 0);
    glm::vec2 uv;
    // The normal picks the band and the place in the bounds picks the spot in it: a right-side
    // vertex at half height gets v = 0.4 + 0.5 * 0.4 = 0.6. Front and back faces have normals
    // along z and fall through to the last case.
    if (n.x > 0.6f) uv = {q.z, kLeftTop + q.y * (kRightTop - kLeftTop)};
    else if (n.x < -0.6f) uv = {1.f - q.z, q.y * kLeftTop};
    else uv = {q.z, kRightTop + q.x * (kTopTop - kRightTop)};
    // Half a texel inside each band, so filtering never reaches the neighbouring one.
    const float pad = 1.5f / float(kSize);
    const float lo = uv.y < kLeftTop ? 0.f : uv.y < kRightTop ? kLeftTop : kRightTop;
    const float hi = uv.y < kLeftTop ? kLeftTop : uv.y < kRightTop ? kRightTop : kTopTop;
    uv.y = std::clamp(uv.y, lo + pad, hi - pad);
    uv.x = std::clamp(uv.x, pad, 1.f - pad);
    body.uvs[i] = uv;
  }
  body.Apply();
}

void MapGlassUvs(Mesh& glass) {
  glass.uvs.assign(glass.positions.size(), glm::vec2(0.5f, (kTopTop + 1.f) * 0.5f));
  glass.Apply();
}

std::shared_ptr<Texture2D> PlainLivery(const Color& body, const std::string& name) {
  constexpr int n = 64;
  auto tex = std::make_shared<Texture2D>(n, n, Color(body.r, body.g, body.b, 1.f));
  tex->name = name;
  // The glass strip lies in the first rows, as in Paint. For 64 rows that is ceil(1.92) + 1 = 3;
  // the layout is in fractions, so a small picture fits the same UVs.
  const int strip = int(std::ceil((1.f - kTopTop) * float(n))) + 1;
  for (int y = 0; y < strip; ++y)
    for (int x = 0; x < n; ++x) tex->SetPixel(x, y, Color(1.f));
  tex->Apply();
  return tex;
}

// Must equal the length of the list in RegisterLiveries, which does not check it.
int ReadyLiveryCount() { return 15; }

void RegisterLiveries() {
  // The lambdas below hold references to these two words, so the words must outlive every call of
  // the designs; Paint makes all its calls before this function returns.
  const Word number{RasterizeText("27", 96, 2)};
  const Word taxi{RasterizeText("TAKSI", 96, 2)};
  const std::vector<std::pair<const char*, Design>> designs = {
      {"RacingStripes", RacingStripes},
      {"Flames", Flames},
      {"Camouflage", Camouflage},
      {"BatikKawung", Batik},
      {"RacingNumber", [&number](const Spot& p) { return RacingNumber(p, number); }},
      {"TwoTone", TwoTone},
      {"Pelangi", Rainbow},
      {"Checkered", Checkered},
      {"PolkaDots", PolkaDots},
      {"Tiger", Tiger},
      {"Lightning", Lightning},
      {"Sunset", Sunset},
      {"Taksi", [&taxi](const Spot& p) { return Taxi(p, taxi); }},
      {"MerahPutih", MerahPutih},
      {"CarbonFibre", CarbonFibre},
  };
  for (size_t i = 0; i < designs.size(); ++i)
    Resources::Register<Texture2D>("Livery/" + std::to_string(i + 1), Paint(designs[i].first, designs[i].second));
}

}  // namespace pelangi::content
