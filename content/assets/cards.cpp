/*
 * Paints the greeting cards pixel by pixel from signed-distance shapes. Small builders return a
 * Shape, which pairs a distance function with a bounding box, and Painter blends it onto the
 * texture, so later fills cover earlier ones. Each picture function is a list of such fills, and
 * Entries ties it to its words and colours. CardPicture assembles one card: background, cut
 * corners, frame, picture and then words. PaintCards and RegisterCards work on runs of cards, with
 * the position in Entries serving as the card number.
 */
#include "content/assets/cards.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "content/assets/shape_distance.h"
#include "platform/engine.h"

namespace pelangi::content {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int W = kCardWidth, H = kCardHeight;

// Colour channels are given as 0 to 255, but alpha is already 0 to 1.
Color Rgb(int r, int g, int b, float a = 1.f) {
  return Color(float(r) / 255.f, float(g) / 255.f, float(b) / 255.f, a);
}

// ---- shapes in card pixels (x right, y down), each with the box it can touch -------------------

struct Shape {
  std::function<float(glm::vec2)> d;  // signed distance in pixels, negative inside
  glm::vec4 box;                      // x0, y0, x1, y1
};

glm::vec4 Grow(glm::vec4 b, float by) { return {b.x - by, b.y - by, b.z + by, b.w + by}; }
// The smallest box around both. Starting from the inverted box (1e9, 1e9, -1e9, -1e9), the first
// Join simply yields the other box.
glm::vec4 Join(glm::vec4 a, glm::vec4 b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.z, b.z), std::max(a.w, b.w)};
}

Shape Circ(glm::vec2 c, float r) {
  return {[=](glm::vec2 p) { return shape_distance::Circle(p, c, r); }, {c.x - r, c.y - r, c.x + r, c.y + r}};
}
// half is measured from the centre, so Box({128, 168}, {82, 30}) spans x 46 to 210 and y 138 to
// 198. Rounding the corners does not widen the box.
Shape Box(glm::vec2 c, glm::vec2 half, float r = 0.f) {
  return {[=](glm::vec2 p) { return shape_distance::RoundBox(p, c, half, r); },
          {c.x - half.x, c.y - half.y, c.x + half.x, c.y + half.y}};
}
// width is the full thickness, hence the half on each side: a line of width 2 from (182, 30) to
// (182, 122) gets the box 181 to 183 by 29 to 123.
Shape Seg(glm::vec2 a, glm::vec2 b, float width) {
  return {[=](glm::vec2 p) { return shape_distance::Segment(p, a, b, width); },
          Grow({std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)},
               width * 0.5f)};
}
// Subtracting round from the distance moves the edge outwards by that many pixels and rounds the
// corners, so the box grows by the same amount. The box has to be worked out before v is moved
// into the lambda.
Shape Poly(std::vector<glm::vec2> v, float round = 0.f) {
  glm::vec4 box{1e9f, 1e9f, -1e9f, -1e9f};
  for (glm::vec2 p : v) box = Join(box, {p.x, p.y, p.x, p.y});
  return {[v = std::move(v), round](glm::vec2 p) { return shape_distance::Polygon(p, v) - round; },
          Grow(box, round)};
}
Shape RingS(glm::vec2 c, float r, float thickness) {
  // r runs along the middle of the band, so r 24 with thickness 6 reaches 27 pixels from the
  // centre.
  float o = r + thickness * 0.5f;
  return {[=](glm::vec2 p) { return shape_distance::Ring(p, c, r, thickness); },
          {c.x - o, c.y - o, c.x + o, c.y + o}};
}
// The smallest distance wins, so a point inside one part is inside the whole. Filling a union
// blends each pixel once, which keeps a translucent colour even where parts overlap; separate
// fills would show darker or denser overlaps. An empty list keeps the inverted box and paints
// nothing.
Shape Union(std::vector<Shape> parts) {
  glm::vec4 box{1e9f, 1e9f, -1e9f, -1e9f};
  for (auto& s : parts) box = Join(box, s.box);
  return {[parts = std::move(parts)](glm::vec2 p) {
            float d = 1e9f;
            for (auto& s : parts) d = std::min(d, s.d(p));
            return d;
          },
          box};
}
// Inside means inside a and outside b. Cutting cannot enlarge a, so its box is kept, and it is
// copied before a is moved away.
Shape Minus(Shape a, Shape b) {
  glm::vec4 box = a.box;
  return {[a = std::move(a), b = std::move(b)](glm::vec2 p) { return std::max(a.d(p), -b.d(p)); },
          box};
}
// Turned by degrees (clockwise on the card) about c.
Shape Turn(Shape s, glm::vec2 c, float degrees) {
  // The shape itself stays put: each sampled point is turned the opposite way before the distance
  // is taken, hence the minus sign.
  float a = -degrees * kPi / 180.f, cs = std::cos(a), sn = std::sin(a);
  // The farthest box corner sets a square around c that holds the shape at any angle. A box with
  // half sides of 26 turned about its own centre gets 26 * 1.414, about 36.8 pixels each way.
  float reach = 0.f;
  for (glm::vec2 corner : {glm::vec2(s.box.x, s.box.y), glm::vec2(s.box.z, s.box.y),
                           glm::vec2(s.box.x, s.box.w), glm::vec2(s.box.z, s.box.w)})
    reach = std::max(reach, glm::length(corner - c));
  return {[f = std::move(s.d), c, cs, sn](glm::vec2 p) { return f(shape_distance::TurnAbout(p, c, cs, sn)); },
          {c.x - reach, c.y - reach, c.x + reach, c.y + reach}};
}
// A five-pointed star.
Shape Star(glm::vec2 c, float r, float inner = 0.45f, float turnDeg = 0.f) {
  std::vector<glm::vec2> v;
  // Ten corners, 36 degrees apart, alternate between the outer and inner radius. Because y points
  // down, -cos puts the first one at the top: for Star({170, 70}, 16) it is (170, 54), and the
  // next lies 7.2 pixels from the centre at about (174.2, 64.2).
  for (int i = 0; i < 10; ++i) {
    float a = (float(i) * 36.f + turnDeg) * kPi / 180.f;
    float rr = i % 2 == 0 ? r : r * inner;
    v.push_back(c + glm::vec2(std::sin(a), -std::cos(a)) * rr);
  }
  return Poly(v);
}
// Two circles make the lobes and a slightly rounded triangle makes the point, all scaled by s.
// Heart({128, 82}, 30) has lobes of radius 16.5 at (113, 74.5) and (143, 74.5), and its triangle
// ends at (128, 116.5) before rounding.
Shape Heart(glm::vec2 c, float s) {
  return Union({Circ(c + glm::vec2(-0.5f, -0.25f) * s, 0.55f * s),
                Circ(c + glm::vec2(0.5f, -0.25f) * s, 0.55f * s),
                Poly({c + glm::vec2(-1.02f, 0.f) * s, c + glm::vec2(1.02f, 0.f) * s,
                      c + glm::vec2(0.f, 1.15f) * s},
                     0.04f * s)});
}

