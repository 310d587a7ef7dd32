/*
 * Draws pictures pixel by pixel in memory for the interface and the world. Icons and round shapes
 * are built from Sdf closures, which give the signed distance from a point to an edge, negative
 * inside; Union, Minus, Intersect and Rotated combine them, and Paint turns the distance at a
 * pixel's centre into coverage. Gradients, stripes, checkers, panels and text work out their
 * colours directly and write them with Put. A maker takes a texture from NewTexture, fills it,
 * sets its sampling flags and then calls Apply. Row 0 is the top of a picture while y points up in
 * the unit box, so sampling flips y.
 */
#include "content/assets/textures.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>

#include "content/assets/meshes.h"
#include "content/assets/shape_distance.h"
#include "content/assets/sounds.h"
#include "content/templates/characters.h"
#include "platform/engine.h"

namespace pelangi::content {
namespace {

constexpr float kPi = 3.14159265358979f;

// Clamps before scaling, so a channel above 1 becomes 255 instead of wrapping round in the byte.
// Halves round up: 0.5 gives 127.5 and so 128.
uint8_t ToByte(float v) {
  return uint8_t(std::lround(std::clamp(v, 0.f, 1.f) * 255.f));
}

// Pixels are four bytes each, row after row: in a texture 64 wide, pixel (2, 1) starts at byte (64
// + 2) * 4 = 264. x and y are not checked, so the caller must stay inside the texture.
void Put(Texture2D& t, int x, int y, const Color& c) {
  uint8_t* p = &t.pixels()[(size_t(y) * size_t(t.width()) + size_t(x)) * 4];
  p[0] = ToByte(c.r);
  p[1] = ToByte(c.g);
  p[2] = ToByte(c.b);
  p[3] = ToByte(c.a);
}

// Sizes below 1 are raised to 1, so callers should loop over the texture's own width and height,
// not the sizes they asked for. Every pixel starts with all channels zero, which Paint relies on
// as its empty background.
std::shared_ptr<Texture2D> NewTexture(int w, int h, const char* name) {
  auto t = std::make_shared<Texture2D>(std::max(w, 1), std::max(h, 1), Color(0.f));
  t->name = name;
  return t;
}

using shape_distance::Over;

// ---- signed distances in a unit box (x right, y up, 0..1) ------------------------------------
using Sdf = std::function<float(glm::vec2)>;

Sdf Circle(glm::vec2 c, float r) {
  return [=](glm::vec2 p) { return shape_distance::Circle(p, c, r); };
}
Sdf RoundRect(glm::vec2 c, glm::vec2 half, float r) {
  return [=](glm::vec2 p) { return shape_distance::RoundBox(p, c, half, r); };
}
Sdf Segment(glm::vec2 a, glm::vec2 b, float width) {
  return [=](glm::vec2 p) { return shape_distance::Segment(p, a, b, width); };
}
Sdf Polygon(std::vector<glm::vec2> v, float round = 0.f) {
  return [v = std::move(v), round](glm::vec2 p) { return shape_distance::Polygon(p, v) - round; };
}
// The nearest part decides, as the smallest distance. An empty list gives 1e9, far outside, so
// nothing would be painted.
Sdf Union(std::vector<Sdf> parts) {
  return [parts = std::move(parts)](glm::vec2 p) {
    float d = 1e9f;
    for (auto& f : parts) d = std::min(d, f(p));
    return d;
  };
}
// Negating b turns its inside into outside. With a = -0.2 and b = -0.05 the result is max(-0.2,
// 0.05) = 0.05, a point in the hole.
Sdf Minus(Sdf a, Sdf b) {
  return [=](glm::vec2 p) { return std::max(a(p), -b(p)); };
}
Sdf Intersect(Sdf a, Sdf b) {
  return [=](glm::vec2 p) { return std::max(a(p), b(p)); };
}
Sdf Ring(glm::vec2 c, float r, float thickness) {
  return [=](glm::vec2 p) { return shape_distance::Ring(p, c, r, thickness); };
}
// Turns the sample point the opposite way, hence the minus sign, which has the effect of turning
// the shape. Sine and cosine are worked out once here instead of for every pixel.
Sdf Rotated(Sdf f, glm::vec2 c, float degrees) {
  float a = -degrees * kPi / 180.f, cs = std::cos(a), sn = std::sin(a);
  return [=](glm::vec2 p) { return f(shape_distance::TurnAbout(p, c, cs, sn)); };
}

// Anti-aliased coverage of a shape: half a pixel of blend on each side of the edge.
void Paint(Texture2D& t, const Sdf& shape, const Color& color) {
  // Converts unit-box distances to pixels. The callers here pass square textures; on any other
  // shape the edge blend would be uneven along the longer side.
  const float size = float(std::min(t.width(), t.height()));
  for (int y = 0; y < t.height(); ++y)
    for (int x = 0; x < t.width(); ++x) {
      glm::vec2 p((float(x) + 0.5f) / float(t.width()),
                  1.f - (float(y) + 0.5f) / float(t.height()));
      // A pixel centre exactly on the edge gets 0.5, one a quarter of a pixel inside gets 0.75,
      // and one half a pixel or more outside gets 0.
      float cov = std::clamp(0.5f - shape(p) * size, 0.f, 1.f);
      if (cov <= 0.f) continue;
      Color c = color;
      c.a *= cov;
      Put(t, x, y, Over(c, t.GetPixel(x, y)));
    }
}

}  // namespace

// ---- textures -------------------------------------------------------------------------------

std::shared_ptr<Texture2D> VerticalGradient(int width, int height, const Color& top,
                                            const Color& bottom) {
  auto t = NewTexture(width, height, "VerticalGradient");
  for (int y = 0; y < t->height(); ++y) {
    // Dividing by height - 1 makes the last row exactly the bottom colour. A texture of one row
    // takes the top colour, as the division would be by zero.
    float f = t->height() > 1 ? float(y) / float(t->height() - 1) : 0.f;
    Color c = glm::mix(top, bottom, f);
    for (int x = 0; x < t->width(); ++x) Put(*t, x, y, c);
  }
  t->Apply();
  return t;
}

std::shared_ptr<Texture2D> HorizontalGradient(int width, int height, const Color& left,
                                              const Color& right) {
  auto t = NewTexture(width, height, "HorizontalGradient");
  for (int x = 0; x < t->width(); ++x) {
    float f = t->width() > 1 ? float(x) / float(t->width() - 1) : 0.f;
    Color c = glm::mix(left, right, f);
    for (int y = 0; y < t->height(); ++y) Put(*t, x, y, c);
  }
  t->Apply();
  return t;
}

std::shared_ptr<Texture2D> Stripes(int width, int height, const Color& a, const Color& b,
                                   int stripeWidth, bool vertical, bool diagonal) {
  auto t = NewTexture(width, height, "Stripes");
  stripeWidth = std::max(stripeWidth, 1);
  for (int y = 0; y < t->height(); ++y)
    for (int x = 0; x < t->width(); ++x) {
      // diagonal wins over vertical. With stripeWidth 8, diagonal pixel (5, 6) has k = 11 and 11 /
      // 8 = 1, which is odd, so it takes b.
      int k = diagonal ? x + y : vertical ? x : y;
      Put(*t, x, y, (k / stripeWidth) % 2 == 0 ? a : b);
    }
  // The bands join without a seam only if the side they run across is a multiple of two stripe
  // widths, such as 64 pixels for stripes of 8; diagonal bands need this of both sides.
  t->repeat = true;
  t->Apply();
  return t;
}

std::shared_ptr<Texture2D> Checker(int width, int height, const Color& a, const Color& b,
                                   int cell) {
  auto t = NewTexture(width, height, "Checker");
  cell = std::max(cell, 1);
  for (int y = 0; y < t->height(); ++y)
    for (int x = 0; x < t->width(); ++x) Put(*t, x, y, ((x / cell) + (y / cell)) % 2 == 0 ? a : b);
  // As with Stripes, the repeat is seamless only when both sides hold an even number of whole
  // cells.
  t->repeat = true;
  t->Apply();
  return t;
}

std::shared_ptr<Sprite> PanelSprite(int size, float cornerRadius, const Color& fill,
                                    float borderWidth, const Color& border) {
  // The slicing border at the end is limited to half the size less 1, so 4 pixels is the smallest
  // even size that leaves it at least 1.
  size = std::max(size, 4);
  auto t = NewTexture(size, size, "Panel");
  const float s = float(size);
  float r = std::clamp(cornerRadius, 0.f, s * 0.5f) / s;
  float bw = std::clamp(borderWidth, 0.f, s * 0.5f) / s;
  auto outer = RoundRect({0.5f, 0.5f}, {0.5f, 0.5f}, r);
  // The inner corner radius shrinks by the border width so the rim keeps its thickness round the
  // corner; a border wider than the radius gives square inner corners.
  auto inner = RoundRect({0.5f, 0.5f}, {0.5f - bw, 0.5f - bw}, std::max(r - bw, 0.f));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      glm::vec2 p((float(x) + 0.5f) / s, 1.f - (float(y) + 0.5f) / s);
      float covOuter = std::clamp(0.5f - outer(p) * s, 0.f, 1.f);
      // Without a border the inner and outer edges coincide, and mixing would bleed the border
      // colour into the blended rim, so the fill is used alone.
      float covInner = bw > 0.f ? std::clamp(0.5f - inner(p) * s, 0.f, 1.f) : 1.f;
      Color c = glm::mix(border, fill, covInner);
      c.a *= covOuter;
      Put(*t, x, y, c);
    }
  t->mipmaps = false;
  t->Apply();
  auto sp = Sprite::FromTexture(t, "Panel");
  // The slice covers the corner or the border, whichever is larger, plus a pixel of blend, and
  // leaves a middle to stretch. A 64 pixel panel with radius 20 gets min(21, 31) = 21.
  float slice = std::min(std::ceil(std::max(cornerRadius, borderWidth) + 1.f), s * 0.5f - 1.f);
  sp->border = glm::vec4(slice);
  return sp;
}

