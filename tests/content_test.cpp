/*
 * Checks the generated content: meshes by their geometry, textures by their pixels, sounds by
 * their samples, then the students and greeting cards as registered resources. The mesh, texture
 * and sound tests call the builder functions directly and need no setup. The tests on the engine
 * fixture first call RegisterAssets and then look things up through Resources, so registration has
 * to come before the first lookup. Small helpers turn a mesh or a picture into a yes, a no or a
 * single number, which the tests compare with counts worked out by hand or with loose thresholds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "content/assets/assets.h"
#include "content/assets/cards.h"
#include "content/assets/meshes.h"
#include "content/assets/sounds.h"
#include "content/assets/surfaces.h"
#include "content/assets/textures.h"
#include "content/templates/characters.h"
#include "platform/engine.h"
#include "platform/engine/render.h"
#include "tests/support/fixture.h"

namespace pelangi {
namespace {

using namespace pelangi::content;

// Every edge of a closed surface is used exactly twice, once in each direction, once positions
// that coincide are welded (hard edges and UV seams duplicate vertices).
bool IsClosed(const Mesh& m, std::string* why) {
  // Positions are compared on a grid of 0.0001 units, so tiny float differences between copies of
  // a corner do not matter: 0.5 and 0.50001 both become 5000.
  std::map<std::tuple<long, long, long>, uint32_t> weld;
  std::vector<uint32_t> id(m.positions.size());
  for (size_t i = 0; i < m.positions.size(); ++i) {
    glm::vec3 p = m.positions[i] * 1e4f;
    auto key = std::make_tuple(std::lround(p.x), std::lround(p.y), std::lround(p.z));
    // The new id is the map's size before the insertion, so ids run 0, 1, 2 and so on. For a
    // position already seen, emplace inserts nothing and returns the older entry with its id.
    id[i] = weld.emplace(key, uint32_t(weld.size())).first->second;
  }
  std::map<std::pair<uint32_t, uint32_t>, int> edges;
  for (size_t t = 0; t < m.indices.size(); t += 3)
    for (int e = 0; e < 3; ++e) {
      uint32_t a = id[m.indices[t + e]], b = id[m.indices[t + (e + 1) % 3]];
      // Edges are stored with their direction, so (a, b) and (b, a) are separate entries. An edge
      // whose two ends weld to one point has no direction and is left out; the other two edges of
      // that triangle still count.
      if (a != b) ++edges[{a, b}];
    }
  for (auto& [e, n] : edges) {
    // A hole leaves an edge without its reverse, a flipped triangle uses one direction twice, and
    // a doubled face raises both counts to 2. The first bad edge found ends the check and fills in
    // the reason.
    auto back = edges.find({e.second, e.first});
    if (n != 1 || back == edges.end() || back->second != 1) {
      *why = "edge used " + std::to_string(n) + " times one way and " +
             std::to_string(back == edges.end() ? 0 : back->second) + " the other";
      return false;
    }
  }
  return true;
}

// For shapes that are convex and centred, every face must point away from the centre.
bool FacesOutward(const Mesh& m) {
  // With the centre at the origin, a triangle's centroid is also the direction outward. For
  // (1,0,0), (0,1,0), (0,0,1) the cross product is (1,1,1) and the centroid (1/3,1/3,1/3), so the
  // dot product is 1 and the face passes. Reversed winding gives -1, and a triangle without area
  // gives 0, which is refused too.
  for (size_t t = 0; t < m.indices.size(); t += 3) {
    glm::vec3 a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]],
              c = m.positions[m.indices[t + 2]];
    if (glm::dot(glm::cross(b - a, c - a), (a + b + c) / 3.f) <= 0.f) return false;
  }
  return true;
}

TEST(ContentMeshes, BuildersGiveClosedConsistentOutwardMeshes) {
  struct Case {
    const char* name;
    std::shared_ptr<Mesh> mesh;
    bool convex;
    size_t triangles;  // 0: not checked
  };
  // The counts can be checked by hand. The cylinder has 16 * 2 side triangles and 16 in each cap,
  // 64 in all. The sphere has 16 columns of 8 bands, where the two bands at the poles need one
  // triangle and the other six need two, so 14 a column and 224 in all. The rounded box without a
  // radius must come down to the plain box's 12.
  const Case cases[] = {
      {"box", Box({2, 1, 0.5f}), true, 12},
      {"rounded box", RoundedBox({1, 2, 1}, 0.2f, 3), true, 6 * 7 * 7 * 2},
      {"rounded box fully round", RoundedBox({1, 1, 1}, 0.5f, 2), true, 0},
      {"rounded box no radius", RoundedBox({1, 1, 1}, 0.f), true, 12},
      {"cylinder", Cylinder(0.5f, 2.f, 16), true, 16 * 4},
      {"cone", Cone(0.5f, 1.f, 16), true, 16 * 2},
      {"frustum", Frustum(0.5f, 0.2f, 1.f, 12), true, 12 * 4},
      {"sphere", Sphere(1.f, 16, 8), true, 16 * 2 * 7},
      {"capsule", Capsule(0.3f, 2.f, 12, 4), true, 0},
      {"capsule as a sphere", Capsule(0.5f, 0.5f, 12, 4), true, 0},
      {"torus", Torus(1.f, 0.25f, 16, 8), false, 16 * 8 * 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A null mesh ends the whole test here, before the checks below dereference it.
    ASSERT_TRUE(c.mesh);
    std::string why;
    EXPECT_TRUE(ValidateMesh(*c.mesh, &why)) << why;
    EXPECT_TRUE(IsClosed(*c.mesh, &why)) << why;
    // The torus is left out because the faces around its hole rightly point towards the centre.
    if (c.convex) {
      EXPECT_TRUE(FacesOutward(*c.mesh));
    }
    if (c.triangles) {
      EXPECT_EQ(c.mesh->triangleCount(), c.triangles);
    }
    EXPECT_EQ(c.mesh->uvs.size(), c.mesh->positions.size());
  }
  auto box = Box({2, 1, 0.5f});
  // Six faces with four vertices each: the 8 corners are not shared, since each of the three faces
  // meeting there needs its own normal.
  EXPECT_EQ(box->positions.size(), 24u);
  // The size given is the full extent, so 2 along x reaches from -1 to 1. These halves are exact
  // in floating point, so plain equality works.
  EXPECT_EQ(box->bounds().min, glm::vec3(-1, -0.5f, -0.25f));
  EXPECT_EQ(box->bounds().max, glm::vec3(1, 0.5f, 0.25f));
  // The engine's own normal rule agrees with the builders' winding.
  Mesh copy = *box;
  copy.RecalculateNormals();
  std::string why;
  EXPECT_TRUE(ValidateMesh(copy, &why)) << why;

  auto plane = Plane({4, 2}, 4, 2);
  // A plane has a border whose edges are used one way only, so it is validated but not tested for
  // being closed. Its 4 by 2 cells of two triangles make 16.
  EXPECT_TRUE(ValidateMesh(*plane, &why)) << why;
  EXPECT_EQ(plane->triangleCount(), 16u);
  for (auto& n : plane->normals) EXPECT_EQ(n, glm::vec3(0, 1, 0));
}

TEST(ContentMeshes, ExtrusionOfConcaveOutlinesInEitherWinding) {
  // An L shape listed counter-clockwise with its inward corner at (1, 1). The loop below also runs
  // it reversed, so that both windings must give the same kind of solid.
  const std::vector<glm::vec2> ell = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 3}, {0, 3}};
  std::vector<glm::vec2> star;
  for (int i = 0; i < 10; ++i) {
    // Ten points 36 degrees apart, alternating between radius 1 and 0.4, make a five-pointed star
    // with an inward corner between each two tips.
    float a = float(i) * 3.14159265f / 5.f, r = i % 2 ? 0.4f : 1.f;
    star.push_back({r * std::cos(a), r * std::sin(a)});
  }
  std::vector<glm::vec2> withDuplicates = ell;
  // Doubles the point (2, 1) in place. With the repeated first point added next, the outline has 8
  // entries for 6 real corners.
  withDuplicates.insert(withDuplicates.begin() + 2, withDuplicates[2]);
  withDuplicates.push_back(ell[0]);  // closed by repeating the first point
  for (auto outline :
       {ell, std::vector<glm::vec2>(ell.rbegin(), ell.rend()), star, withDuplicates}) {
    auto m = Extrude(outline, 0.5f);
    ASSERT_TRUE(m);
    std::string why;
    EXPECT_TRUE(ValidateMesh(*m, &why)) << why;
    EXPECT_TRUE(IsClosed(*m, &why)) << why;
    // The repeated points must not count. An outline of n corners gives n - 2 triangles for each
    // of the two caps and 2 for each wall: 8 + 12 = 20 for the L, 16 + 20 = 36 for the star.
    size_t n = outline == withDuplicates ? ell.size() : outline.size();
    EXPECT_EQ(m->triangleCount(), 2 * (n - 2) + 2 * n);
  }
  // Outlines that enclose nothing give no mesh: two points here, and three points on one line
  // below.
  EXPECT_FALSE(Extrude({{0, 0}, {1, 1}}, 1.f));
  EXPECT_FALSE(Extrude({{0, 0}, {1, 1}, {2, 2}}, 1.f)) << "no area";
}

TEST(ContentMeshes, MergeMovesNormalsAndKeepsMirroredPartsOutward) {
  auto box = Box();
  // The second box has a negative x scale, which mirrors it and would turn its triangles inside
  // out unless Merge reverses their winding. The null part must be skipped.
  auto merged = Merge({{box, TRS({3, 0, 0}), Color(1, 0, 0, 1)},
                       {box, TRS({-3, 0, 0}, {0, 90, 0}, {-1, 2, 1}), Color(0, 0, 1, 1)},
                       {nullptr, glm::mat4(1.f), Color(1.f)}});
  std::string why;
  EXPECT_TRUE(ValidateMesh(*merged, &why)) << why;
  EXPECT_EQ(merged->triangleCount(), 24u);
  // Parts are appended in the order given, so the first vertex is red and the last one blue.
  EXPECT_EQ(merged->colors.front(), Color(1, 0, 0, 1));
  EXPECT_EQ(merged->colors.back(), Color(0, 0, 1, 1));
  // The second box is centred at x = -3 and still half a unit deep after its quarter turn, hence
  // -3.5; its y scale of 2 lifts the top from 0.5 to 1. The turn goes through sine and cosine, so
  // the comparison allows a small error.
  EXPECT_NEAR(merged->bounds().min.x, -3.5f, 1e-5f);
  EXPECT_NEAR(merged->bounds().max.y, 1.f, 1e-5f);
  // Each half still faces away from its own centre.
  for (size_t t = 0; t < merged->indices.size(); t += 3) {
    glm::vec3 a = merged->positions[merged->indices[t]],
              b = merged->positions[merged->indices[t + 1]],
              c = merged->positions[merged->indices[t + 2]];
    // The boxes span x from 2.5 to 3.5 and from -3.5 to -2.5, so the sign of one vertex tells
    // which box a triangle belongs to.
    glm::vec3 centre(a.x > 0 ? 3.f : -3.f, 0, 0);
    EXPECT_GT(glm::dot(glm::cross(b - a, c - a), (a + b + c) / 3.f - centre), 0.f);
  }
}

// A 4 m wall standing on the ground: its sides darken towards the ground and are fully lit
// from 1.5 m up, its top keeps its colour and its underside is darker.
TEST(ContentMeshes, BakedOcclusionDarkensBasesAndUndersides) {
  // Merge is used with one part to place and colour the box: a height of 4 centred at y = 2 puts
  // its base at y = 0.
  auto wall = Merge({{Box(), TRS({0, 2, 0}, {0, 0, 0}, {2, 4, 0.2f}), Color(0.8f, 0.6f, 0.4f, 0.5f)}});
  BakeOcclusion(*wall);
  for (size_t i = 0; i < wall->positions.size(); ++i) {
    const glm::vec3 p = wall->positions[i], n = wall->normals[i];
    const Color c = wall->colors[i];
    EXPECT_FLOAT_EQ(c.a, 0.5f);
    // 0.6 / 0.8 is 0.75, and it stays so only if red and green are darkened by the same factor.
    EXPECT_NEAR(c.g / c.r, 0.75f, 1e-5f) << "the hue stays";
    // The first branch takes the top face and the upper ends of the sides. The rest, underside
    // included, must fall below 0.8 * 0.9 = 0.72.
    if (n.y > 0.5f || (n.y > -0.5f && p.y > 3.9f)) EXPECT_FLOAT_EQ(c.r, 0.8f) << "lit at " << p.y;
    else EXPECT_LT(c.r, 0.8f * 0.9f) << "occluded at " << p.y << " facing " << n.y;
  }
}

// Mean alpha over the box, from 0 for empty to 1 for solid. The end coordinates are exclusive and
// the box must hold at least one pixel, as the sum is divided by its area.
float Ink(const Texture2D& t, int x0, int y0, int x1, int y1) {
  float sum = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) sum += t.GetPixel(x, y).a;
  return sum / float((x1 - x0) * (y1 - y0));
}

TEST(ContentTextures, TextHasInkWhereTheGlyphIs) {
  // Capturing starts before the first text is drawn, so the last check also covers anything logged
  // for the broken UTF-8.
  LogCapture log;
  auto t = TextTexture("L", 64, Color(1, 1, 1, 1), Color(0.f), 0);
  ASSERT_GT(t->width(), 10);
  ASSERT_GT(t->height(), 40);
  const int w = t->width(), h = t->height();
  // "L": a stem down the left and a foot along the baseline; the upper right is empty.
  EXPECT_GT(Ink(*t, 0, h / 4, w / 2, h / 2), 0.2f);
  // Row 0 is the top of the picture, so this box is the upper right.
  EXPECT_LT(Ink(*t, w * 2 / 3, 0, w, h / 2), 0.01f);
  EXPECT_EQ(t->GetPixel(w - 1, 0).a, 0.f);
  // Colour over a background, more lines make a taller texture, and bad UTF-8 is drawn, not fatal.
  auto two = TextTexture("Halo\nPelangi", 32, Color(1, 0, 0, 1), Color(0, 0, 1, 1));
  auto one = TextTexture("Halo", 32);
  EXPECT_GT(two->height(), one->height() * 3 / 2);
  EXPECT_EQ(two->GetPixel(0, 0), Color(0, 0, 1, 1));
  // The literal is split because a hex escape takes in every hex digit that follows, and B is one.
  // The byte 0xFF is never valid in UTF-8, and 0xC3 starts a two-byte character that B cannot
  // finish. The result being wider than "AB" shows that the bad bytes take up room.
  auto bad = TextTexture(std::string("A\xff\xc3") + "B", 32);
  EXPECT_GT(bad->width(), TextTexture("AB", 32)->width());
  EXPECT_TRUE(log.lines().empty());
}

TEST(ContentTextures, SpritesAndIconsAreDrawn) {
  auto panel = PanelSprite(64, 16.f, Color(1, 1, 1, 1), 4.f, Color(0, 0, 0, 1));
  const Texture2D& p = *panel->texture;
  EXPECT_EQ(p.GetPixel(0, 0).a, 0.f) << "rounded corner is transparent";
  EXPECT_EQ(p.GetPixel(32, 32), Color(1, 1, 1, 1));
  EXPECT_EQ(p.GetPixel(1, 32), Color(0, 0, 0, 1)) << "border on the edge";
  // The border kept unstretched has to cover the 16 pixel corner, yet stay under half of 64 so
  // that a middle is left to stretch.
  EXPECT_GE(panel->border.x, 16.f);
  EXPECT_LT(panel->border.x, 32.f);

  auto ring = RingSprite(128, 16.f);
  EXPECT_EQ(ring->texture->GetPixel(64, 64).a, 0.f);
  EXPECT_EQ(ring->texture->GetPixel(64, 5).a, 1.f);
  EXPECT_EQ(CircleSprite(128)->texture->GetPixel(64, 64).a, 1.f);

  // Whole pixel buffers go into the set, so two identical icons would collapse into one entry and
  // leave it short.
  std::set<std::vector<uint8_t>> seen;
  for (int i = 0; i < int(Icon::Count); ++i) {
    SCOPED_TRACE(IconName(Icon(i)));
    auto s = IconSprite(Icon(i), 64);
    float ink = Ink(*s->texture, 0, 0, 64, 64);
    EXPECT_GT(ink, 0.05f);
    EXPECT_LT(ink, 0.7f);
    seen.insert(s->texture->pixels());
  }
  EXPECT_EQ(seen.size(), size_t(Icon::Count)) << "every icon is its own picture";
  // The two arrows are mirror images.
  auto l = IconSprite(Icon::ArrowLeft, 64), r = IconSprite(Icon::ArrowRight, 64);
  // Column x of one arrow is compared with column 63 - x of the other. Fewer than 20 of the 4096
  // pixels may differ noticeably, which leaves room for small differences along the edges.
  int differ = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      if (std::fabs(l->texture->GetPixel(x, y).a - r->texture->GetPixel(63 - x, y).a) > 0.02f)
        ++differ;
  EXPECT_LT(differ, 20);

  auto g = VerticalGradient(2, 3, Color(1, 0, 0, 1), Color(0, 0, 1, 1));
  EXPECT_EQ(g->GetPixel(0, 0), Color(1, 0, 0, 1));
  EXPECT_EQ(g->GetPixel(1, 2), Color(0, 0, 1, 1));
  // With bands 2 pixels wide, columns 0 and 1 have the first colour and column 2 starts the
  // second.
  auto st = Stripes(8, 1, Color(1.f), Color(0, 0, 0, 1), 2);
  EXPECT_EQ(st->GetPixel(1, 0), Color(1.f));
  EXPECT_EQ(st->GetPixel(2, 0), Color(0, 0, 0, 1));
}

// Every surface picture is drawn, has texture to it (not one flat colour), and the tiled ones
// continue across their edges as smoothly as they do inside, so no seam shows in the world.
TEST(ContentTextures, SurfacePicturesAreDrawnAndTileWithoutSeams) {
  // Plain has no picture, which is why the loop below starts at 1.
  EXPECT_EQ(content::SurfaceTexture(content::Surface::Plain), nullptr);
  auto lum = [](const Texture2D& t, int x, int y) {
    const Color c = t.GetPixel(x, y);
    return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
  };
  for (int i = 1; i < int(content::Surface::Count); ++i) {
    const auto surface = content::Surface(i);
    const std::string name = content::SurfaceName(surface);
    auto tex = content::SurfaceTexture(surface);
    ASSERT_TRUE(tex) << name;
    EXPECT_EQ(tex, content::SurfaceTexture(surface)) << name << ": made once and shared";
    const int w = tex->width(), h = tex->height();
    ASSERT_GE(w, 32) << name;
    ASSERT_GE(h, 32) << name;
    double sum = 0, sq = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double l = lum(*tex, x, y);
        sum += l;
        sq += l * l;
      }
    // The standard deviation of brightness. Half the pixels at 0.4 and half at 0.6 give a mean of
    // 0.5, a mean square of 0.26 and a spread of 0.1. On a flat picture rounding can push the
    // difference just below zero, so it is clamped before the square root.
    const double mean = sum / (w * h), spread = std::sqrt(std::max(0.0, sq / (w * h) - mean * mean));
    EXPECT_GT(spread, 0.012) << name << " is flat";
    const bool tiled = content::SurfaceRepeatMetres(surface) > 0.f;
    EXPECT_EQ(tex->repeat, tiled) << name;
    if (!tiled) continue;
    // Across the wrap, neighbouring rows and columns differ no more than the most different
    // neighbours inside do (a brick course or a plank's edge may fall on the wrap, as it does
    // inside: a pattern that does not close gives a step no edge inside has).
    auto step = [&](bool across, int a, int b) {
      // Mean brightness difference between two columns (across) or two rows. Dividing by their
      // length keeps the result comparable between pictures of different sizes.
      double d = 0;
      for (int k = 0; k < (across ? h : w); ++k)
        d += std::fabs(across ? lum(*tex, a, k) - lum(*tex, b, k) : lum(*tex, k, a) - lum(*tex, k, b));
      return d / (across ? h : w);
    };
    double insideU = 0, insideV = 0;
    // Stops before the last column, so the pair that meets at the wrap is not part of the limit it
    // is measured against.
    for (int x = 0; x + 1 < w; ++x) insideU = std::max(insideU, step(true, x, x + 1));
    for (int y = 0; y + 1 < h; ++y) insideV = std::max(insideV, step(false, y, y + 1));
    // The limit has a little slack: if the strongest step inside is 0.10, the wrap may reach
    // 0.115.
    EXPECT_LE(step(true, w - 1, 0), 1.05 * insideU + 0.01) << name << ": a seam between its left and right edges";
    EXPECT_LE(step(false, h - 1, 0), 1.05 * insideV + 0.01) << name << ": a seam between its top and bottom edges";
  }
}

TEST(ContentSounds, ClipsHaveTheirShapeAndLoopsCloseSeamlessly) {
  auto music = MusicLoop(), engine = EngineLoop(), click = ButtonClick();
  EXPECT_GE(music->lengthSeconds(), 20.f);
  EXPECT_LE(music->lengthSeconds(), 40.f);
  EXPECT_LT(click->lengthSeconds(), 0.2f);
  EXPECT_NEAR(engine->lengthSeconds(), 1.f, 1e-3f);
  std::set<std::vector<float>> steps;
  for (int i = 0; i < kFootstepVariants; ++i) steps.insert(Footstep(i)->samples);
  EXPECT_EQ(steps.size(), size_t(kFootstepVariants));
  // Every generated sound, the vehicles', the cues and the ambience among them.
  const auto all = MakeSounds();
  EXPECT_GE(all.size(), 20u);
  std::map<std::string, std::shared_ptr<AudioClip>> byPath(all.begin(), all.end());
  for (auto& [path, c] : all) {
    SCOPED_TRACE(path);
    float peak = 0;
    for (float s : c->samples) {
      // This has to come before the maximum: std::max(peak, NaN) returns peak, so a NaN would
      // otherwise go unnoticed.
      ASSERT_TRUE(std::isfinite(s));
      peak = std::max(peak, std::fabs(s));
    }
    EXPECT_GT(peak, 0.3f);
    EXPECT_LE(peak, 1.f);
  }
  EXPECT_LT(byPath["Sounds/Horn"]->lengthSeconds(), 1.f) << "a honk, not a drone";
  // A loop's last sample leads into its first like any two neighbours do.
  for (auto c : {music, engine, byPath["Sounds/TyreSqueal"], byPath["Sounds/Sea"], byPath["Sounds/Birds"]}) {
    // Indexing the map with an unknown path yields a null pointer, so a missing loop stops the
    // test here instead of crashing below.
    ASSERT_TRUE(c);
    float maxStep = 0;
    for (size_t i = 1; i < c->samples.size(); ++i)
      maxStep = std::max(maxStep, std::fabs(c->samples[i] - c->samples[i - 1]));
    // For samples 0, 0.3, 0.1, -0.1 the largest step inside is 0.3 and the jump from the end back
    // to the start is 0.1, so the loop passes. A larger jump would be heard as a click on each
    // repeat.
    EXPECT_LE(std::fabs(c->samples.front() - c->samples.back()), maxStep) << c->name;
  }
}

class ContentCharacters : public testing::EngineTest {};

TEST_F(ContentCharacters, StudentsAreRegisteredInOrderAndBuildTheirSkeleton) {
  // Has to exist before RegisterAssets runs, or the timing message and any errors would be missed.
  LogCapture log;
  RegisterAssets();
  EXPECT_TRUE(log.ContainsSubstring("Generated content in"));
  for (auto& line : log.lines()) EXPECT_NE(line.level, LogLevel::Error) << line.text;

  ASSERT_GE(StudentCount(), 8);
  auto templates = Resources::LoadAll<Template>("Characters");
  auto paths = Resources::List<Template>("Characters");
  ASSERT_EQ(int(templates.size()), StudentCount());
  std::set<std::string> names;
  std::set<std::vector<uint8_t>> portraits;
  for (int i = 0; i < StudentCount(); ++i) {
    SCOPED_TRACE(StudentResourcePath(i));
    EXPECT_EQ(paths[size_t(i)], StudentResourcePath(i));
    names.insert(templates[size_t(i)]->name);
    // The template and its portrait share one path; the type asked for decides which of them is
    // returned.
    auto thumb = Resources::Load<Sprite>(StudentResourcePath(i));
    ASSERT_TRUE(thumb && thumb->texture);
    const Texture2D& t = *thumb->texture;
    EXPECT_EQ(t.GetPixel(0, t.height() - 1).a, 0.f) << "portrait on a clear background";
    EXPECT_GT(Ink(t, t.width() / 3, t.height() / 4, t.width() * 2 / 3, t.height() / 2), 0.9f)
        << "a face in the middle";
    portraits.insert(t.pixels());

    GameObject* s = Instantiate(*templates[size_t(i)], glm::vec3(i * 2.f, 0, 0));
    EXPECT_EQ(s->name, Student(i).name);
    for (const std::string& joint : StudentJointNames()) {
      bool found = false;
      // A depth-first walk with its own stack. An object with the right name but no MeshRenderer
      // does not end the search, so the joint counts as found only with its body part on the same
      // object.
      std::vector<Transform*> stack{s->transform()};
      while (!stack.empty() && !found) {
        Transform* t2 = stack.back();
        stack.pop_back();
        if (t2->gameObject()->name == joint)
          found = t2->gameObject()->GetComponent<MeshRenderer>() != nullptr;
        for (Transform* ch : t2->children()) stack.push_back(ch);
      }
      EXPECT_TRUE(found) << joint << " with its body part";
    }
    for (MeshRenderer* mr : s->GetComponentsInChildren<MeshRenderer>()) {
      std::string why;
      ASSERT_TRUE(mr->mesh && mr->sharedMaterial);
      EXPECT_TRUE(ValidateMesh(*mr->mesh, &why)) << mr->gameObject()->name << ": " << why;
    }
    // Standing on the ground at about the student's height.
    Bounds b{glm::vec3(1e9f), glm::vec3(-1e9f)};
    // The box starts inside out, so the first renderer replaces both ends. With no renderers at
    // all it would stay that way and fail the two height checks.
    for (MeshRenderer* mr : s->GetComponentsInChildren<MeshRenderer>()) {
      Bounds w = mr->worldBounds();
      b.min = glm::min(b.min, w.min);
      b.max = glm::max(b.max, w.max);
    }
    EXPECT_NEAR(b.min.y, 0.f, 0.02f);
    EXPECT_NEAR(b.max.y, Student(i).height, 0.1f);
  }
  EXPECT_EQ(int(names.size()), StudentCount());
  EXPECT_EQ(int(portraits.size()), StudentCount()) << "no two students look the same";

  for (const char* path : {"UI/Panel", "UI/Button", "UI/Ring", "UI/Icons/Lock"})
    EXPECT_TRUE(Resources::Load<Sprite>(path)) << path;
  for (const char* path : {"Sounds/Click", "Sounds/Music", "Sounds/Engine"})
    EXPECT_TRUE(Resources::Load<AudioClip>(path)) << path;
  EXPECT_EQ(Resources::LoadAll<AudioClip>("Sounds/Footstep").size(), size_t(kFootstepVariants));
  EXPECT_TRUE(Resources::Load<Mesh>("Meshes/Capsule"));
}

// How far a pixel is from the card's plain background at its row.
float Off(const Texture2D& t, int x, int y) {
  // Column 24 serves as the background sample, so nothing may be drawn there. Taking it from the
  // same row keeps a background that changes from top to bottom from counting as drawing.
  Color c = t.GetPixel(x, y), bg = t.GetPixel(24, y);
  return std::fabs(c.r - bg.r) + std::fabs(c.g - bg.g) + std::fabs(c.b - bg.b);
}
// Share of pixels in the box that stand out from the background.
float Drawn(const Texture2D& t, int x0, int y0, int x1, int y1) {
  // Each comparison adds 0 or 1. For the picture area, 196 by 180 pixels, a share of 0.1 means
  // more than 3528 pixels that stand out.
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += Off(t, x, y) > 0.15f;
  return float(n) / float((x1 - x0) * (y1 - y0));
}

TEST_F(ContentCharacters, GreetingCardsAreListedInIndexOrderEachWithPictureAndWords) {
  RegisterAssets();
  ASSERT_GE(CardCount(), 20);
  auto sprites = Resources::LoadAll<Sprite>("Card");
  auto paths = Resources::List<Sprite>("Card");
  ASSERT_EQ(int(sprites.size()), CardCount());
  std::set<std::string> themes;
  std::set<std::vector<uint8_t>> pictures;
  for (int i = 0; i < CardCount(); ++i) {
    SCOPED_TRACE(CardResourcePath(i));
    // Listing order is the card index, past 9 too ("Card/10 ..." after "Card/9 ...").
    EXPECT_EQ(paths[size_t(i)], CardResourcePath(i));
    themes.insert(CardAt(i).theme);
    ASSERT_TRUE(sprites[size_t(i)] && sprites[size_t(i)]->texture);
    const Texture2D& t = *sprites[size_t(i)]->texture;
    // The boxes below are fixed pixel positions laid out for this card size, so another size ends
    // the test.
    ASSERT_EQ(t.width(), kCardWidth);
    ASSERT_EQ(t.height(), kCardHeight);
    EXPECT_EQ(t.GetPixel(0, 0).a, 0.f) << "rounded corner";
    EXPECT_EQ(t.GetPixel(kCardWidth / 2, kCardHeight / 2).a, 1.f) << "an opaque card";
    EXPECT_GT(Drawn(t, 30, 30, 226, 210), 0.1f) << "a picture in the upper part";
    EXPECT_GT(Drawn(t, 30, 230, 226, 262), 0.04f) << "the headline";
    EXPECT_GT(Drawn(t, 30, 272, 226, 294), 0.02f) << "the small words";
    pictures.insert(t.pixels());
  }
  // Themes are collected in a set, so this also demands that no two cards share one.
  EXPECT_EQ(int(themes.size()), CardCount());
  EXPECT_EQ(int(pictures.size()), CardCount()) << "no two cards look the same";
}

}  // namespace
}  // namespace pelangi
