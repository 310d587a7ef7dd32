/*
 * Paints corner ornaments for picture frames in code and registers them as "Frame/0" upward, along
 * with an empty "UI/NoFrame". Each maker starts with a transparent Canvas, lays shapes on it from
 * back to front with Fill, and turns the result into a sprite with Finish. A shape is a function
 * that is negative inside its edge, so min joins two shapes and max keeps their overlap. Later
 * fills cover earlier ones, so the order of the calls is part of each picture.
 */
#include "content/assets/frames.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace pelangi::content {
namespace {

// The makers place their art in plain pixels for this size, so changing it crops or pads the
// pictures without scaling them.
constexpr int kSide = 256;
constexpr float kPi = 3.14159265f;

Color Rgb(int r, int g, int b, float a = 1.f) { return Color(float(r) / 255.f, float(g) / 255.f, float(b) / 255.f, a); }

// Straight alpha "over".
Color Over(const Color& top, const Color& under) {
  const float a = top.a + under.a * (1.f - top.a);
  // Keeps the division below away from zero when both colours are clear. Otherwise, half-opaque
  // over half-opaque gives alpha 0.75, with the top colour weighing two thirds.
  if (a <= 1e-5f) return Color(0.f);
  const glm::vec3 c = (glm::vec3(top) * top.a + glm::vec3(under) * under.a * (1.f - top.a)) / a;
  return Color(c, a);
}

// A picture drawn with signed distances (negative inside), one pixel of soft edge.
class Canvas {
 public:
  Canvas() : px_(size_t(kSide) * kSide, Color(0.f)) {}
  void Fill(const std::function<float(float, float)>& sdf, const Color& c) {
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        // Sampling at pixel centres keeps edges on whole coordinates crisp: for an edge at 10,
        // pixel 9 gets d = 0.5 (no cover) and pixel 10 gets d = -0.5 (full cover).
        const float d = sdf(float(x) + 0.5f, float(y) + 0.5f);
        const float cover = std::clamp(0.5f - d, 0.f, 1.f);
        if (cover <= 0.f) continue;
        Color top = c;
        top.a *= cover;
        Color& dst = px_[size_t(y) * kSide + size_t(x)];
        dst = Over(top, dst);
      }
  }
  std::shared_ptr<Sprite> Finish(const std::string& name) const {
    auto tex = std::make_shared<Texture2D>(kSide, kSide, Color(0.f));
    tex->name = name;
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) tex->SetPixel(x, y, px_[size_t(y) * kSide + size_t(x)]);
    tex->mipmaps = false;
    tex->Apply();
    return Sprite::FromTexture(tex, name);
  }

 private:
  std::vector<Color> px_;
};

float Disc(float x, float y, float cx, float cy, float r) { return std::hypot(x - cx, y - cy) - r; }
// Past a corner this gives the larger of the two offsets, not the true distance (3 and 4 away
// gives 4, not 5). Fill only looks within half a pixel of the edge, so corners just stay square.
float Rect(float x, float y, float x0, float y0, float x1, float y1) {
  const float dx = std::max(x0 - x, x - x1), dy = std::max(y0 - y, y - y1);
  return std::max(dx, dy);
}
// The L of a frame: a band along the top and down the left, t thick, reaching len.
float Ell(float x, float y, float inset, float t, float len) {
  // len is the coordinate where both arms end, not their length: inset 10, t 16, len 240 covers
  // 10..26 across and 10..240 along.
  return std::min(Rect(x, y, inset, inset, len, inset + t), Rect(x, y, inset, inset, inset + t, len));
}
float Star(float x, float y, float cx, float cy, float r) {
  const float a = std::atan2(y - cy, x - cx), d = std::hypot(x - cx, y - cy);
  // fmod keeps the sign of its input, so 2.5 pi is added to lift atan2's lowest value, -pi, above
  // zero. k is then 1 at five tips and about 0.81 midway between them, which puts the outline
  // between r and about 0.76 r.
  const float k = std::cos(std::fmod(a + kPi * 2.5f, 2.f * kPi / 5.f) - kPi / 5.f);
  return d - r * (0.5f + 0.5f * k * k * k);
}
float Heart(float x, float y, float cx, float cy, float r) {
  const float u = (x - cx) / r, v = (cy - y) / r + 0.3f;
  // The heart curve's equation, not a distance; the scale on the next line only brings it near
  // pixel units. The power must stay a whole number, because the base is negative inside the unit
  // circle and a fractional power would give NaN.
  const float f = std::pow(u * u + v * v - 1.f, 3.f) - u * u * v * v * v;
  return f * r * 0.25f;
}