std::shared_ptr<Sprite> CircleSprite(int size, const Color& color) {
  auto t = NewTexture(size, size, "Circle");
  // The radius stops half a pixel short of the texture's side, so the outer half of the edge blend
  // still fits inside.
  Paint(*t, Circle({0.5f, 0.5f}, 0.5f - 0.5f / float(t->width())), color);
  t->Apply();
  return Sprite::FromTexture(t, "Circle");
}

std::shared_ptr<Sprite> RingSprite(int size, float thickness, const Color& color) {
  auto t = NewTexture(size, size, "Ring");
  float s = float(t->width()), th = std::clamp(thickness, 1.f, s * 0.5f) / s;
  float outer = 0.5f - 0.5f / s;
  // Ring is given the middle of its stroke, so half the thickness comes off the outer radius. For
  // size 64 and thickness 8 that is 0.492 - 0.0625, about 0.43.
  Paint(*t, Ring({0.5f, 0.5f}, outer - th * 0.5f, th), color);
  t->Apply();
  return Sprite::FromTexture(t, "Ring");
}

std::shared_ptr<Texture2D> TextTexture(std::string_view utf8, int pixelHeight, const Color& color,
                                       const Color& background, int padding) {
  TextCoverage ink = RasterizeText(utf8, pixelHeight, padding);
  if (ink.width <= 0 || ink.height <= 0) return NewTexture(1, 1, "Text");
  auto t = NewTexture(ink.width, ink.height, "Text");
  for (int y = 0; y < ink.height; ++y)
    for (int x = 0; x < ink.width; ++x) {
      Color c = color;
      // Coverage scales the alpha, so glyph edges blend into the background instead of being cut
      // hard.
      c.a *= ink.coverage[size_t(y) * size_t(ink.width) + size_t(x)];
      Put(*t, x, y, Over(c, background));
    }
  t->mipmaps = false;
  t->Apply();
  return t;
}

