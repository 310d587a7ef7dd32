// The town outdoors: streets with their pavements, kerbs and paint, shade trees and palms, lamp
// posts and street furniture, the parks and the beach down to the sea.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "content/scenes/play/town_kit.h"

namespace pelangi::content::town {

void Streets(Builder& b) {
  // Land, beach and sea floor: what the feet stand on.
  const float w = kLandMaxX - kLandMinX;
  b.Flat({0.f, -0.25f, (kLandMinZ + kLandMaxZ) * 0.5f}, {w, 0.5f, kLandMaxZ - kLandMinZ}, kGrass, Surface::Grass);
  b.Flat({0.f, -0.25f, (kLandMinZ + kBeachEnd) * 0.5f}, {w, 0.5f, kLandMinZ - kBeachEnd}, kSand, Surface::Sand);
  b.Solid({0.f, -0.5f, (kBeachEnd + kLandMaxZ) * 0.5f}, {w, 1.f, kLandMaxZ - kBeachEnd}, 0.f,
          "Ground");
  b.Solid({0.f, -1.1f, kBeachEnd - 300.f}, {2000.f, 1.f, 600.f}, 0.f, "SeaFloor");
  const float run = kLandMaxX - kLandMinX, runZ = kLandMaxZ - kLandMinZ;
  const float midZ = (kLandMinZ + kLandMaxZ) * 0.5f;
  for (float s : kStreets) {
    // East-west street at z = s, north-south street at x = s.
    b.Flat({0.f, 0.01f, s}, {run, 0.02f, kStreetWidth}, kAsphalt, Surface::Asphalt);
    b.Flat({s, 0.012f, midZ}, {kStreetWidth, 0.02f, runZ}, kAsphalt, Surface::Asphalt);
    for (float side : {-1.f, 1.f}) {
      const float off = side * (kStreetWidth * 0.5f + kPavement * 0.5f);
      b.Flat({0.f, 0.03f, s + off}, {run, 0.06f, kPavement}, kPaving, Surface::Paving);
      b.Flat({s + off, 0.032f, midZ}, {kPavement, 0.06f, runZ}, kPaving, Surface::Paving);
      const float kerb = side * (kStreetWidth * 0.5f + 0.1f);
      b.Flat({0.f, 0.04f, s + kerb}, {run, 0.08f, 0.2f}, kKerb, Surface::Concrete);
      b.Flat({s + kerb, 0.042f, midZ}, {0.2f, 0.08f, runZ}, kKerb, Surface::Concrete);
    }
    // Dashed centre lines.
    for (float t = kLandMinX + 4.f; t < kLandMaxX; t += 8.f)
      b.Paint({t, 0.022f, s}, {3.f, 0.2f}, kLine);
    for (float t = kLandMinZ + 4.f; t < kLandMaxZ; t += 8.f)
      b.Paint({s, 0.024f, t}, {0.2f, 3.f}, kLine);
  }
}

void Tree(Builder& b, const glm::vec3& at, float scale, bool palm, int variety) {
  const Shapes& s = b.shapes();
  if (palm) {
    b.Part(s.cylinder, at + glm::vec3(0.f, 3.f * scale, 0.f), glm::vec3(0.35f, 6.f, 0.35f) * scale,
           kTrunk, 0.f, glm::vec3(4.f, 0.f, 3.f));
    for (int i = 0; i < 6; ++i) {
      const float yaw = float(i) * 60.f + float(variety) * 17.f;
      b.Part(s.box, at + glm::vec3(0.f, 6.1f * scale, 0.f), glm::vec3(0.7f, 0.08f, 3.6f) * scale,
             i % 2 ? kLeaf : kLeafLight, yaw, glm::vec3(18.f, 0.f, 0.f));
    }
    return;
  }
  // Four kinds of shade tree in four greens, each turned its own way, so a row of them reads as
  // planted rather than stamped: a round canopy, a tall cypress, a flowering flame tree and a
  // wide rain tree.
  static const Color kGreens[] = {kLeaf, kLeafLight, Rgb(46, 112, 66), Rgb(118, 168, 66)};
  const Color leaf = kGreens[size_t(variety * 7 + 3) % 4];
  const float turn = float((variety * 47) % 360);
  const glm::vec3 side = glm::vec3(std::sin(glm::radians(turn)), 0.f, std::cos(glm::radians(turn)));
  switch (((variety % 4) + 4) % 4) {
    case 0:  // round canopy
      b.Part(s.cylinder, at + glm::vec3(0.f, 1.2f * scale, 0.f), glm::vec3(0.4f, 2.4f, 0.4f) * scale, kTrunk);
      b.Part(s.sphere, at + glm::vec3(0.f, 3.3f * scale, 0.f), glm::vec3(3.2f, 2.8f, 3.2f) * scale, leaf);
      b.Part(s.sphere, at + (glm::vec3(0.f, 4.2f, 0.f) + side * 0.6f) * scale, glm::vec3(2.f, 1.8f, 2.f) * scale,
             leaf, turn);
      break;
    case 1:  // cypress: stacked cones, darker and taller
      b.Part(s.cylinder, at + glm::vec3(0.f, 0.8f * scale, 0.f), glm::vec3(0.35f, 1.6f, 0.35f) * scale, kTrunk);
      b.Part(s.cone, at + glm::vec3(0.f, 3.0f * scale, 0.f), glm::vec3(2.6f, 3.4f, 2.6f) * scale, kGreens[2], turn);
      b.Part(s.cone, at + glm::vec3(0.f, 4.9f * scale, 0.f), glm::vec3(1.9f, 2.8f, 1.9f) * scale, kGreens[2], turn);
      break;
    case 2: {  // flame tree: a green crown dotted with red-orange blossom
      b.Part(s.cylinder, at + glm::vec3(0.f, 1.3f * scale, 0.f), glm::vec3(0.42f, 2.6f, 0.42f) * scale, kTrunk);
      b.Part(s.sphere, at + glm::vec3(0.f, 3.5f * scale, 0.f), glm::vec3(3.6f, 2.4f, 3.6f) * scale, leaf, turn);
      const Color bloom = variety % 8 < 4 ? Rgb(232, 84, 52) : Rgb(236, 120, 170);
      for (int i = 0; i < 4; ++i) {
        const float a = glm::radians(turn + 90.f * float(i));
        b.Part(s.sphere, at + glm::vec3(std::sin(a) * 1.2f, 4.2f + 0.2f * float(i % 2), std::cos(a) * 1.2f) * scale,
               glm::vec3(1.3f, 0.9f, 1.3f) * scale, bloom, turn);
      }
      break;
    }
    default:  // rain tree: a wide, flat umbrella on a leaning trunk
      b.Part(s.cylinder, at + glm::vec3(0.f, 1.4f * scale, 0.f), glm::vec3(0.5f, 2.8f, 0.5f) * scale, kTrunk, turn,
             glm::vec3(6.f, 0.f, 0.f));
      b.Part(s.sphere, at + glm::vec3(0.f, 3.4f * scale, 0.f) + side * 0.4f * scale,
             glm::vec3(5.2f, 1.6f, 4.6f) * scale, leaf, turn);
      b.Part(s.sphere, at + glm::vec3(0.f, 4.0f * scale, 0.f) - side * 0.8f * scale,
             glm::vec3(3.0f, 1.3f, 3.0f) * scale, leaf, turn);
      break;
  }
}

// Two kinds of lamp, chosen by place: the street's arm lamp and an old green lantern post.
void LampPost(Builder& b, const glm::vec3& at, float yaw) {
  const Shapes& s = b.shapes();
  const bool lantern = int(std::fabs(at.x * 0.25f) + std::fabs(at.z * 0.25f)) % 3 == 0;
  if (lantern) {
    const Color green = Rgb(40, 84, 62);
    b.Part(s.cylinder, at + glm::vec3(0.f, 0.3f, 0.f), glm::vec3(0.36f, 0.6f, 0.36f), green);
    b.Part(s.cylinder, at + glm::vec3(0.f, 2.f, 0.f), glm::vec3(0.14f, 3.4f, 0.14f), green);
    b.Part(s.box, at + glm::vec3(0.f, 3.95f, 0.f), glm::vec3(0.5f, 0.6f, 0.5f), Rgb(252, 236, 180), yaw);
    b.Part(s.pyramid, at + glm::vec3(0.f, 4.45f, 0.f), glm::vec3(0.7f, 0.4f, 0.7f), green, yaw + 45.f);
    return;
  }
  b.Part(s.cylinder, at + glm::vec3(0.f, 2.75f, 0.f), glm::vec3(0.16f, 5.5f, 0.16f), kMetal);
  const glm::vec3 arm = glm::vec3(std::sin(glm::radians(yaw)), 0.f, std::cos(glm::radians(yaw)));
  b.Part(s.box, at + glm::vec3(0.f, 5.45f, 0.f) + arm * 0.6f, glm::vec3(0.1f, 0.1f, 1.3f), kMetal, yaw);
  b.Part(s.box, at + glm::vec3(0.f, 5.35f, 0.f) + arm * 1.2f, glm::vec3(0.35f, 0.14f, 0.6f),
         Rgb(250, 240, 200), yaw);
}

void StreetFurniture(Builder& b) {
  int n = 0;
  for (float s : kStreets) {
    const float treeSide = s + kStreetWidth * 0.5f + kPavement - 0.8f;  // far edge of the pavement
    const float lampSide = s - kStreetWidth * 0.5f - 0.6f;
    for (float t = kLandMinX + 10.f; t < kLandMaxX; t += 32.f) {
      bool crossing = false;
      for (float c : kStreets) crossing = crossing || std::fabs(t - c) < 9.f;
      if (crossing) continue;
      Tree(b, {t, 0.f, treeSide}, 0.9f + 0.1f * float(n % 3), s < -200.f, n);
      if (n % 2 == 0) {
        LampPost(b, {t + 6.f, 0.f, lampSide}, 0.f);
        LampPost(b, {s - kStreetWidth * 0.5f - 0.6f, 0.f, t + 3.f}, 90.f);
      }
      if (n % 2 == 1 && t > kLandMinZ && t < kLandMaxZ)
        Tree(b, {s + kStreetWidth * 0.5f + kPavement - 0.8f, 0.f, t}, 0.95f, false, n + 1);
      ++n;
    }
  }
}

namespace {

// The jetty's posts: two rows into the sea, one pair every 6 m.
constexpr float kJettyX = 60.f;
constexpr float kPostXs[2] = {58.05f, 61.95f};  // at the deck's edges, half outside it
constexpr float kPostRadius = 0.15f;
constexpr float kFirstPostZ = kBeachEnd - 50.f;

void Jetty(Builder& b) {
  const Shapes& s = b.shapes();
  // Planks across the jetty, a finger's gap between them, in a few tones of weathered wood, on
  // two stringers; the walkable slab is the collider under them.
  const Color tones[3] = {Rgb(176, 132, 88), Rgb(160, 118, 78), Rgb(186, 142, 96)};
  int n = 0;
  for (float z = kBeachEnd + 4.9f; z > kBeachEnd - 55.f; z -= 0.5f, ++n)
    b.Block({kJettyX, 0.12f, z - 0.22f}, {4.f, 0.16f, 0.44f}, tones[(n * 7 + n / 3) % 3], 0.f, false, Surface::Wood);
  for (float x : kPostXs) b.Block({x, -0.05f, kBeachEnd - 25.f}, {0.22f, 0.18f, 60.f}, Rgb(105, 76, 48));
  // Posts down into the sea floor, and short bollards above the deck at the far end.
  for (float z = kFirstPostZ; z < kBeachEnd; z += 6.f)
    for (float x : kPostXs) b.Part(s.cylinder, {x, -0.5f, z}, {2.f * kPostRadius, 1.4f, 2.f * kPostRadius}, Rgb(96, 70, 44));
  for (float x : kPostXs)
    b.Part(s.cylinder, {x, 0.5f, kFirstPostZ}, {0.3f, 0.5f, 0.3f}, Rgb(96, 70, 44));
  b.Solid({kJettyX, 0.15f, kBeachEnd - 25.f}, {4.f, 0.3f, 60.f}, 0.f, "Jetty");
}

// Rides the sea's swell at its place: rises and falls with the water under it and rocks a little
// with the slope of the wave.
class Floating : public Behaviour {
 public:
  float restY = 0.f;
  void OnStart() override {
    const glm::vec3 p = transform()->position();
    restY = p.y;
    yaw_ = transform()->eulerAngles().y;
  }
  void OnFrame() override {
    glm::vec3 p = transform()->position();
    const float t = float(Time::time);
    const float h = WaterSwell(p.x, p.z, t);
    const float pitch = (WaterSwell(p.x, p.z + 1.5f, t) - WaterSwell(p.x, p.z - 1.5f, t)) * 12.f;
    const float roll = (WaterSwell(p.x + 0.8f, p.z, t) - WaterSwell(p.x - 0.8f, p.z, t)) * 20.f;
    p.y = restY + h;
    transform()->SetPosition(p);
    transform()->SetEulerAngles({-pitch, yaw_, roll});
  }

