#include "content/assets/surfaces.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <mutex>

namespace pelangi::content {
namespace {

constexpr int kSize = 128;  // every tiled picture; llvmpipe samples a small one as fast as any

uint32_t Hash(int x, int y, int seed) {
  uint32_t h = uint32_t(x) * 0x8da6b343u ^ uint32_t(y) * 0xd8163841u ^ uint32_t(seed) * 0xcb1ab31fu;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return h;
}
float Rand(int x, int y, int seed) { return float(Hash(x, y, seed) & 0xffffffu) / float(0x1000000); }

// Value noise that wraps every `period` cells, so a picture built from it tiles without a seam;
// u and v run over 0..1 across the picture.
float Noise(float u, float v, int period, int seed) {
  const float x = u * float(period), y = v * float(period);
  const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
  float fx = x - float(x0), fy = y - float(y0);
  fx = fx * fx * (3.f - 2.f * fx);
  fy = fy * fy * (3.f - 2.f * fy);
  auto at = [&](int i, int j) {
    return Rand(((i % period) + period) % period, ((j % period) + period) % period, seed);
  };
  const float a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
  return (a + (b - a) * fx) * (1.f - fy) + (c + (d - c) * fx) * fy;
}
// Several octaves, 0..1.
float Fbm(float u, float v, int period, int octaves, int seed) {
  float sum = 0.f, weight = 0.5f, total = 0.f;
  for (int o = 0; o < octaves; ++o) {
    sum += weight * Noise(u, v, period << o, seed + o * 101);
    total += weight;
    weight *= 0.5f;
  }
  return sum / total;
}

float Clamp01(float x) { return std::clamp(x, 0.f, 1.f); }
Color Grey(float g) { return Color(Clamp01(g), Clamp01(g), Clamp01(g), 1.f); }
Color Mix(const Color& a, const Color& b, float t) {
  return Color(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1.f);
}
Color Scale(const Color& c, float k) { return Color(Clamp01(c.r * k), Clamp01(c.g * k), Clamp01(c.b * k), 1.f); }
// How far inside [lo, hi) x lies, smoothed over `soft` at each side: 1 inside, 0 outside.
float Inside(float x, float lo, float hi, float soft) {
  return Clamp01((x - lo) / soft + 0.5f) * Clamp01((hi - x) / soft + 0.5f);
}

std::shared_ptr<Texture2D> Draw(const char* name, int w, int h, bool repeat,
                                const std::function<Color(float u, float v, int x, int y)>& pixel) {
  auto tex = std::make_shared<Texture2D>(w, h, Color(1.f));
  tex->name = std::string("Surfaces/") + name;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      tex->SetPixel(x, y, pixel((float(x) + 0.5f) / float(w), (float(y) + 0.5f) / float(h), x, y));
  tex->repeat = repeat;
  tex->mipmaps = true;
  tex->blendMipmaps = false;
  tex->Apply();
  return tex;
}

Color Plaster(float u, float v, int, int) {
  const float blotch = Fbm(u, v, 4, 3, 11), grain = Noise(u, v, 64, 12);
  return Grey(0.86f + 0.1f * blotch + 0.05f * grain);
}

Color Brick(float u, float v, int, int) {
  constexpr int kRows = 16, kPerRow = 4;
  const float row = v * kRows;
  const int r = int(row);
  const float col = u * kPerRow + (r % 2 ? 0.5f : 0.f);
  const int c = int(std::floor(col)) % kPerRow;
  const float fr = row - float(r), fc = col - std::floor(col);
  const float mortar = 1.f - Inside(fr, 0.14f, 1.f, 0.08f) * Inside(fc, 0.035f, 1.f, 0.03f);
  const float tone = Rand(c, r, 21);
  const Color brick = Mix(Color(0.72f, 0.34f, 0.24f, 1.f), Color(0.86f, 0.5f, 0.36f, 1.f), tone);
  const Color face = Scale(brick, 0.9f + 0.14f * Noise(u, v, 32, 22) - 0.08f * fr);
  return Mix(face, Color(0.84f, 0.82f, 0.78f, 1.f), mortar);
}

Color Concrete(float u, float v, int, int) {
  // Painted render over poured concrete: faint board lines, a few stains, fine grain.
  const float line = 1.f - 0.06f * (1.f - Inside(std::fmod(v * 4.f, 1.f), 0.03f, 1.f, 0.03f));
  const float stain = Fbm(u, v, 3, 3, 31);
  return Grey((0.88f + 0.08f * stain + 0.05f * Noise(u, v, 64, 32)) * line);
}

Color RoofTiles(float u, float v, int, int) {
  constexpr int kRows = 8, kPerRow = 8;
  const float row = v * kRows;
  const int r = int(row);
  const float col = u * kPerRow + (r % 2 ? 0.5f : 0.f);
  const float fr = row - float(r), fc = col - std::floor(col);
  // Each tile is lit at its lower edge and in the shade of the row above at its top; the
  // rounded profile darkens towards its sides.
  const float profile = 0.78f + 0.22f * std::sin(fc * 3.14159f);
  const float lap = 0.62f + 0.38f * Clamp01(fr * 3.f);
  const float gap = Inside(fc, 0.03f, 0.97f, 0.04f);
  const float tone = 0.9f + 0.1f * Rand(int(std::floor(col)) % kPerRow, r, 41);
  return Grey((0.45f + 0.55f * profile * lap * tone) * (0.75f + 0.25f * gap));
}

Color MetalSheet(float u, float v, int, int) {
  const float ridge = 0.5f + 0.5f * std::cos(u * 16.f * 6.28318f);
  const float streak = Noise(u, v * 4.f, 4, 51);
  return Grey(0.74f + 0.2f * ridge + 0.06f * streak);
}

Color Asphalt(float u, float v, int x, int y) {
  const float grain = Rand(x, y, 61), fine = Noise(u, v, 32, 62);
  float g = 0.82f + 0.12f * grain + 0.08f * fine;
  // Two repair patches with straight edges, darker and smoother, and worn pale spots.
  const float p1 = Inside(u, 0.12f, 0.38f, 0.01f) * Inside(v, 0.56f, 0.7f, 0.01f);
  const float p2 = Inside(u, 0.62f, 0.8f, 0.01f) * Inside(v, 0.14f, 0.42f, 0.01f);
  const float patch = std::max(p1, p2);
  g = g * (1.f - patch) + (0.78f + 0.05f * fine) * patch;
  const float worn = Clamp01((Fbm(u, v, 4, 3, 63) - 0.62f) * 4.f);
  return Grey(g + 0.1f * worn * (1.f - patch));
}

Color Paving(float u, float v, int, int) {
  constexpr int kSlabs = 4;
  const float su = u * kSlabs, sv = v * kSlabs;
  const float fu = su - std::floor(su), fv = sv - std::floor(sv);
  const float joint = 1.f - Inside(fu, 0.025f, 0.975f, 0.02f) * Inside(fv, 0.025f, 0.975f, 0.02f);
  const float tone = 0.9f + 0.1f * Rand(int(su), int(sv), 71);
  const float g = tone * (0.92f + 0.08f * Noise(u, v, 32, 72));
  return Grey(g * (1.f - 0.2f * joint));
}

Color Grass(float u, float v, int x, int y) {
  const float clump = Fbm(u, v, 4, 3, 81), blade = Rand(x, y, 82), fine = Noise(u, v, 32, 83);
  const float g = 0.78f + 0.14f * clump + 0.08f * blade + 0.06f * fine;
  // Drier patches lean yellow, lush ones blue-green.
  const float dry = Clamp01((Fbm(u, v, 2, 2, 84) - 0.5f) * 3.f);
  return Color(Clamp01(g * (0.96f + 0.12f * dry)), Clamp01(g), Clamp01(g * (1.f - 0.18f * dry)), 1.f);
}

Color Sand(float u, float v, int x, int y) {
  // Wind ripples: bands that wander a little, over fine grain.
  const float wobble = Fbm(u, v, 2, 2, 91);
  const float ripple = 0.5f + 0.5f * std::sin((v * 12.f + std::sin(u * 6.28318f) * 0.6f + wobble * 1.5f) * 6.28318f);
  const float grain = Rand(x, y, 92);
  return Grey(0.86f + 0.07f * ripple + 0.06f * grain + 0.03f * Noise(u, v, 8, 93));
}

Color Wood(float u, float v, int, int) {
  constexpr int kPlanks = 5;
  const float pv = v * kPlanks;
  const int p = int(pv);
  const float fv = pv - float(p);
  const float gap = Inside(fv, 0.05f, 0.97f, 0.04f);
  // Grain: noise stretched along the plank, and a butt joint at a different place on each plank.
  const float grain = Noise(u, v * 4.f, 16, 101 + p);
  const float rings = 0.5f + 0.5f * std::sin((fv * 3.f + grain * 4.f) * 6.28318f);
  const float butt = Inside(std::fmod(u + Rand(p, 0, 102), 1.f), 0.01f, 1.f, 0.01f);
  const float tone = 0.88f + 0.12f * Rand(p, 1, 103);
  return Grey((0.72f + 0.16f * rings + 0.1f * grain) * tone * (0.45f + 0.55f * gap * butt));
}

Color Awning(float u, float v, int, int) {
  // Four bands per repeat, full colour and pale, with a soft fold between.
  const float band = std::fmod(u * 4.f, 1.f);
  const float pale = Inside(band, 0.5f, 1.f, 0.04f);
  const float fold = 0.94f + 0.06f * std::sin(band * 6.28318f);
  return Grey((1.f - 0.34f * pale) * fold * (0.96f + 0.04f * Noise(u, v, 16, 111)));
}

// Picture rows run from the top: v = 0 is the top edge.
Color Window(float u, float v, int, int) {
  const Color frame(0.95f, 0.95f, 0.93f, 1.f), sill(0.72f, 0.72f, 0.7f, 1.f);
  if (v > 0.88f) return Scale(sill, v > 0.94f ? 0.8f : 1.f);  // the sill, lit on top
  const float inGlass = Inside(u, 0.07f, 0.93f, 0.015f) * Inside(v, 0.07f, 0.84f, 0.015f);
  const float mullion = std::max(1.f - Inside(u, 0.47f, 0.53f, 0.015f), 0.f);
  const float transom = 1.f - Inside(v, 0.3f, 0.35f, 0.015f);
  // The sky in the glass: pale at the top, deep blue lower down, a bright diagonal streak.
  const Color sky = Mix(Color(0.78f, 0.88f, 0.96f, 1.f), Color(0.22f, 0.42f, 0.6f, 1.f), Clamp01(v * 1.2f));
  const float streak = Inside(u + v * 0.6f, 0.32f, 0.44f, 0.04f) + 0.5f * Inside(u + v * 0.6f, 0.5f, 0.55f, 0.03f);
  const Color glass = Mix(sky, Color(1.f, 1.f, 1.f, 1.f), 0.35f * streak);
  const float glassShare = inGlass * std::min(mullion, transom);
  // A thin shadow of the frame along the top of the glass.
  const Color shaded = Scale(glass, 1.f - 0.25f * Inside(v, 0.07f, 0.1f, 0.01f));
  return Mix(Scale(frame, 0.94f + 0.06f * (1.f - v)), shaded, glassShare);
}

Color ShopWindow(float u, float v, int, int) {
  const Color frame(0.3f, 0.32f, 0.35f, 1.f);
  if (v > 0.84f) return Scale(frame, 0.8f + 0.2f * Noise(u, v, 16, 121));  // kick plate
  float glassShare = Inside(u, 0.02f, 0.98f, 0.006f) * Inside(v, 0.04f, 0.82f, 0.01f);
  for (float m : {0.25f, 0.5f, 0.75f}) glassShare *= 1.f - Inside(u, m - 0.006f, m + 0.006f, 0.004f);
  // Goods on shelves behind the glass: warm blocks, then the reflection on top.
  const float shelf = std::fmod(v * 5.f, 1.f);
  const float goods = Inside(shelf, 0.35f, 0.9f, 0.05f) * (v > 0.2f ? 1.f : 0.f);
  const float hue = Rand(int(u * 20.f), int(v * 5.f), 122);
  const Color inside = Mix(Color(0.3f, 0.34f, 0.36f, 1.f),
                           Mix(Color(0.85f, 0.55f, 0.3f, 1.f), Color(0.4f, 0.6f, 0.8f, 1.f), hue), goods * 0.6f);
  const Color sky = Mix(Color(0.76f, 0.86f, 0.94f, 1.f), Color(0.3f, 0.45f, 0.58f, 1.f), Clamp01(v * 1.3f));
  const float streak = Inside(u * 0.5f + v * 0.4f, 0.2f, 0.27f, 0.03f) + Inside(u * 0.5f + v * 0.4f, 0.52f, 0.56f, 0.02f);
  const Color glass = Mix(Mix(inside, sky, 0.45f), Color(1.f, 1.f, 1.f, 1.f), 0.3f * streak);
  return Mix(frame, glass, glassShare);
}

Color Door(float u, float v, int, int) {
  // Two raised panels over two, grooves darker; a brass handle at the right.
  float g = 0.9f + 0.06f * Noise(u * 0.5f, v * 3.f, 8, 131);
  const float panelsU = Inside(u, 0.16f, 0.84f, 0.03f);
  const float upper = Inside(v, 0.1f, 0.45f, 0.02f), lower = Inside(v, 0.55f, 0.9f, 0.02f);
  const float panel = panelsU * std::max(upper, lower);
  const float rim = panelsU * (Inside(v, 0.08f, 0.12f, 0.02f) + Inside(v, 0.53f, 0.57f, 0.02f));
  g *= 1.f - 0.22f * Clamp01(rim) + 0.06f * panel;
  const float du = (u - 0.86f) * 2.f, dv = (v - 0.52f) * 4.f;  // the handle, round on a tall door
  if (du * du + dv * dv < 0.004f) return Color(1.f, 0.86f, 0.45f, 1.f);
  return Grey(g);
}

struct Entry {
  const char* name;
  float metres;
  int width, height;
  Color (*pixel)(float, float, int, int);
};
const std::array<Entry, size_t(Surface::Count)>& Table() {
  static const std::array<Entry, size_t(Surface::Count)> table{{
      {"Plain", 0.f, 0, 0, nullptr},
      {"Plaster", 3.f, kSize, kSize, Plaster},
      {"Brick", 2.f, kSize, kSize, Brick},
      {"Concrete", 4.f, kSize, kSize, Concrete},
      {"RoofTiles", 2.4f, kSize, kSize, RoofTiles},
      {"MetalSheet", 2.f, kSize, kSize, MetalSheet},
      {"Asphalt", 9.f, kSize, kSize, Asphalt},
      {"Paving", 3.f, kSize, kSize, Paving},
      {"Grass", 5.f, kSize, kSize, Grass},
      {"Sand", 6.f, kSize, kSize, Sand},
      {"Wood", 2.f, kSize, kSize, Wood},
      {"Awning", 2.4f, kSize, kSize, Awning},
      {"Window", 0.f, 64, 64, Window},
      {"ShopWindow", 0.f, 128, 64, ShopWindow},
      {"Door", 0.f, 32, 64, Door},
      {"Openings", 0.f, 0, 0, nullptr},
  }};
  return table;
}

}  // namespace

const char* SurfaceName(Surface surface) {
  return size_t(surface) < size_t(Surface::Count) ? Table()[size_t(surface)].name : "";
}

float SurfaceRepeatMetres(Surface surface) {
  return size_t(surface) < size_t(Surface::Count) ? Table()[size_t(surface)].metres : 0.f;
}

std::shared_ptr<Texture2D> SurfaceTexture(Surface surface) {
  if (surface == Surface::Plain || size_t(surface) >= size_t(Surface::Count)) return nullptr;
  static std::mutex mutex;
  static std::array<std::shared_ptr<Texture2D>, size_t(Surface::Count)> made;
  std::lock_guard<std::mutex> lock(mutex);
  auto& tex = made[size_t(surface)];
  if (!tex && surface == Surface::Openings) {
    // Shop window (128 px), window (64) and door (32) side by side, 64 px high; the last 32 px
    // stay white.
    tex = std::make_shared<Texture2D>(256, 64, Color(1.f));
    tex->name = "Surfaces/Openings";
    for (Surface part : {Surface::ShopWindow, Surface::Window, Surface::Door}) {
      const Entry& e = Table()[size_t(part)];
      const int x0 = int(OpeningCell(part).x * 256.f + 0.5f);
      for (int y = 0; y < e.height; ++y)
        for (int x = 0; x < e.width; ++x)
          tex->SetPixel(x0 + x, y, e.pixel((float(x) + 0.5f) / float(e.width), (float(y) + 0.5f) / float(e.height), x, y));
    }
    tex->repeat = false;
    tex->blendMipmaps = false;
    tex->Apply();
  } else if (!tex) {
    const Entry& e = Table()[size_t(surface)];
    tex = Draw(e.name, e.width, e.height, e.metres > 0.f, e.pixel);
  }
  return tex;
}

glm::vec2 OpeningCell(Surface surface) {
  switch (surface) {
    case Surface::ShopWindow: return {0.f, 0.5f};
    case Surface::Window: return {0.5f, 0.25f};
    case Surface::Door: return {0.75f, 0.125f};
    default: return {0.f, 0.f};
  }
}

}  // namespace pelangi::content
