// The town outdoors: streets with their pavements, kerbs and paint, shade trees and palms, lamp
// posts and street furniture, the parks and the beach down to the sea.
#include <array>
#include <cmath>
#include <string>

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
  // A wooden jetty into the sea.
  b.Block({60.f, 0.f, kBeachEnd - 25.f}, {4.f, 0.3f, 60.f}, Rgb(176, 132, 88), 0.f, false, Surface::Wood);
  for (float z = kBeachEnd - 50.f; z < kBeachEnd; z += 6.f)
    for (float x : {58.3f, 61.7f})
      b.Part(s.cylinder, {x, -0.4f, z}, {0.3f, 1.2f, 0.3f}, Rgb(110, 80, 50));
  b.Solid({60.f, 0.15f, kBeachEnd - 25.f}, {4.f, 0.3f, 60.f}, 0.f, "Jetty");

  // The sea: a wide water surface over the sea floor, with the "Laut" zone under it.
  GameObject* sea = GameObject::Create("Sea", root);
  auto* mr = sea->AddComponent<MeshRenderer>();
  mr->mesh = Plane({2400.f, 1400.f}, 1, 1, glm::vec2(1.f));
  auto water = std::make_shared<Material>();
  water->name = "Water";
  water->color = Color(0.16f, 0.5f, 0.72f, 0.86f);
  water->transparent = true;
  water->castShadows = false;
  mr->sharedMaterial = water;
  mr->castShadows = false;
  sea->transform()->SetPosition({0.f, -0.15f, kBeachEnd - 700.f + 8.f});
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