 private:
  float yaw_ = 0.f;
};

// A small wooden fishing boat, its bow along +z: hull, gunwales, a thwart and a pointed bow.
std::shared_ptr<Mesh> BoatMesh(const Shapes& s, const Color& paint, const Color& trim) {
  const Color wood = Rgb(170, 128, 84), inside = Rgb(120, 88, 58);
  std::vector<MeshPart> parts = {
      {s.box, TRS({0.f, 0.f, 0.f}, glm::vec3(0.f), {1.5f, 0.5f, 3.4f}), paint},
      {s.box, TRS({0.f, 0.f, 1.7f}, {0.f, 45.f, 0.f}, {1.06f, 0.5f, 1.06f}), paint},
      {s.box, TRS({0.f, 0.26f, 0.f}, glm::vec3(0.f), {1.3f, 0.04f, 3.2f}), inside},
      {s.box, TRS({-0.74f, 0.3f, 0.f}, glm::vec3(0.f), {0.1f, 0.1f, 3.44f}), trim},
      {s.box, TRS({0.74f, 0.3f, 0.f}, glm::vec3(0.f), {0.1f, 0.1f, 3.44f}), trim},
      {s.box, TRS({0.f, 0.3f, -1.7f}, glm::vec3(0.f), {1.56f, 0.1f, 0.1f}), trim},
      {s.box, TRS({0.f, 0.3f, 2.2f}, glm::vec3(0.f), {0.14f, 0.12f, 0.14f}), trim},
      {s.box, TRS({0.f, 0.28f, 0.2f}, glm::vec3(0.f), {1.4f, 0.06f, 0.35f}), wood},
      {s.box, TRS({0.f, 0.28f, -1.1f}, glm::vec3(0.f), {1.4f, 0.06f, 0.35f}), wood},
      {s.box, TRS({0.f, -0.1f, 0.f}, glm::vec3(0.f), {1.52f, 0.12f, 3.42f}), Rgb(240, 240, 236)},
  };
  return Merge(parts, "Boat");
}

void Boats(Transform* root, const Shapes& s) {
  auto paint = std::make_shared<Material>();
  paint->name = "Boat";
  struct Moored {
    glm::vec3 at;
    float yaw;
    Color paint, trim;
  } boats[] = {
      {{55.6f, 0.f, kBeachEnd - 30.f}, 4.f, Rgb(40, 110, 190), Rgb(250, 210, 60)},
      {{64.5f, 0.f, kBeachEnd - 41.f}, 176.f, Rgb(200, 60, 50), Rgb(245, 245, 240)},
      {{55.8f, 0.f, kBeachEnd - 47.f}, -6.f, Rgb(40, 150, 110), Rgb(245, 245, 240)},
  };
  int n = 0;
  for (const Moored& m : boats) {
    GameObject* go = GameObject::Create("Boat_" + std::to_string(n++), root);
    go->transform()->SetPosition(m.at);
    go->transform()->SetEulerAngles({0.f, m.yaw, 0.f});
    auto* mr = go->AddComponent<MeshRenderer>();
    mr->mesh = BoatMesh(s, m.paint, m.trim);
    mr->sharedMaterial = paint;
    go->AddComponent<Floating>();
  }
}

// Grid lines from a to b (either way round): `fine` steps inside [fineA, fineB], growing by
// `grow` per step outside it from `start`, never above `most`.
std::vector<float> GridLines(float from, float to, float fineA, float fineB, float fine, float start,
                             float grow, float most) {
  std::vector<float> v;
  float x = from, step = start;
  while (x < to) {
    v.push_back(x);
    if (x >= fineA - 1e-3f && x < fineB) {
      x = std::min(x + fine, to);
      step = start;
    } else if (x < fineA) {
      // Growing away from the fine part: work out the step from the distance to it.
      const float d = fineA - x;
      step = std::clamp(start + d * (grow - 1.f), start, most);
      x = std::min(x + step, std::min(fineA, to));
    } else {
      x = std::min(x + step, to);
      step = std::min(step * grow, most);
    }
  }
  v.push_back(to);
  return v;
}

// The sea: a grid over the sea floor, fine along the shore and round the jetty's posts (where
// the foam is painted into the vertex alpha, see Material::water) and coarse out to the
// horizon, in blocks that share their edge lines (no cracks when the waves move them) so that
// culling leaves out the ones behind the camera.
void Sea(Transform* root) {
  auto water = std::make_shared<Material>();
  water->name = "Water";
  // Opaque: it mirrors the sky rather than showing the sea floor, and the sky pass then skips
  // the pixels it covers.
  water->color = Color(0.2f, 0.56f, 0.7f, 1.f);
  water->water = true;
  water->castShadows = false;
  const float shore = kBeachEnd, top = kBeachEnd + 8.f, far = kBeachEnd - 1392.f;
  // Along x: 0.3 m round the posts, 6 m along the beach (the swells vary slowly along it),
  // growing past it.
  std::vector<float> xs;
  for (float x : GridLines(-1200.f, kJettyX - 3.f, -360.f, kJettyX - 3.f, 6.f, 6.f, 1.3f, 300.f)) xs.push_back(x);
  xs.pop_back();
  for (float x = kJettyX - 3.f; x < kJettyX + 2.99f; x += 0.3f) xs.push_back(x);
  for (float x : GridLines(kJettyX + 3.f, 1200.f, kJettyX + 3.f, 360.f, 6.f, 6.f, 1.3f, 300.f)) xs.push_back(x);
  // Along z, from the far sea up to under the sand: growing out to sea, 1.5 m near the shore
  // (a row through every pair of posts) and 0.5 m at the water's edge.
  const float nearFrom = kFirstPostZ - 9.f, edge = kFirstPostZ + 45.f;
  std::vector<float> zs = GridLines(far, nearFrom, nearFrom, nearFrom, 1.f, 1.5f, 1.3f, 300.f);
  zs.pop_back();
  for (float z = nearFrom; z < edge - 0.01f; z += 1.5f) zs.push_back(z);
  for (float z = edge; z < shore + 1.01f; z += 0.5f) zs.push_back(z);
  zs.push_back(top);
  auto foamAt = [&](float x, float z) {
    float foam = 1.f - glm::smoothstep(0.3f, 3.5f, shore - z);
    for (float pz = kFirstPostZ; pz < shore; pz += 6.f)
      for (float px : kPostXs) {
        const float r = std::hypot(x - px, z - pz) - kPostRadius;
        foam = std::max(foam, 1.f - glm::smoothstep(0.1f, 1.2f, r));
      }
    return foam;
  };
  auto tintAt = [&](float z) {  // lighter in the shallows
    const float deep = glm::smoothstep(4.f, 60.f, shore - z);
    return glm::mix(glm::vec3(1.f, 1.f, 0.92f), glm::vec3(0.62f, 0.72f, 0.95f), deep);
  };
  const size_t blockX = 48, blockZ = 48;
  int n = 0;
  for (size_t z0 = 0; z0 + 1 < zs.size(); z0 += blockZ)
    for (size_t x0 = 0; x0 + 1 < xs.size(); x0 += blockX, ++n) {
      const size_t z1 = std::min(z0 + blockZ, zs.size() - 1), x1 = std::min(x0 + blockX, xs.size() - 1);
      auto m = std::make_shared<Mesh>();
      m->name = "Sea";
      const uint32_t cols = uint32_t(x1 - x0 + 1);
      for (size_t zi = z0; zi <= z1; ++zi)
        for (size_t xi = x0; xi <= x1; ++xi) {
          const float x = xs[xi], z = zs[zi];
          m->positions.push_back({x, 0.f, z});
          m->normals.push_back({0.f, 1.f, 0.f});
          const glm::vec3 t = tintAt(z);
          m->colors.push_back(Color(t.r, t.g, t.b, 1.f - foamAt(x, z)));
        }
      for (uint32_t zi = 0; zi + z0 < z1; ++zi)
        for (uint32_t xi = 0; xi + x0 < x1; ++xi) {
          const uint32_t a = zi * cols + xi;
          for (uint32_t i : {a, a + cols + 1, a + 1, a, a + cols, a + cols + 1}) m->indices.push_back(i);
        }
      m->RecalculateBounds();
      GameObject* sea = GameObject::Create(n == 0 ? std::string("Sea") : "Sea_" + std::to_string(n), root);
      auto* mr = sea->AddComponent<MeshRenderer>();
      mr->mesh = m;
      mr->sharedMaterial = water;
      mr->castShadows = false;
      mr->receiveShadows = false;
      sea->transform()->SetPosition({0.f, -0.15f, 0.f});
    }
}

}  // namespace

void Beach(Builder& b, Transform* root) {
  const Shapes& s = b.shapes();
  int n = 0;
  for (float x = kLandMinX + 20.f; x < kLandMaxX; x += 24.f) {
    Tree(b, {x, 0.f, kLandMinZ - 8.f - float(n % 3) * 4.f}, 1.f + 0.1f * float(n % 2), true, n);
    if (n % 3 == 1) {
      const glm::vec3 u(x + 8.f, 0.f, kLandMinZ - 36.f);
      b.Part(s.cylinder, u + glm::vec3(0.f, 1.3f, 0.f), {0.08f, 2.6f, 0.08f}, kMetal);
      b.Part(s.cone, u + glm::vec3(0.f, 2.6f, 0.f), {3.4f, 0.8f, 3.4f},
             n % 2 ? Rgb(240, 80, 80) : Rgb(60, 160, 230));
      b.Block(u + glm::vec3(1.6f, 0.f, 0.6f), {0.8f, 0.1f, 1.9f}, Rgb(250, 250, 250));
    }
    ++n;
  }
  Jetty(b);
  Sea(root);
  Boats(root, b.shapes());
}

void Parks(Builder& b, float bx, float bz, int seed) {
  // A football field or a grove of trees.
  if (seed % 2 == 0) {
    b.Block({bx, 0.f, bz}, {56.f, 0.04f, 40.f}, Rgb(96, 168, 74), 0.f, false, Surface::Grass);
    b.Block({bx, 0.04f, bz}, {0.2f, 0.02f, 40.f}, kLine);
    for (float side : {-1.f, 1.f}) {
      b.Part(b.shapes().box, {bx + side * 27.f, 1.2f, bz - 3.6f}, {0.15f, 2.4f, 0.15f}, kLine);
      b.Part(b.shapes().box, {bx + side * 27.f, 1.2f, bz + 3.6f}, {0.15f, 2.4f, 0.15f}, kLine);
      b.Part(b.shapes().box, {bx + side * 27.f, 2.4f, bz}, {0.15f, 0.15f, 7.4f}, kLine);
    }
    return;
  }
  for (int i = 0; i < 12; ++i) {
    const float x = bx - 24.f + float((i * 37) % 48);
    const float z = bz - 24.f + float((i * 53) % 48);
    Tree(b, {x, 0.f, z}, 1.1f + 0.15f * float(i % 3), false, i + seed);
  }
}

}  // namespace pelangi::content::town