// ---- painting ---------------------------------------------------------------------------------

using shape_distance::Over;

// Keeps a reference to the texture, which therefore has to outlive the painter. Drawing changes
// the pixels directly, so the order of calls is the order of layers.
class Painter {
 public:
  explicit Painter(Texture2D& t) : t_(t) {}
  // Anti-aliased: half a pixel of blend on each side of the edge.
  void Fill(const Shape& s, const Color& color) {
    // The box is widened by a pixel for the soft edge and then clipped to the texture, so a shape
    // may hang over the border. A box that is too small would cut the shape off, as no pixel
    // outside it is tested.
    int x0 = std::max(0, int(std::floor(s.box.x)) - 1), y0 = std::max(0, int(std::floor(s.box.y)) - 1);
    int x1 = std::min(t_.width() - 1, int(std::ceil(s.box.z)) + 1);
    int y1 = std::min(t_.height() - 1, int(std::ceil(s.box.w)) + 1);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        // Sampled at the pixel's centre: a distance of -0.5 or less gives full cover, 0 gives
        // half, 0.25 gives a quarter, and 0.5 or more gives none.
        float cov = std::clamp(0.5f - s.d({float(x) + 0.5f, float(y) + 0.5f}), 0.f, 1.f);
        if (cov <= 0.f) continue;
        Color c = color;
        // Cover scales the colour's own alpha, so translucent colours stay translucent and still
        // get soft edges.
        c.a *= cov;
        t_.SetPixel(x, y, Over(c, t_.GetPixel(x, y)));
      }
  }
  // Words centred on (cx, cy), shrunk to fit maxWidth.
  void Words(const std::string& text, float cx, float cy, int pixelHeight, const Color& color,
             float maxWidth) {
    TextCoverage ink = RasterizeText(text, pixelHeight, 1);
    // Shrinks once, in proportion to the measured width: 30-pixel text that is 275 wide with room
    // for 220 is redrawn at 30 * 220 / 275 = 24. Height never goes below 10, so very long text can
    // still be wider than asked.
    if (ink.width > int(maxWidth) && pixelHeight > 10) {
      int smaller = std::max(10, int(float(pixelHeight) * maxWidth / float(ink.width)));
      ink = RasterizeText(text, smaller, 1);
    }
    // Centres the measured ink: 101 pixels around x 128 would start at 77.5, which rounds to 78.
    int ox = int(std::lround(cx - float(ink.width) * 0.5f));
    int oy = int(std::lround(cy - float(ink.height) * 0.5f));
    for (int y = 0; y < ink.height; ++y)
      for (int x = 0; x < ink.width; ++x) {
        int px = ox + x, py = oy + y;
        // Ink beyond the texture is dropped, which covers text that stayed too wide at the
        // smallest height.
        if (px < 0 || py < 0 || px >= t_.width() || py >= t_.height()) continue;
        // Coverage is stored row by row, ink.width values to a row.
        float cov = ink.coverage[size_t(y) * size_t(ink.width) + size_t(x)];
        if (cov <= 0.f) continue;
        Color c = color;
        c.a *= cov;
        t_.SetPixel(px, py, Over(c, t_.GetPixel(px, py)));
      }
  }
  // Replaces pixels without blending, so it has to come before other drawing. Dividing by the
  // height minus one gives the last row exactly the bottom colour; the texture needs at least two
  // rows.
  void Gradient(const Color& top, const Color& bottom) {
    for (int y = 0; y < t_.height(); ++y) {
      Color c = glm::mix(top, bottom, float(y) / float(t_.height() - 1));
      for (int x = 0; x < t_.width(); ++x) t_.SetPixel(x, y, c);
    }
  }

 private:
  Texture2D& t_;
};

// ---- the pictures: each draws in the upper part of the card, around (128, 118) ------------------

using Picture = void (*)(Painter&);
const glm::vec2 C{128.f, 118.f};