std::shared_ptr<Sprite> Gold() {
  Canvas c;
  c.Fill([](float x, float y) { return Ell(x, y, 10, 16, 240); }, Rgb(196, 150, 40));
  c.Fill([](float x, float y) { return Ell(x, y, 14, 6, 236); }, Rgb(250, 214, 110));
  c.Fill([](float x, float y) { return Ell(x, y, 34, 4, 200); }, Rgb(196, 150, 40));
  c.Fill([](float x, float y) { return Disc(x, y, 26, 26, 24); }, Rgb(160, 110, 20));
  c.Fill([](float x, float y) { return Disc(x, y, 26, 26, 16); }, Rgb(250, 220, 120));
  return c.Finish("Gold");
}

std::shared_ptr<Sprite> Flowers() {
  Canvas c;
  c.Fill([](float x, float y) { return Ell(x, y, 8, 8, 220); }, Rgb(70, 150, 70));
  for (auto [cx, cy, r] : {std::tuple{48.f, 48.f, 40.f}, {130.f, 26.f, 22.f}, {26.f, 130.f, 22.f}}) {
    for (int k = 0; k < 5; ++k) {
      const float a = float(k) * 2.f * kPi / 5.f;
      // Five petals 72 degrees apart reach 1.05 r from the centre, so the flower at 26 with r 22
      // still clears the picture's edge.
      c.Fill([=](float x, float y) { return Disc(x, y, cx + std::cos(a) * r * 0.55f, cy + std::sin(a) * r * 0.55f, r * 0.5f); },
             Rgb(236, 70, 110));
    }
    c.Fill([=](float x, float y) { return Disc(x, y, cx, cy, r * 0.28f); }, Rgb(255, 214, 60));
  }
  return c.Finish("Flowers");
}

std::shared_ptr<Sprite> Stars() {
  Canvas c;
  // Centre x, centre y and size. Spots off the diagonal come in mirrored pairs so that both arms
  // match.
  const float spots[][3] = {{36, 36, 30}, {100, 22, 16}, {22, 100, 16}, {160, 18, 11}, {18, 160, 11},
                            {210, 16, 7},  {16, 210, 7},  {76, 76, 10}};
  for (auto& s : spots) c.Fill([&](float x, float y) { return Star(x, y, s[0], s[1], s[2]); }, Rgb(255, 206, 40));
  return c.Finish("Stars");
}

std::shared_ptr<Sprite> Hearts() {
  Canvas c;
  const float spots[][3] = {{44, 44, 36}, {118, 24, 18}, {24, 118, 18}, {176, 18, 11}, {18, 176, 11}};
  for (auto& s : spots) c.Fill([&](float x, float y) { return Heart(x, y, s[0], s[1], s[2]); }, Rgb(240, 80, 130));
  return c.Finish("Hearts");
}