// ---- icons ----------------------------------------------------------------------------------

const char* IconName(Icon icon) {
  switch (icon) {
    case Icon::ArrowLeft:
      return "ArrowLeft";
    case Icon::ArrowRight:
      return "ArrowRight";
    case Icon::Play:
      return "Play";
    case Icon::Lock:
      return "Lock";
    case Icon::Close:
      return "Close";
    case Icon::Gear:
      return "Gear";
    case Icon::Car:
      return "Car";
    case Icon::Chat:
      return "Chat";
    case Icon::Dance:
      return "Dance";
    case Icon::Card:
      return "Card";
    case Icon::TurnLeft:
      return "TurnLeft";
    case Icon::TurnRight:
      return "TurnRight";
    case Icon::Horn:
      return "Horn";
    case Icon::Count:
      break;
  }
  return "Unknown";
}

namespace {
// Shapes are laid out in the unit box with y up. An icon without a case here falls through to the
// plain disc at the end, and without one in IconName it is called "Unknown".
Sdf IconShape(Icon icon) {
  const float w = 0.12f;  // stroke width of line icons
  switch (icon) {
    case Icon::ArrowLeft:
      return Union(
          {Segment({0.64f, 0.84f}, {0.34f, 0.5f}, w), Segment({0.34f, 0.5f}, {0.64f, 0.16f}, w)});
    case Icon::ArrowRight:
      return Union(
          {Segment({0.36f, 0.84f}, {0.66f, 0.5f}, w), Segment({0.66f, 0.5f}, {0.36f, 0.16f}, w)});
    case Icon::Play:
      return Polygon({{0.32f, 0.2f}, {0.8f, 0.5f}, {0.32f, 0.8f}}, 0.04f);
    case Icon::Lock: {
      auto body = RoundRect({0.5f, 0.34f}, {0.3f, 0.23f}, 0.06f);
      // 0.55 - p.y is negative above y = 0.55, so the intersection keeps the upper part of the
      // ring. The legs carry on from its sides, at x = 0.5 - 0.18 and 0.5 + 0.18, down into the
      // body.
      auto shackle =
          Intersect(Ring({0.5f, 0.58f}, 0.18f, 0.08f), [](glm::vec2 p) { return 0.55f - p.y; });
      auto legs = Union({Segment({0.32f, 0.58f}, {0.32f, 0.5f}, 0.08f),
                         Segment({0.68f, 0.58f}, {0.68f, 0.5f}, 0.08f)});
      auto hole =
          Union({Circle({0.5f, 0.38f}, 0.055f), RoundRect({0.5f, 0.29f}, {0.025f, 0.07f}, 0.02f)});
      return Minus(Union({body, shackle, legs}), hole);
    }
    case Icon::Close:
      return Union(
          {Segment({0.22f, 0.22f}, {0.78f, 0.78f}, w), Segment({0.22f, 0.78f}, {0.78f, 0.22f}, w)});
    case Icon::Gear: {
      // Eight teeth, 45 degrees apart, reach from 0.18 to 0.38 from the centre, so they overlap
      // the 0.27 disc and leave no gap at their roots.
      std::vector<Sdf> parts{Circle({0.5f, 0.5f}, 0.27f)};
      for (int i = 0; i < 8; ++i)
        parts.push_back(
            Rotated(RoundRect({0.5f, 0.78f}, {0.07f, 0.1f}, 0.02f), {0.5f, 0.5f}, 45.f * float(i)));
      return Minus(Union(std::move(parts)), Circle({0.5f, 0.5f}, 0.11f));
    }
    case Icon::Car: {
      auto body = RoundRect({0.5f, 0.4f}, {0.42f, 0.12f}, 0.07f);
      auto cabin = Polygon({{0.24f, 0.48f}, {0.36f, 0.72f}, {0.66f, 0.72f}, {0.8f, 0.48f}}, 0.03f);
      auto windows =
          Union({Polygon({{0.33f, 0.52f}, {0.4f, 0.66f}, {0.49f, 0.66f}, {0.49f, 0.52f}}),
                 Polygon({{0.54f, 0.52f}, {0.54f, 0.66f}, {0.63f, 0.66f}, {0.71f, 0.52f}})});
      auto arches = Union({Circle({0.28f, 0.28f}, 0.13f), Circle({0.72f, 0.28f}, 0.13f)});
      auto wheels = Union({Circle({0.28f, 0.28f}, 0.095f), Circle({0.72f, 0.28f}, 0.095f)});
      // The wheels are joined after the arches are cut, or the cut would remove them too. Radii of
      // 0.13 and 0.095 leave a gap of 0.035 around each wheel.
      return Union({Minus(Minus(Union({body, cabin}), windows), arches), wheels});
    }
    case Icon::Chat: {
      auto bubble = Union({RoundRect({0.5f, 0.58f}, {0.4f, 0.27f}, 0.13f),
                           Polygon({{0.24f, 0.4f}, {0.18f, 0.12f}, {0.46f, 0.36f}})});
      auto dots = Union({Circle({0.33f, 0.58f}, 0.055f), Circle({0.5f, 0.58f}, 0.055f),
                         Circle({0.67f, 0.58f}, 0.055f)});
      return Minus(bubble, dots);
    }
    case Icon::Dance:
      return Union({Circle({0.52f, 0.82f}, 0.085f), Segment({0.5f, 0.68f}, {0.46f, 0.42f}, 0.1f),
                    Segment({0.49f, 0.63f}, {0.26f, 0.8f}, 0.08f),
                    Segment({0.49f, 0.63f}, {0.7f, 0.56f}, 0.08f),
                    Segment({0.7f, 0.56f}, {0.8f, 0.72f}, 0.08f),
                    Segment({0.46f, 0.42f}, {0.3f, 0.12f}, 0.09f),
                    Segment({0.46f, 0.42f}, {0.64f, 0.26f}, 0.09f),
                    Segment({0.64f, 0.26f}, {0.7f, 0.1f}, 0.09f)});
    case Icon::Card: {
      // Card and inside share one tilt and centre, which keeps the outline an even 0.07 wide on
      // all sides.
      auto card = Rotated(RoundRect({0.5f, 0.5f}, {0.3f, 0.38f}, 0.06f), {0.5f, 0.5f}, -8.f);
      auto inside = Rotated(RoundRect({0.5f, 0.5f}, {0.23f, 0.31f}, 0.03f), {0.5f, 0.5f}, -8.f);
      auto heart = Union({Circle({0.44f, 0.55f}, 0.075f), Circle({0.56f, 0.55f}, 0.075f),
                          Polygon({{0.375f, 0.53f}, {0.625f, 0.53f}, {0.5f, 0.36f}}, 0.01f)});
      return Union({Minus(card, inside), heart});
    }
    case Icon::TurnLeft:
    case Icon::TurnRight: {
      // The lower part of a circle with an arrow head at one end: a turn about the vertical.
      auto arc = Intersect(Ring({0.5f, 0.56f}, 0.27f, 0.1f), [](glm::vec2 p) { return p.y - 0.6f; });
      // The head sits on the ring's side, 0.27 from its centre at x = 0.5. Its base at y = 0.56
      // lies below the arc's cut at 0.6, so the two overlap.
      const float x = icon == Icon::TurnRight ? 0.77f : 0.23f;
      auto head = Polygon({{x - 0.15f, 0.56f}, {x + 0.15f, 0.56f}, {x, 0.82f}}, 0.02f);
      return Union({arc, head});
    }
    case Icon::Horn: {
      // A horn's flared bell, its mouthpiece, and two waves of sound coming out of it.
      auto bell = Polygon({{0.14f, 0.42f}, {0.3f, 0.42f}, {0.58f, 0.24f}, {0.58f, 0.76f},
                           {0.3f, 0.58f}, {0.14f, 0.58f}}, 0.03f);
      // Negative to the right of x = 0.66, so just the parts of the rings beyond the bell's mouth
      // remain as waves.
      auto right = [](glm::vec2 p) { return 0.66f - p.x; };
      auto wave1 = Intersect(Ring({0.56f, 0.5f}, 0.17f, 0.065f), right);
      auto wave2 = Intersect(Ring({0.56f, 0.5f}, 0.31f, 0.065f), right);
      return Union({bell, wave1, wave2});
    }
    case Icon::Count:
      break;
  }
  return Circle({0.5f, 0.5f}, 0.3f);
}
}  // namespace

std::shared_ptr<Sprite> IconSprite(Icon icon, int size, const Color& color) {
  auto t = NewTexture(size, size, IconName(icon));
  Paint(*t, IconShape(icon), color);
  t->Apply();
  return Sprite::FromTexture(t, IconName(icon));
}

std::shared_ptr<Sprite> ButtonSprite() {
  auto sp = PanelSprite(64, 20.f, Color(1.f));
  Texture2D& t = *sp->texture;
  for (int y = 0; y < t.height(); ++y)
    for (int x = 0; x < t.width(); ++x) {
      Color c = t.GetPixel(x, y);
      // Brightness falls from 1 in the top row to 0.86 in the bottom one. Alpha is kept as it was,
      // so the rounded edge stays smooth, and the texture is applied again for the new pixels.
      float shade = 1.f - 0.14f * float(y) / float(t.height() - 1);
      Put(t, x, y, Color(glm::vec3(c) * shade, c.a));
    }
  t.Apply();
  sp->name = "Button";
  return sp;
}

}  // namespace pelangi::content