void Cake(Painter& p) {
  p.Fill(Box({128, 168}, {82, 30}, 10), Rgb(240, 170, 190));
  p.Fill(Box({128, 122}, {62, 24}, 10), Rgb(252, 232, 210));
  // The circles hang below a straight strip as drips, reaching y 152 or 156, and hide the seam
  // where the upper tier meets the lower one at y 138 to 146.
  p.Fill(Union({Circ({78, 142}, 10), Circ({103, 146}, 10), Circ({128, 142}, 10), Circ({153, 146}, 10),
                Circ({178, 142}, 10), Box({128, 138}, {62, 6})}),
         Rgb(250, 250, 250));
  p.Fill(Box({128, 200}, {100, 5}, 3), Rgb(170, 120, 80));
  // Candles stand at x 100, 128 and 156. Each ends at y 98, the top edge of the upper tier, and
  // the middle one is blue.
  for (int i = 0; i < 3; ++i) {
    float x = 100.f + 28.f * float(i);
    p.Fill(Box({x, 82}, {5, 16}, 2), i == 1 ? Rgb(110, 180, 240) : Rgb(250, 120, 120));
    p.Fill(Poly({{x, 50}, {x + 7, 64}, {x, 70}, {x - 7, 64}}, 1), Rgb(255, 190, 40));
  }
  for (glm::vec2 c : {glm::vec2{74, 170}, glm::vec2{112, 176}, glm::vec2{150, 168}, glm::vec2{186, 176}})
    p.Fill(Circ(c, 5), Rgb(250, 250, 250));
}
void CrescentKetupat(Painter& p) {
  // The cutting circle is offset up and to the right, which leaves a crescent that is thickest at
  // the lower left, about 37 pixels.
  p.Fill(Minus(Circ({110, 110}, 58), Circ({136, 96}, 50)), Rgb(255, 214, 90));
  p.Fill(Star({170, 70}, 16), Rgb(255, 236, 150));
  // a woven rice-cake diamond hanging on a string
  p.Fill(Seg({182, 30}, {182, 122}, 2), Rgb(120, 90, 40));
  p.Fill(Turn(Box({182, 150}, {26, 26}, 3), {182, 150}, 45), Rgb(120, 170, 60));
  // Strips 13 pixels apart turn with the diamond about the same centre; the second loop turns them
  // the other way for the woven look.
  for (int i = -1; i <= 1; ++i)
    p.Fill(Turn(Box({182.f + float(i) * 13.f, 150}, {2, 28}), {182, 150}, 45), Rgb(210, 220, 120));
  for (int i = -1; i <= 1; ++i)
    p.Fill(Turn(Box({182.f + float(i) * 13.f, 150}, {2, 28}), {182, 150}, -45), Rgb(210, 220, 120));
}
void Flowers(Painter& p) {
  p.Fill(Poly({{96, 200}, {160, 200}, {180, 140}, {76, 140}}, 4), Rgb(250, 250, 250, 0.95f));
  const std::array<std::pair<glm::vec2, Color>, 4> heads = {
      std::pair{glm::vec2{98, 96}, Rgb(240, 90, 120)}, std::pair{glm::vec2{152, 88}, Rgb(255, 170, 60)},
      std::pair{glm::vec2{126, 60}, Rgb(190, 110, 220)}, std::pair{glm::vec2{128, 118}, Rgb(250, 210, 60)}};
  // The stems get their own loop before the heads; in a shared loop, a later stem could run across
  // an earlier flower.
  for (auto& [c, col] : heads) p.Fill(Seg(c, {128, 180}, 5), Rgb(60, 150, 70));
  for (auto& [c, col] : heads) {
    // Six petals sit 13 pixels from the centre, which also puts neighbours 13 pixels apart; with a
    // radius of 10 they overlap and leave no gap.
    for (int k = 0; k < 6; ++k) {
      float a = float(k) * kPi / 3.f;
      p.Fill(Circ(c + glm::vec2(std::cos(a), std::sin(a)) * 13.f, 10), col);
    }
    p.Fill(Circ(c, 8), Rgb(255, 240, 170));
  }
  p.Fill(Poly({{116, 150}, {140, 150}, {150, 170}, {106, 170}}, 2), Rgb(230, 60, 80));
}
void Clover(Painter& p) {
  // One heart above C, its point almost touching C, is turned by 0, 90, 180 and 270 degrees about
  // C. The small disc filled later hides the place where the points meet.
  for (int k = 0; k < 4; ++k)
    p.Fill(Turn(Heart({128, 82}, 30), C, float(k) * 90.f), Rgb(60, 170, 80));
  p.Fill(Seg({128, 120}, {150, 196}, 8), Rgb(40, 130, 60));
  p.Fill(Circ(C, 9), Rgb(40, 140, 60));
  p.Fill(Star({196, 56}, 14), Rgb(255, 220, 80));
  p.Fill(Star({60, 170}, 10), Rgb(255, 220, 80));
}
void Mortarboard(Painter& p) {
  p.Fill(Poly({{70, 140}, {186, 140}, {176, 180}, {80, 180}}, 4), Rgb(40, 40, 60));
  // Painted after the cap's base, so the board covers its upper edge. The tassel's cord and tuft
  // follow on top.
  p.Fill(Poly({{128, 70}, {226, 112}, {128, 152}, {30, 112}}, 3), Rgb(30, 30, 46));
  p.Fill(Circ({128, 112}, 7), Rgb(255, 200, 60));
  p.Fill(Seg({128, 112}, {206, 136}, 4), Rgb(255, 200, 60));
  p.Fill(Seg({206, 136}, {206, 178}, 5), Rgb(255, 200, 60));
  p.Fill(Poly({{198, 176}, {214, 176}, {218, 196}, {194, 196}}, 2), Rgb(255, 200, 60));
  // a rolled diploma with its ribbon
  p.Fill(Turn(Box({80, 196}, {44, 10}, 9), {80, 196}, -12), Rgb(250, 246, 230));
  // Turned by the same angle about the same point as the roll, which keeps the ribbon square to
  // it.
  p.Fill(Turn(Box({80, 196}, {4, 12}), {80, 196}, -12), Rgb(220, 40, 60));
}
void Sun(Painter& p) {
  // Twelve rays at 30-degree steps run from 54 to 80 pixels, clear of the disc of radius 46.
  for (int k = 0; k < 12; ++k) {
    float a = float(k) * kPi / 6.f;
    glm::vec2 d(std::cos(a), std::sin(a));
    p.Fill(Seg(C + d * 54.f, C + d * 80.f, 9), Rgb(255, 180, 40));
  }
  p.Fill(Circ(C, 46), Rgb(255, 210, 60));
  p.Fill(Circ({112, 108}, 6), Rgb(90, 60, 30));
  p.Fill(Circ({144, 108}, 6), Rgb(90, 60, 30));
  // The box removes the ring from y 90 to 122, so just its lower arc is left as a smile.
  p.Fill(Minus(RingS({128, 118}, 24, 6), Box({128, 106}, {40, 16})), Rgb(90, 60, 30));
  p.Fill(Circ({100, 130}, 8), Rgb(255, 150, 120, 0.7f));
  p.Fill(Circ({156, 130}, 8), Rgb(255, 150, 120, 0.7f));
}
void Fireworks(Painter& p) {
  const std::array<std::pair<glm::vec2, Color>, 3> bursts = {
      std::pair{glm::vec2{92, 92}, Rgb(255, 220, 80)}, std::pair{glm::vec2{172, 78}, Rgb(255, 110, 150)},
      std::pair{glm::vec2{150, 160}, Rgb(120, 220, 255)}};
  for (auto& [c, col] : bursts) {
    // Each burst has twelve spokes from 12 to 40 pixels out, each ending in a dot centred at 46.
    for (int k = 0; k < 12; ++k) {
      float a = float(k) * kPi / 6.f;
      glm::vec2 d(std::cos(a), std::sin(a));
      p.Fill(Seg(c + d * 12.f, c + d * 40.f, 4), col);
      p.Fill(Circ(c + d * 46.f, 3.5f), col);
    }
    p.Fill(Circ(c, 6), Rgb(255, 255, 255));
  }
  for (glm::vec2 s : {glm::vec2{40, 40}, glm::vec2{216, 150}, glm::vec2{60, 180}, glm::vec2{210, 30}})
    p.Fill(Star(s, 7), Rgb(255, 255, 255));
}
void Tree(Painter& p) {
  p.Fill(Box({128, 192}, {12, 14}), Rgb(120, 80, 40));
  // Tiers widen downwards, with half widths of 40, 62 and 84. They overlap, spanning y 36 to 116,
  // 74 to 154 and 112 to 192, and each lower tier is painted over the one above.
  for (int k = 0; k < 3; ++k) {
    float y = 70.f + float(k) * 38.f, w = 40.f + float(k) * 22.f;
    p.Fill(Poly({{128, y - 34}, {128 + w, y + 46}, {128 - w, y + 46}}, 4), Rgb(40, 140, 70));
  }
  p.Fill(Star({128, 40}, 18), Rgb(255, 215, 60));
  const std::array<std::pair<glm::vec2, Color>, 6> balls = {
      std::pair{glm::vec2{110, 96}, Rgb(230, 50, 60)}, std::pair{glm::vec2{146, 110}, Rgb(255, 200, 60)},
      std::pair{glm::vec2{96, 142}, Rgb(80, 160, 250)}, std::pair{glm::vec2{140, 150}, Rgb(230, 50, 60)},
      std::pair{glm::vec2{172, 170}, Rgb(255, 200, 60)}, std::pair{glm::vec2{84, 176}, Rgb(250, 250, 250)}};
  for (auto& [c, col] : balls) p.Fill(Circ(c, 7), col);
}
void AppleBook(Painter& p) {
  p.Fill(Box({128, 178}, {88, 14}, 4), Rgb(50, 100, 190));
  // The pages are the cover inset by 6 pixels on every side, so the cover shows as an even border.
  p.Fill(Box({128, 178}, {82, 8}, 2), Rgb(250, 248, 236));
  p.Fill(Box({128, 154}, {78, 12}, 4), Rgb(200, 60, 60));
  p.Fill(Box({128, 154}, {72, 6}, 2), Rgb(250, 248, 236));
  p.Fill(Union({Circ({114, 104}, 30), Circ({142, 104}, 30)}), Rgb(220, 40, 50));
  p.Fill(Circ({116, 94}, 8), Rgb(255, 140, 140, 0.8f));
  p.Fill(Seg({128, 78}, {134, 56}, 5), Rgb(110, 70, 30));
  p.Fill(Turn(Box({150, 62}, {14, 6}, 6), {150, 62}, -30), Rgb(70, 170, 70));
}
void TwoHearts(Painter& p) {
  p.Fill(Turn(Heart({102, 104}, 42), {102, 104}, -14), Rgb(240, 80, 110));
  p.Fill(Turn(Heart({160, 122}, 36), {160, 122}, 14), Rgb(255, 150, 60));
  // Shares the centre and tilt of the heart before it, so it lies inside that heart with a
  // matching outline.
  p.Fill(Turn(Heart({160, 122}, 24), {160, 122}, 14), Rgb(255, 200, 110));
}
void Trophy(Painter& p) {
  const Color gold = Rgb(245, 190, 40), dark = Rgb(200, 140, 20);
  // The handles come first, so the cup covers the parts of the rings that reach into it.
  p.Fill(RingS({82, 96}, 20, 8), gold);
  p.Fill(RingS({174, 96}, 20, 8), gold);
  p.Fill(Union({Box({128, 72}, {52, 12}), Circ({128, 82}, 50)}), gold);
  p.Fill(Box({128, 60}, {56, 6}, 3), dark);
  p.Fill(Box({128, 150}, {9, 20}), gold);
  p.Fill(Box({128, 178}, {40, 10}, 3), dark);
  p.Fill(Box({128, 196}, {52, 10}, 3), Rgb(120, 70, 40));
  p.Fill(Star({128, 94}, 22), Rgb(255, 240, 170));
}
void Flag(Painter& p) {
  p.Fill(Seg({66, 40}, {66, 210}, 7), Rgb(120, 120, 130));
  p.Fill(Circ({66, 38}, 7), Rgb(250, 210, 60));
  // a waving red-over-white flag
  auto band = [](float y0, float y1) {
    std::vector<glm::vec2> v;
    for (int i = 0; i <= 12; ++i) {
      float x = 70.f + float(i) * 11.f;
      v.push_back({x, y0 + 8.f * std::sin(float(i) * 0.55f)});
    }
    for (int i = 12; i >= 0; --i) {
      float x = 70.f + float(i) * 11.f;
      v.push_back({x, y1 + 8.f * std::sin(float(i) * 0.55f)});
    }
    return Poly(v);
  };
  p.Fill(band(52, 100), Rgb(220, 30, 40));
  p.Fill(band(100, 148), Rgb(252, 252, 252));
  p.Fill(Star({210, 186}, 10), Rgb(255, 210, 60));
  p.Fill(Star({180, 200}, 7), Rgb(255, 210, 60));
}
void House(Painter& p) {
  p.Fill(Box({128, 150}, {64, 48}, 2), Rgb(250, 236, 200));
  // Painted over the walls, whose top at y 102 disappears under the roof's lower edge.
  p.Fill(Poly({{128, 44}, {208, 108}, {48, 108}}, 4), Rgb(200, 80, 50));
  p.Fill(Box({128, 170}, {16, 28}, 3), Rgb(130, 80, 40));
  p.Fill(Circ({138, 172}, 3), Rgb(255, 210, 60));
  p.Fill(Box({92, 140}, {14, 14}, 2), Rgb(130, 200, 250));
  p.Fill(Box({164, 140}, {14, 14}, 2), Rgb(130, 200, 250));
  p.Fill(Box({128, 202}, {90, 5}, 2), Rgb(80, 170, 80));
}
void Sunrise(Painter& p) {
  p.Fill(Circ({128, 150}, 52), Rgb(255, 190, 60));
  for (int k = 0; k < 7; ++k) {
    // Angles run from 202.5 to 337.5 degrees. With y pointing down these have a negative sine, so
    // the seven rays fan out above the sun, and k = 3 points straight up.
    float a = kPi + float(k + 1) * kPi / 8.f;
    glm::vec2 d(std::cos(a), std::sin(a));
    p.Fill(Seg(glm::vec2{128, 150} + d * 64.f, glm::vec2{128, 150} + d * 86.f, 8), Rgb(255, 170, 40));
  }
  // Has to follow the sun: it starts at the sun's centre, y 150, and hides the lower half.
  p.Fill(Box({128, 186}, {110, 36}, 6), Rgb(90, 170, 90));
  p.Fill(Union({Circ({84, 70}, 14), Circ({104, 64}, 18), Circ({122, 72}, 12)}), Rgb(255, 255, 255, 0.9f));
}
void MoonStars(Painter& p) {
  p.Fill(Minus(Circ({120, 114}, 56), Circ({150, 96}, 50)), Rgb(255, 236, 160));
  for (glm::vec2 s : {glm::vec2{178, 70}, glm::vec2{196, 140}, glm::vec2{70, 54}, glm::vec2{160, 186}})
    p.Fill(Star(s, 11), Rgb(255, 240, 190));
  // Filled as one union because the colour is translucent; the overlapping circles would otherwise
  // show.
  p.Fill(Union({Circ({84, 186}, 16), Circ({108, 178}, 22), Circ({132, 190}, 14)}), Rgb(200, 210, 240, 0.8f));
}
void RainCloud(Painter& p) {
  p.Fill(Union({Circ({96, 102}, 30), Circ({134, 86}, 40), Circ({170, 106}, 28), Box({132, 118}, {62, 16}, 14)}),
         Rgb(200, 210, 225));
  for (int i = 0; i < 5; ++i) {
    float x = 88.f + float(i) * 20.f;
    // A drop is a circle with a triangle as its tip. i % 2 lowers every second drop by 18 pixels.
    p.Fill(Union({Circ({x, 162.f + float(i % 2) * 18.f}, 5),
                  Poly({{x - 5, 160.f + float(i % 2) * 18.f}, {x + 5, 160.f + float(i % 2) * 18.f},
                        {x, 146.f + float(i % 2) * 18.f}})}),
           Rgb(90, 150, 230));
  }
  p.Fill(Turn(Heart({196, 176}, 14), {196, 176}, 10), Rgb(240, 90, 110));
}
void BigHeart(Painter& p) {
  p.Fill(Heart({128, 100}, 62), Rgb(230, 40, 80));
  // The smaller heart on the same centre leaves the darker one visible as a rim.
  p.Fill(Heart({128, 100}, 46), Rgb(245, 80, 110));
  p.Fill(Circ({100, 84}, 10), Rgb(255, 200, 210, 0.8f));
  for (glm::vec2 s : {glm::vec2{44, 56}, glm::vec2{212, 70}, glm::vec2{206, 180}})
    p.Fill(Heart(s, 10), Rgb(255, 150, 170));
}
void PalmBeach(Painter& p) {
  p.Fill(Box({128, 196}, {114, 14}), Rgb(60, 150, 220));
  p.Fill(Poly({{20, 190}, {236, 190}, {200, 168}, {60, 168}}, 6), Rgb(246, 220, 150));
  p.Fill(Poly({{136, 176}, {148, 176}, {122, 70}, {114, 74}}, 3), Rgb(150, 100, 50));
  for (int k = 0; k < 5; ++k) {
    float a = -kPi * 0.95f + float(k) * kPi * 0.23f;
    // The fronds fan from -171 degrees in steps of 41.4. Scaling the sine by 0.7 flattens the fan
    // and adding 0.25 makes it droop: the middle frond still rises, by 0.45 of its length, while
    // the outer two point slightly down.
    glm::vec2 d(std::cos(a), std::sin(a) * 0.7f + 0.25f);
    p.Fill(Seg({118, 72}, glm::vec2{118, 72} + d * 62.f, 14), Rgb(50, 160, 70));
  }
  p.Fill(Circ({112, 84}, 7), Rgb(120, 80, 40));
  p.Fill(Circ({126, 86}, 7), Rgb(120, 80, 40));
  p.Fill(Circ({200, 56}, 22), Rgb(255, 210, 70));
}
// Shared by two cards, which add their own details on top afterwards. The ribs have to follow the
// body or it would cover them.
void Lantern(Painter& p, const Color& body, const Color& trim) {
  p.Fill(Seg({128, 24}, {128, 56}, 3), trim);
  p.Fill(Box({128, 60}, {24, 8}, 3), trim);
  p.Fill(Union({Circ({128, 120}, 54), Box({128, 120}, {40, 56}, 20)}), body);
  for (int i = -1; i <= 1; ++i) p.Fill(Box({128.f + float(i) * 24.f, 120}, {3, 48}, 2), trim);
  p.Fill(Box({128, 180}, {24, 8}, 3), trim);
  // The fringe spreads as it falls: the leftmost thread goes from x 114 to x 110.
  for (int i = -2; i <= 2; ++i) p.Fill(Seg({128.f + float(i) * 7.f, 188}, {128.f + float(i) * 9.f, 214}, 3), trim);
}
void RamadanLantern(Painter& p) {
  Lantern(p, Rgb(60, 160, 140), Rgb(250, 210, 90));
  p.Fill(Minus(Circ({198, 60}, 22), Circ({208, 52}, 19)), Rgb(255, 236, 150));
  p.Fill(Star({56, 70}, 10), Rgb(255, 236, 150));
}
void RedLantern(Painter& p) {
  Lantern(p, Rgb(220, 40, 40), Rgb(255, 200, 60));
  p.Fill(Circ({128, 120}, 20), Rgb(255, 200, 60));
  p.Fill(Circ({128, 120}, 14), Rgb(220, 40, 40));
}
void Tulips(Painter& p) {
  for (int i = 0; i < 3; ++i) {
    // The middle tulip stands 24 pixels higher than its neighbours, and the three stems meet at
    // (128, 196).
    float x = 84.f + float(i) * 44.f, top = i == 1 ? 64.f : 88.f;
    p.Fill(Seg({x, top + 30}, {128, 196}, 5), Rgb(60, 150, 70));
    Color col = i == 1 ? Rgb(240, 80, 130) : i == 0 ? Rgb(255, 150, 60) : Rgb(200, 100, 220);
    // The circle is the cup and the polygon adds three points, with notches at top + 4 between
    // them.
    p.Fill(Union({Circ({x, top + 16}, 20),
                  Poly({{x - 20, top + 14}, {x - 20, top - 8}, {x - 8, top + 4}, {x, top - 12},
                        {x + 8, top + 4}, {x + 20, top - 8}, {x + 20, top + 14}})}),
           col);
  }
  p.Fill(Turn(Box({100, 170}, {20, 6}, 6), {100, 170}, 30), Rgb(70, 170, 80));
  p.Fill(Turn(Box({156, 170}, {20, 6}, 6), {156, 170}, -30), Rgb(70, 170, 80));
  p.Fill(Heart({196, 190}, 12), Rgb(240, 80, 110));
}
void Smiley(Painter& p) {
  p.Fill(Circ(C, 70), Rgb(255, 210, 60));
  p.Fill(Box({104, 96}, {7, 14}, 7), Rgb(70, 50, 30));
  p.Fill(Box({152, 96}, {7, 14}, 7), Rgb(70, 50, 30));
  // The box clears the ring down to y 126, which leaves the lower arc as the mouth.
  p.Fill(Minus(RingS({128, 118}, 40, 9), Box({128, 96}, {60, 30})), Rgb(70, 50, 30));
  p.Fill(Circ({88, 132}, 10), Rgb(255, 140, 110, 0.6f));
  p.Fill(Circ({168, 132}, 10), Rgb(255, 140, 110, 0.6f));
}
void PencilStar(Painter& p) {
  p.Fill(Box({128, 180}, {70, 20}, 3), Rgb(250, 250, 250));
  for (int i = 0; i < 3; ++i) p.Fill(Box({128, 170.f + float(i) * 10.f}, {60, 1.5f}), Rgb(140, 180, 230));
  // The parts are laid out along a level pencil and then each turned by -30 degrees about (128,
  // 110). Using each part's own centre instead would pull the eraser and the lead away from the
  // body.
  Shape pencil = Union({Box({128, 110}, {70, 12}), Poly({{198, 98}, {222, 110}, {198, 122}})});
  p.Fill(Turn(pencil, {128, 110}, -30), Rgb(255, 190, 40));
  p.Fill(Turn(Box({58, 110}, {10, 12}, 3), {128, 110}, -30), Rgb(240, 120, 140));
  // The lead matches the last 10 pixels of the 24-pixel point: at x 212 the point is 12 * 10 / 24
  // = 5 pixels high on each side, hence y 105 to 115.
  p.Fill(Turn(Poly({{212, 105}, {222, 110}, {212, 115}}), {128, 110}, -30), Rgb(60, 60, 60));
  p.Fill(Star({76, 56}, 20), Rgb(255, 220, 60));
  p.Fill(Seg({150, 180}, {162, 192}, 5), Rgb(60, 170, 80));
  p.Fill(Seg({162, 192}, {186, 166}, 5), Rgb(60, 170, 80));
}
void BigStar(Painter& p) {
  p.Fill(Star(C, 80, 0.46f), Rgb(255, 190, 40));
  // Same centre and inner ratio as the star below it, so the rim follows the outline.
  p.Fill(Star(C, 60, 0.46f), Rgb(255, 220, 90));
  p.Fill(Circ({112, 114}, 5), Rgb(90, 60, 30));
  p.Fill(Circ({144, 114}, 5), Rgb(90, 60, 30));
  p.Fill(Minus(RingS({128, 124}, 14, 4), Box({128, 112}, {20, 12})), Rgb(90, 60, 30));
  for (glm::vec2 s : {glm::vec2{40, 40}, glm::vec2{214, 52}, glm::vec2{220, 190}, glm::vec2{36, 186}})
    p.Fill(Star(s, 9), Rgb(255, 255, 255));
}
void Balloons(Painter& p) {
  const std::array<std::pair<glm::vec2, Color>, 3> b = {
      std::pair{glm::vec2{92, 86}, Rgb(240, 70, 90)}, std::pair{glm::vec2{164, 80}, Rgb(70, 150, 240)},
      std::pair{glm::vec2{128, 60}, Rgb(255, 200, 50)}};
  // The strings are painted before the balloons, so a balloon in front hides any string that
  // passes behind it.
  for (auto& [c, col] : b) p.Fill(Seg(c + glm::vec2(0, 40), {128, 200}, 2), Rgb(120, 120, 120));
  for (auto& [c, col] : b) {
    p.Fill(Union({Circ(c, 32), Poly({c + glm::vec2(-6, 38), c + glm::vec2(6, 38), c + glm::vec2(0, 30)})}), col);
    p.Fill(Circ(c + glm::vec2(-11, -12), 7), Rgb(255, 255, 255, 0.6f));
  }
}
void Gift(Painter& p) {
  p.Fill(Box({128, 160}, {64, 44}, 4), Rgb(80, 170, 230));
  p.Fill(Box({128, 108}, {72, 14}, 4), Rgb(60, 140, 210));
  p.Fill(Box({128, 150}, {10, 56}), Rgb(240, 70, 90));
  p.Fill(Turn(Box({108, 82}, {20, 12}, 11), {108, 82}, 25), Rgb(240, 70, 90));
  p.Fill(Turn(Box({148, 82}, {20, 12}, 11), {148, 82}, -25), Rgb(240, 70, 90));
  // The knot comes last and covers the inner ends of the two bow loops.
  p.Fill(Circ({128, 90}, 9), Rgb(220, 50, 70));
}
void Medal(Painter& p) {
  p.Fill(Poly({{96, 30}, {124, 30}, {140, 100}, {112, 100}}), Rgb(220, 40, 50));
  p.Fill(Poly({{160, 30}, {132, 30}, {116, 100}, {144, 100}}), Rgb(40, 90, 200));
  // The disc starts at y 90 and covers the ends of the crossed ribbons at y 100.
  p.Fill(Circ({128, 140}, 50), Rgb(245, 190, 40));
  p.Fill(Circ({128, 140}, 38), Rgb(255, 215, 90));
  p.Fill(Star({128, 140}, 26), Rgb(245, 190, 40));
}