std::shared_ptr<Sprite> Rainbow() {
  Canvas c;
  const Color bands[] = {Rgb(228, 40, 46), Rgb(246, 134, 30), Rgb(250, 214, 40), Rgb(70, 180, 80),
                         Rgb(40, 140, 220), Rgb(110, 70, 190)};
  for (int k = 0; k < 6; ++k) {
    // Rings 18 wide, from 180..162 for the first band down to 90..72 for the last. Centred on (0,
    // 0), they show as a quarter circle.
    const float r1 = 180.f - float(k) * 18.f, r0 = r1 - 18.f;
    c.Fill([=](float x, float y) { const float d = std::hypot(x, y); return std::max(d - r1, r0 - d); }, bands[k]);
  }
  return c.Finish("Rainbow");
}

std::shared_ptr<Sprite> Bamboo() {
  Canvas c;
  for (int pole = 0; pole < 2; ++pole) {
    const float off = 10.f + float(pole) * 24.f;
    c.Fill([=](float x, float y) { return Rect(x, y, off, 0, off + 18, 250 - off * 2); }, Rgb(120, 170, 60));
    c.Fill([=](float x, float y) { return Rect(x, y, 0, off, 250 - off * 2, off + 18); }, Rgb(140, 190, 70));
    // Stopping 20 short of the pole's end keeps joints off the tip: the first pole ends at 230 and
    // has joints at 40, 86, 132 and 178.
    for (float n = 40; n < 230 - off * 2; n += 46) {
      c.Fill([=](float x, float y) { return Rect(x, y, off - 2, n, off + 20, n + 4); }, Rgb(80, 120, 40));
      c.Fill([=](float x, float y) { return Rect(x, y, n, off - 2, n + 4, off + 20); }, Rgb(80, 120, 40));
    }
  }
  return c.Finish("Bamboo");
}

std::shared_ptr<Sprite> BatikBand() {
  Canvas c;
  c.Fill([](float x, float y) { return Ell(x, y, 6, 34, 250); }, Rgb(120, 66, 28));
  for (float t = 20; t < 246; t += 22) {
    // Both arms' pale dots go down before either dark centre. Near the corner the two dots
    // overlap, and a later pale one would hide the other arm's centre.
    c.Fill([=](float x, float y) { return Disc(x, y, t, 23, 7); }, Rgb(238, 222, 186));
    c.Fill([=](float x, float y) { return Disc(x, y, 23, t, 7); }, Rgb(238, 222, 186));
    c.Fill([=](float x, float y) { return Disc(x, y, t, 23, 3); }, Rgb(44, 36, 70));
    c.Fill([=](float x, float y) { return Disc(x, y, 23, t, 3); }, Rgb(44, 36, 70));
  }
  return c.Finish("Batik");
}

std::shared_ptr<Sprite> Checker() {
  Canvas c;
  c.Fill([](float x, float y) { return Ell(x, y, 6, 36, 240); }, Rgb(250, 250, 250));
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 3; ++j) {
      if ((i + j) % 2) continue;
      const float a = 6.f + float(i) * 12.f, b = 6.f + float(j) * 12.f;
      // max clips the square to the band. The last column would run from 234 to 246 but is cut at
      // 240.
      c.Fill([=](float x, float y) { return std::max(Rect(x, y, a, b, a + 12, b + 12), Ell(x, y, 6, 36, 240)); }, Rgb(20, 20, 20));
      c.Fill([=](float x, float y) { return std::max(Rect(x, y, b, a, b + 12, a + 12), Ell(x, y, 6, 36, 240)); }, Rgb(20, 20, 20));
    }
  return c.Finish("Checker");
}

std::shared_ptr<Sprite> Leaves() {
  Canvas c;
  for (int k = 0; k < 7; ++k) {
    // Seven fronds fan from 0 to 90 degrees in steps of 15.
    const float a = float(k) / 6.f * kPi * 0.5f;
    const float dx = std::cos(a), dy = std::sin(a);
    c.Fill([=](float x, float y) {
      // An ellipse along the direction of the frond.
      const float along = x * dx + y * dy - 95.f, side = -x * dy + y * dx;
      // Each frond spans 5 to 185 from the corner and is 40 wide. Scaling by the short half-axis
      // gives a one-pixel edge at the sides and a softer one, about 4.5 pixels, at the tips.
      return (std::sqrt(along * along / (90.f * 90.f) + side * side / (20.f * 20.f)) - 1.f) * 20.f;
    }, k % 2 ? Rgb(40, 130, 60) : Rgb(70, 170, 80));
  }
  return c.Finish("Leaves");
}