// top and bottom are the ends of the background gradient, ink colours the words and frame the line
// inside the edge.
struct CardEntry {
  CardDesign design;
  Picture picture;
  Color top, bottom, ink, frame;
};

// Built on first use and then kept, so returned references stay valid. The language guarantees
// that such a static is initialised once even when the two card workers arrive together. The
// position is the number in the resource path, so inserting an entry in the middle renumbers those
// after it.
const std::vector<CardEntry>& Entries() {
  static const std::vector<CardEntry> e = {
      {{"Birthday", "Happy Birthday!", "Have a wonderful day"}, Cake, Rgb(255, 236, 244), Rgb(255, 200, 220), Rgb(170, 40, 90), Rgb(240, 110, 160)},
      {{"Eid", "Selamat Idul Fitri", "Mohon maaf lahir dan batin"}, CrescentKetupat, Rgb(20, 90, 80), Rgb(10, 50, 60), Rgb(255, 226, 130), Rgb(250, 210, 90)},
      {{"Thanks", "Thank You!", "Terima kasih banyak"}, Flowers, Rgb(240, 250, 236), Rgb(200, 236, 200), Rgb(40, 110, 60), Rgb(110, 190, 120)},
      {{"GoodLuck", "Good Luck!", "You can do it"}, Clover, Rgb(230, 250, 220), Rgb(170, 225, 160), Rgb(30, 100, 50), Rgb(60, 160, 80)},
      {{"Graduation", "Happy Graduation", "Selamat wisuda!"}, Mortarboard, Rgb(232, 236, 255), Rgb(180, 190, 240), Rgb(30, 40, 100), Rgb(90, 100, 200)},
      {{"GetWell", "Get Well Soon", "Lekas sembuh ya"}, Sun, Rgb(255, 250, 220), Rgb(255, 226, 160), Rgb(170, 90, 20), Rgb(250, 170, 50)},
      {{"NewYear", "Happy New Year", "Selamat Tahun Baru"}, Fireworks, Rgb(30, 30, 80), Rgb(10, 10, 40), Rgb(255, 230, 120), Rgb(200, 170, 255)},
      {{"Christmas", "Merry Christmas", "Selamat Natal"}, Tree, Rgb(250, 236, 236), Rgb(230, 190, 190), Rgb(160, 20, 40), Rgb(200, 40, 60)},
      {{"TeachersDay", "Thank You, Teacher", "Selamat Hari Guru"}, AppleBook, Rgb(255, 248, 230), Rgb(240, 220, 180), Rgb(120, 60, 20), Rgb(200, 130, 60)},
      {{"Friends", "Best Friends", "Sahabat selamanya"}, TwoHearts, Rgb(255, 244, 230), Rgb(255, 214, 190), Rgb(180, 60, 60), Rgb(250, 140, 110)},
      {{"Champion", "Congratulations!", "Kamu juara!"}, Trophy, Rgb(255, 250, 230), Rgb(250, 228, 170), Rgb(140, 90, 10), Rgb(230, 170, 40)},
      {{"Independence", "Dirgahayu Indonesia", "Merdeka!"}, Flag, Rgb(255, 244, 244), Rgb(250, 210, 210), Rgb(180, 20, 30), Rgb(220, 40, 50)},
      {{"Welcome", "Welcome!", "Selamat datang"}, House, Rgb(230, 244, 255), Rgb(190, 220, 250), Rgb(30, 80, 140), Rgb(80, 150, 220)},
      {{"GoodMorning", "Good Morning", "Selamat pagi!"}, Sunrise, Rgb(255, 240, 210), Rgb(250, 210, 170), Rgb(150, 80, 20), Rgb(250, 160, 80)},
      {{"GoodNight", "Good Night", "Selamat tidur"}, MoonStars, Rgb(40, 50, 110), Rgb(20, 24, 60), Rgb(255, 236, 170), Rgb(140, 150, 230)},
      {{"Sorry", "I'm Sorry", "Maafkan aku ya"}, RainCloud, Rgb(236, 242, 250), Rgb(200, 214, 235), Rgb(50, 70, 120), Rgb(120, 150, 200)},
      {{"Love", "Love You!", "Sayang kamu"}, BigHeart, Rgb(255, 236, 240), Rgb(255, 196, 210), Rgb(170, 20, 60), Rgb(240, 80, 110)},
      {{"Holiday", "Happy Holidays", "Selamat berlibur"}, PalmBeach, Rgb(210, 240, 255), Rgb(160, 215, 250), Rgb(20, 90, 140), Rgb(60, 160, 220)},
      {{"Ramadan", "Ramadan Kareem", "Selamat berpuasa"}, RamadanLantern, Rgb(30, 60, 90), Rgb(14, 30, 56), Rgb(255, 226, 130), Rgb(250, 210, 90)},
      {{"LunarNewYear", "Gong Xi Fa Cai", "Happy Lunar New Year"}, RedLantern, Rgb(255, 236, 200), Rgb(250, 200, 140), Rgb(170, 20, 20), Rgb(220, 40, 40)},
      {{"MothersDay", "Thank You, Mum", "Selamat Hari Ibu"}, Tulips, Rgb(255, 240, 250), Rgb(245, 210, 236), Rgb(150, 40, 120), Rgb(220, 110, 180)},
      {{"Smile", "Keep Smiling", "Senyum selalu!"}, Smiley, Rgb(255, 252, 226), Rgb(255, 236, 170), Rgb(150, 100, 10), Rgb(240, 190, 40)},
      {{"Exams", "Good Luck in Exams", "Semoga sukses ujian"}, PencilStar, Rgb(236, 246, 255), Rgb(200, 226, 250), Rgb(30, 70, 130), Rgb(90, 140, 210)},
      {{"WellDone", "Well Done!", "Hebat sekali!"}, BigStar, Rgb(40, 60, 130), Rgb(70, 40, 120), Rgb(255, 230, 120), Rgb(255, 200, 80)},
      {{"Party", "Let's Party!", "Ayo rayakan!"}, Balloons, Rgb(250, 246, 255), Rgb(226, 214, 250), Rgb(90, 50, 160), Rgb(160, 110, 230)},
      {{"Gift", "A Gift for You", "Hadiah untukmu"}, Gift, Rgb(236, 250, 255), Rgb(196, 232, 250), Rgb(20, 100, 150), Rgb(80, 170, 230)},
      {{"SportsDay", "Sports Day Winner", "Juara lomba!"}, Medal, Rgb(255, 250, 236), Rgb(240, 226, 196), Rgb(140, 80, 10), Rgb(230, 150, 40)},
  };
  return e;
}

}  // namespace

int CardCount() { return int(Entries().size()); }

const CardDesign& CardAt(int index) {
  const auto& e = Entries();
  // An index outside the list takes the nearest end: -1 gives the first design and 99 the last.
  return e[size_t(std::clamp(index, 0, int(e.size()) - 1))].design;
}

std::string CardResourcePath(int index) {
  // Card 0 becomes "Card/0 Birthday" and card 26 "Card/26 SportsDay".
  return "Card/" + std::to_string(index) + " " + CardAt(index).theme;
}

// Each call paints a new texture of its own, which lets the two workers paint different cards at
// the same time. The steps depend on their order: the gradient overwrites everything, so the
// corner cut and the other layers have to come after it.
std::shared_ptr<Sprite> CardPicture(int index) {
  const CardEntry& e = Entries()[size_t(std::clamp(index, 0, CardCount() - 1))];
  auto tex = std::make_shared<Texture2D>(W, H, Color(0.f));
  tex->name = std::string("Card ") + e.design.theme;
  Painter p(*tex);
  p.Gradient(e.top, e.bottom);
  // A rounded card: transparent outside the corners, a frame line inside the edge.
  const Shape card = Box({W * 0.5f, H * 0.5f}, {W * 0.5f - 1.f, H * 0.5f - 1.f}, 18.f);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      float cov = std::clamp(0.5f - card.d({float(x) + 0.5f, float(y) + 0.5f}), 0.f, 1.f);
      // Full cover means the pixel is inside the card and keeps its colour; the rest lose alpha,
      // down to 0 beyond the corners.
      if (cov >= 1.f) continue;
      Color c = tex->GetPixel(x, y);
      c.a *= cov;
      tex->SetPixel(x, y, c);
    }
  p.Fill(Minus(Box({W * 0.5f, H * 0.5f}, {W * 0.5f - 9.f, H * 0.5f - 9.f}, 12.f),
               Box({W * 0.5f, H * 0.5f}, {W * 0.5f - 14.f, H * 0.5f - 14.f}, 8.f)),
         e.frame);
  e.picture(p);
  p.Words(e.design.headline, W * 0.5f, 246.f, 30, e.ink, W - 36.f);
  p.Words(e.design.line, W * 0.5f, 282.f, 19, e.ink, W - 44.f);
  tex->Apply();
  auto sprite = Sprite::FromTexture(tex, e.design.theme);
  return sprite;
}

std::vector<std::shared_ptr<Sprite>> PaintCards(int first, int step) {
  std::vector<std::shared_ptr<Sprite>> out;
  // A step below 1 counts as 1, since the loop would otherwise never end. PaintCards(1, 2) returns
  // cards 1, 3, 5 and so on.
  for (int i = first; i < CardCount(); i += std::max(step, 1)) out.push_back(CardPicture(i));
  return out;
}

// pictures[i] has to be the picture of card i. A shorter list registers just the cards it has, and
// extra pictures are ignored.
void RegisterCards(const std::vector<std::shared_ptr<Sprite>>& pictures) {
  for (int i = 0; i < CardCount() && i < int(pictures.size()); ++i)
    Resources::Register<Sprite>(CardResourcePath(i), pictures[size_t(i)]);
}

// Paints on the calling thread, without the workers that RegisterAssets uses.
void RegisterCards() { RegisterCards(PaintCards()); }

}  // namespace pelangi::content