std::shared_ptr<Sprite> Bubbles() {
  Canvas c;
  const float spots[][3] = {{40, 40, 32}, {98, 26, 18}, {26, 98, 18}, {140, 20, 12}, {20, 140, 12},
                            {86, 70, 10}, {70, 86, 8},  {180, 14, 7},  {14, 180, 7}};
  for (auto& s : spots) {
    c.Fill([&](float x, float y) { return Disc(x, y, s[0], s[1], s[2]); }, Rgb(90, 180, 240, 0.75f));
    // The highlight sits up and to the left by 0.35 of the radius, and at a quarter of the
    // bubble's size it stays wholly inside.
    c.Fill([&](float x, float y) { return Disc(x, y, s[0] - s[2] * 0.35f, s[1] - s[2] * 0.35f, s[2] * 0.25f); },
           Rgb(255, 255, 255, 0.9f));
  }
  return c.Finish("Bubbles");
}

std::shared_ptr<Sprite> Neon() {
  Canvas c;
  // Subtracting 6 grows the shape by 6 on every side, so the 10..28 band glows over 4..34 behind
  // the brighter lines.
  c.Fill([](float x, float y) { return Ell(x, y, 10, 18, 236) - 6.f; }, Rgb(0, 220, 255, 0.25f));
  c.Fill([](float x, float y) { return Ell(x, y, 14, 10, 232); }, Rgb(0, 230, 255));
  c.Fill([](float x, float y) { return Ell(x, y, 17, 4, 229); }, Rgb(220, 255, 255));
  return c.Finish("Neon");
}

std::shared_ptr<Sprite> Ribbon() {
  Canvas c;
  // x + y changes by 1.4142 per pixel across the diagonal, so dividing by that gives true distance
  // from the ribbon's middle line and 26 is its half width.
  c.Fill([](float x, float y) { return (std::fabs(x + y - 120.f) / 1.4142f) - 26.f; }, Rgb(210, 30, 40));
  c.Fill([](float x, float y) { return (std::fabs(x + y - 120.f) / 1.4142f) - 20.f; }, Rgb(240, 60, 60));
  c.Fill([](float x, float y) { return std::max((std::fabs(x + y - 120.f) / 1.4142f) - 2.f, -(x + y - 10.f)); },
         Rgb(255, 210, 80));
  return c.Finish("Ribbon");
}

}  // namespace

// Built on the first call and kept, so direct callers get the same sprite that RegisterFrames
// registers.
std::shared_ptr<Sprite> NoFrameSprite() {
  static std::shared_ptr<Sprite> none;
  if (!none) {
    auto tex = std::make_shared<Texture2D>(4, 4, Color(0.f));
    tex->name = "NoFrame";
    none = Sprite::FromTexture(tex, "NoFrame");
  }
  return none;
}

void RegisterFrames() {
  // A maker's place here is its number in the resource name, from Gold at 0 to Ribbon at 11, so
  // reordering changes which picture a number brings up. kFrameCount must equal the number of
  // makers: a larger value would leave null pointers for the loop to call.
  std::shared_ptr<Sprite> (*const makers[kFrameCount])() = {Gold,       Flowers, Stars,  Hearts,  Rainbow, Bamboo,
                                                             BatikBand, Checker, Leaves, Bubbles, Neon,    Ribbon};
  for (int i = 0; i < kFrameCount; ++i) Resources::Register<Sprite>("Frame/" + std::to_string(i), makers[i]());
  Resources::Register<Sprite>("UI/NoFrame", NoFrameSprite());
}

}  // namespace pelangi::content
