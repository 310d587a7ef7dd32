// The town's buildings: blocks of houses, the school with its yard, the shops, the mosque, the
// market and the fuel station.
#include <array>
#include <cmath>
#include <string>

#include "content/scenes/play/town_kit.h"

namespace pelangi::content::town {
namespace {

const Color kFrame = Rgb(255, 255, 255), kSill = Rgb(232, 228, 218), kGutter = Rgb(236, 236, 232);

glm::vec3 Ahead(float yaw) { return {std::sin(glm::radians(yaw)), 0.f, std::cos(glm::radians(yaw))}; }

// A framed window of w x h centred at `at` on a wall that looks out along faceYaw, with a sill
// that stands out of the wall under it.
void Window(Builder& b, const glm::vec3& at, float w, float h, float faceYaw) {
  b.Part(b.shapes().box, at, {w, h, 0.08f}, kFrame, faceYaw, glm::vec3(0.f), Surface::Window);
  b.Part(b.shapes().box, at + glm::vec3(0.f, -h * 0.5f - 0.04f, 0.f) + Ahead(faceYaw) * 0.1f, {w + 0.24f, 0.08f, 0.22f},
         kSill, faceYaw);
}

// A panelled door with a step before it and a little hood over it.
void Door(Builder& b, const glm::vec3& at, float w, float h, float faceYaw, const Color& color,
          bool hood = true) {
  b.Part(b.shapes().box, at + glm::vec3(0.f, h * 0.5f, 0.f), {w, h, 0.1f}, color, faceYaw, glm::vec3(0.f),
         Surface::Door);
  b.Part(b.shapes().box, at + glm::vec3(0.f, 0.06f, 0.f) + Ahead(faceYaw) * 0.35f, {w + 0.6f, 0.12f, 0.7f}, kKerb,
         faceYaw, glm::vec3(0.f), Surface::Concrete);
  if (hood)
    b.Part(b.shapes().box, at + glm::vec3(0.f, h + 0.25f, 0.f) + Ahead(faceYaw) * 0.4f, {w + 0.8f, 0.12f, 0.8f},
           kGutter, faceYaw);
}

// A house: walls, a door, windows and a roof, on a plot centred at `at`, its front facing yaw.
void House(Builder& b, const glm::vec3& at, float yaw, int n) {
  static const Color walls[] = {Rgb(244, 222, 170), Rgb(190, 220, 236), Rgb(236, 186, 170),
                                Rgb(200, 232, 190), Rgb(250, 250, 240), Rgb(238, 200, 226),
                                Rgb(252, 236, 150), Rgb(210, 200, 240)};
  static const Color roofs[] = {Rgb(176, 70, 50), Rgb(90, 96, 110), Rgb(60, 110, 150),
                                Rgb(140, 60, 60), Rgb(70, 120, 80)};
  const Shapes& s = b.shapes();
  const Color wall = walls[n % 8], roof = roofs[(n * 3) % 5];
  const float width = 9.f + float(n % 3) * 2.f, depth = 8.f + float((n / 3) % 2) * 2.f;
  const bool twoStorey = n % 4 == 1;
  const float height = twoStorey ? 6.4f : 3.4f;
  const float c = std::cos(glm::radians(yaw)), sn = std::sin(glm::radians(yaw));
  auto local = [&](float x, float y, float z) {  // house space (front towards +Z) to world
    return at + glm::vec3(x * c + z * sn, y, -x * sn + z * c);
  };
  // Walls of plaster or of brick; roofs of clay tiles, or of metal sheet on the grey and blue ones.
  const bool brick = n % 5 == 2;
  const bool metalRoof = (n * 3) % 5 == 1 || (n * 3) % 5 == 2;
  b.Block(local(0.f, 0.f, 0.f), {width, height, depth}, brick ? Rgb(255, 246, 236) : wall, yaw, true,
          brick ? Surface::Brick : Surface::Plaster);
  // Door and windows on the front, a window on every other wall: no blank side faces a street.
  Door(b, local(0.f, 0.f, depth * 0.5f + 0.03f), 1.1f, 2.1f, yaw, kDoor);
  for (float x : {-width * 0.3f, width * 0.3f}) {
    Window(b, local(x, 1.7f, depth * 0.5f + 0.03f), 1.4f, 1.1f, yaw);
    if (twoStorey) Window(b, local(x, 4.6f, depth * 0.5f + 0.03f), 1.4f, 1.1f, yaw);
  }
  for (float side : {-1.f, 1.f}) {
    Window(b, local(side * (width * 0.5f + 0.03f), 1.7f, 0.f), 1.2f, 1.1f, yaw + side * 90.f);
    if (twoStorey) Window(b, local(side * (width * 0.5f + 0.03f), 4.6f, 0.f), 1.2f, 1.1f, yaw + side * 90.f);
  }
  Window(b, local(0.f, 1.7f, -depth * 0.5f - 0.03f), 1.4f, 1.1f, yaw + 180.f);
  const Surface roofSurface = metalRoof ? Surface::MetalSheet : Surface::RoofTiles;
  // Roof: a gable along the width, a hip roof, or a flat roof with a parapet.
  switch (n % 3) {
    case 0:
      b.Part(s.gable, local(0.f, height, 0.f), {depth + 0.8f, 2.6f, width + 0.8f}, roof, yaw + 90.f,
             glm::vec3(0.f), roofSurface);
      // Gutters along both eaves and a downpipe at the front corner.
      for (float z : {-1.f, 1.f})
        b.Part(s.box, local(0.f, height - 0.05f, z * (depth * 0.5f + 0.42f)), {width + 0.8f, 0.14f, 0.16f}, kGutter,
               yaw);
      b.Part(s.box, local(width * 0.5f + 0.3f, height * 0.5f, depth * 0.5f + 0.42f), {0.1f, height, 0.1f}, kGutter,
             yaw);
      break;
    case 1:
      b.Part(s.pyramid, local(0.f, height + 1.4f, 0.f), {width * 1.45f, 2.8f, depth * 1.45f}, roof,
             yaw + 45.f, glm::vec3(0.f), roofSurface);
      break;
    default:
      b.Block(local(0.f, height, 0.f), {width + 0.3f, 0.5f, depth + 0.3f}, roof, yaw, false, Surface::Concrete);
      break;
  }
  // A small front garden wall and a tree.
  b.Block(local(-width * 0.5f - 0.5f, 0.f, depth * 0.5f + 3.f), {0.25f, 0.9f, 6.f}, kKerb, yaw);
  if (n % 2 == 0) Tree(b, local(width * 0.5f + 2.2f, 0.f, depth * 0.5f + 1.5f), 0.8f, false, n);
}

}  // namespace

// Six houses on a block, three along each of the two streets it borders, fronts to the street.
void HouseBlock(Builder& b, float bx, float bz, int& n) {
  for (int i = 0; i < 6; ++i) {
    const float x = bx + float(i % 3 - 1) * 21.f;
    const bool north = i >= 3;
    const float z = bz + (north ? 21.f : -21.f);
    House(b, {x, 0.f, z}, north ? 0.f : 180.f, n++);
  }
}

void School(Builder& b, Transform* root, float bx, float bz) {
  const Shapes& s = b.shapes();
  const Color wall = Rgb(250, 246, 236), trim = Rgb(200, 40, 40), roof = Rgb(176, 60, 44);
  // The building along the north of the block, two storeys, a veranda along the front.
  const glm::vec3 hall(bx, 0.f, bz + 24.f);
  b.Block(hall, {56.f, 8.f, 12.f}, wall, 0.f, true, Surface::Plaster);
  b.Part(s.gable, hall + glm::vec3(0.f, 8.f, 0.f), {13.5f, 3.2f, 58.f}, roof, 90.f, glm::vec3(0.f), Surface::RoofTiles);
  for (float z : {-1.f, 1.f})
    b.Part(s.box, hall + glm::vec3(0.f, 7.95f, z * 6.72f), {58.f, 0.16f, 0.18f}, kGutter);
  // A plinth of brick along the foot of the walls.
  b.Block(hall + glm::vec3(0.f, 0.f, -6.02f), {56.f, 0.6f, 0.08f}, Rgb(255, 240, 228), 0.f, false, Surface::Brick);
  b.Block(hall + glm::vec3(0.f, 3.8f, -6.6f), {56.f, 0.3f, 1.4f}, trim);
  for (float x = -25.f; x <= 25.f; x += 5.f) {
    if (std::fabs(x) > 1.f) Window(b, hall + glm::vec3(x, 2.f, -6.05f), 2.2f, 1.5f, 180.f);
    Window(b, hall + glm::vec3(x, 5.8f, -6.05f), 2.2f, 1.5f, 180.f);
    Window(b, hall + glm::vec3(x, 2.f, 6.05f), 2.2f, 1.5f, 0.f);  // the back, to the street
    Window(b, hall + glm::vec3(x, 5.8f, 6.05f), 2.2f, 1.5f, 0.f);
    b.Part(s.cylinder, hall + glm::vec3(x + 2.5f, 1.9f, -7.1f), {0.3f, 3.8f, 0.3f}, wall);
  }
  for (float side : {-1.f, 1.f}) {
    Window(b, hall + glm::vec3(side * 28.05f, 2.f, 0.f), 2.f, 1.5f, side * 90.f);
    Window(b, hall + glm::vec3(side * 28.05f, 5.8f, 0.f), 2.f, 1.5f, side * 90.f);
  }
  for (float x : {-0.78f, 0.78f}) Door(b, hall + glm::vec3(x, 0.f, -6.05f), 1.5f, 2.6f, 180.f, kDoor, false);
  Sign(root, "SchoolSign", "SEKOLAH PELANGI", hall + glm::vec3(0.f, 9.6f, -7.2f), 16.f, 180.f,
       Rgb(255, 255, 255), Rgb(30, 90, 160));
  // The yard: concrete, painted court lines, benches.
  b.Block({bx, 0.f, bz - 8.f}, {62.f, 0.05f, 44.f}, kConcrete, 0.f, false, Surface::Paving);
  for (float x : {-26.f, -20.f, 20.f, 26.f})
    b.Block({bx + x, 0.f, bz + 14.f}, {3.f, 0.5f, 0.8f}, Rgb(196, 150, 100), 0.f, true, Surface::Wood);
  // A basketball court in the west of the yard, with its two hoops.
  b.Block({bx - 14.f, 0.05f, bz - 10.f}, {14.f, 0.02f, 26.f}, Rgb(70, 130, 170));
  for (float end : {-1.f, 1.f}) {
    const glm::vec3 post(bx - 14.f, 0.f, bz - 10.f + end * 13.6f);
    b.Block(post, {0.2f, 3.f, 0.2f}, kMetal, 0.f, true);
    b.Block(post + glm::vec3(0.f, 2.9f, -end * 0.3f), {1.8f, 1.1f, 0.08f}, Rgb(250, 250, 250));
    b.Part(s.roundCylinder, post + glm::vec3(0.f, 2.75f, -end * 0.65f), {0.5f, 0.04f, 0.5f},
           Rgb(230, 110, 40));
  }
  // Shade trees in planters along the east of the yard.
  for (float z = -22.f; z <= 8.f; z += 10.f) {
    b.Block({bx + 26.f, 0.f, bz + z}, {2.2f, 0.5f, 2.2f}, kKerb, 0.f, true);
    Tree(b, {bx + 26.f, 0.4f, bz + z}, 1.1f, false, int(z));
  }
  // The flag pole on its plinth, with the red and white flag.
  const glm::vec3 pole(bx + 8.f, 0.f, bz - 2.f);
  b.Block(pole, {2.4f, 0.4f, 2.4f}, kKerb, 0.f, true);
  b.Part(s.roundCylinder, pole + glm::vec3(0.f, 5.5f, 0.f), {0.14f, 11.f, 0.14f}, Rgb(230, 230, 236));
  b.Part(s.sphere, pole + glm::vec3(0.f, 11.1f, 0.f), {0.3f, 0.3f, 0.3f}, Rgb(230, 200, 60));
  b.Part(s.box, pole + glm::vec3(1.05f, 10.35f, 0.f), {2.f, 0.65f, 0.04f}, Rgb(220, 30, 36));
  b.Part(s.box, pole + glm::vec3(1.05f, 9.7f, 0.f), {2.f, 0.65f, 0.04f}, Rgb(250, 250, 250));
  // A fence round the block with a gate to the street on the south side.
  const Color fence = Rgb(60, 110, 70);
  const float h = kBlockHalf;
  b.Block({bx, 0.f, bz + h}, {2.f * h, 1.4f, 0.2f}, fence, 0.f, true);
  b.Block({bx - h, 0.f, bz}, {0.2f, 1.4f, 2.f * h}, fence, 0.f, true);
  b.Block({bx + h, 0.f, bz}, {0.2f, 1.4f, 2.f * h}, fence, 0.f, true);
  for (float side : {-1.f, 1.f})
    b.Block({bx + side * (h + 5.f) * 0.5f, 0.f, bz - h}, {h - 5.f, 1.4f, 0.2f}, fence, 0.f, true);
  for (float side : {-1.f, 1.f})
    b.Block({bx + side * 5.f, 0.f, bz - h}, {0.8f, 2.4f, 0.8f}, wall, 0.f, true);
}

void Shops(Builder& b, Transform* root, float bx, float bz, float facing) {
  static const char* names[] = {"TOKO BUKU", "WARUNG", "APOTEK", "ROTI", "BAJU", "HP"};
  static const Color awnings[] = {Rgb(220, 60, 60), Rgb(40, 140, 200), Rgb(60, 170, 90),
                                  Rgb(240, 170, 40), Rgb(160, 80, 190), Rgb(240, 110, 40)};
  const Shapes& s = b.shapes();
  const float dir = facing == 0.f ? 1.f : -1.f;  // +Z front or -Z front
  const float frontZ = bz - dir * 22.f;
  for (int i = 0; i < 6; ++i) {
    const float x = bx - 26.f + float(i) * 10.4f;
    const float h = 5.f + float(i % 3) * 1.6f;
    const glm::vec3 at(x, 0.f, frontZ - dir * 5.f);
    const float front = facing == 0.f ? 180.f : 0.f;  // the way the shop front looks out
    b.Block(at, {10.f, h, 10.f}, i % 2 ? Rgb(248, 240, 226) : Rgb(236, 228, 214), 0.f, true, Surface::Concrete);
    // The glass front with its door, the awning, a cornice and gutter along the top.
    b.Part(s.box, at + glm::vec3(-dir * 0.9f, 1.45f, -dir * 5.05f), {5.4f, 2.5f, 0.1f}, kFrame, front, glm::vec3(0.f),
           Surface::ShopWindow);
    Door(b, at + glm::vec3(dir * 2.9f, 0.f, -dir * 5.05f), 1.3f, 2.5f, front, Rgb(70, 80, 92), false);
    b.Part(s.box, at + glm::vec3(0.f, 3.3f, -dir * 6.2f), {9.6f, 0.15f, 2.4f}, awnings[i], 0.f,
           glm::vec3(-dir * 12.f, 0.f, 0.f), Surface::Awning);
    b.Part(s.box, at + glm::vec3(0.f, 3.02f, -dir * 7.35f), {9.6f, 0.4f, 0.05f}, awnings[i], 0.f, glm::vec3(0.f),
           Surface::Awning);  // the valance hanging from the awning's edge
    b.Block(at + glm::vec3(0.f, h, 0.f), {10.1f, 0.3f, 10.1f}, Rgb(214, 208, 196), 0.f, false, Surface::Concrete);
    b.Part(s.box, at + glm::vec3(0.f, h - 0.1f, -dir * 5.12f), {10.f, 0.14f, 0.16f}, kGutter);
    // Upstairs windows on the front and the back, a back door to the yard, windows on the row's ends.
    for (float x : {-2.6f, 2.6f}) {
      if (h > 6.f) Window(b, at + glm::vec3(x, 5.2f, -dir * 5.04f), 1.6f, 1.1f, front);
      Window(b, at + glm::vec3(x, h > 6.f ? 5.2f : 3.4f, dir * 5.04f), 1.6f, 1.1f, front + 180.f);
    }
    Door(b, at + glm::vec3(0.f, 0.f, dir * 5.05f), 1.1f, 2.1f, front + 180.f, kDoor);
    if (i == 0 || i == 5) {
      const float side = i == 0 ? -1.f : 1.f;
      for (float z : {-2.5f, 2.5f}) Window(b, at + glm::vec3(side * 5.04f, 1.8f, z), 1.6f, 1.2f, side * 90.f);
    }
    Sign(root, std::string("ShopSign_") + std::to_string(i), names[i],
         at + glm::vec3(0.f, 4.2f, -dir * 5.12f), 6.f, facing == 0.f ? 180.f : 0.f,
         Rgb(255, 255, 255), awnings[i]);
  }
}

void Mosque(Builder& b, Transform* root, float bx, float bz) {
  const Shapes& s = b.shapes();
  const Color wall = Rgb(250, 250, 246), green = Rgb(40, 150, 100), gold = Rgb(230, 190, 60);
  const glm::vec3 c(bx, 0.f, bz + 4.f);
  b.Block(c, {24.f, 7.f, 24.f}, wall, 0.f, true, Surface::Plaster);
  for (int face = 0; face < 4; ++face) {
    const float yaw = float(face) * 90.f;
    const glm::vec3 out = Ahead(yaw), along(out.z, 0.f, -out.x);
    for (float t : {-7.5f, 7.5f}) Window(b, c + out * 12.04f + along * t + glm::vec3(0.f, 3.4f, 0.f), 1.4f, 2.6f, yaw);
  }
  b.Block(c + glm::vec3(0.f, 7.f, 0.f), {25.f, 0.6f, 25.f}, green);
  b.Part(s.roundCylinder, c + glm::vec3(0.f, 8.6f, 0.f), {11.f, 2.f, 11.f}, wall);
  b.Part(s.dome, c + glm::vec3(0.f, 9.6f, 0.f), {11.f, 10.f, 11.f}, green);
  b.Part(s.cone, c + glm::vec3(0.f, 15.3f, 0.f), {0.5f, 1.6f, 0.5f}, gold);
  // Arched entrance and a minaret.
  for (float x : {-1.f, 1.f}) Door(b, c + glm::vec3(x, 0.f, -12.05f), 2.f, 3.4f, 180.f, kDoor, false);
  const glm::vec3 m = c + glm::vec3(16.f, 0.f, -8.f);
  b.Part(s.roundCylinder, m + glm::vec3(0.f, 9.f, 0.f), {2.2f, 18.f, 2.2f}, wall);
  b.Solid(m + glm::vec3(0.f, 9.f, 0.f), {2.2f, 18.f, 2.2f});
  b.Part(s.roundCylinder, m + glm::vec3(0.f, 15.f, 0.f), {3.f, 0.5f, 3.f}, green);
  b.Part(s.cone, m + glm::vec3(0.f, 19.4f, 0.f), {2.4f, 3.f, 2.4f}, green);
  b.Block({bx, 0.f, bz - 14.f}, {40.f, 0.05f, 16.f}, kConcrete, 0.f, false, Surface::Paving);
  Sign(root, "MosqueSign", "MASJID AL-IKHLAS", {bx, 3.2f, bz - 21.f}, 9.f, 180.f,
       Rgb(255, 255, 255), green);
}

void Market(Builder& b, Transform* root, float bx, float bz) {
  const Shapes& s = b.shapes();
  static const Color tarps[] = {Rgb(230, 70, 60), Rgb(250, 200, 40), Rgb(60, 150, 220),
                                Rgb(80, 180, 90), Rgb(240, 130, 50)};
  static const Color goods[] = {Rgb(230, 80, 40), Rgb(250, 220, 80), Rgb(120, 190, 60),
                                Rgb(170, 90, 50), Rgb(240, 160, 200)};
  b.Block({bx, 0.f, bz}, {60.f, 0.05f, 56.f}, Rgb(214, 196, 168), 0.f, false, Surface::Paving);
  int n = 0;
  for (float x = -22.f; x <= 22.f; x += 11.f)
    for (float z = -18.f; z <= 18.f; z += 12.f) {
      const glm::vec3 at(bx + x, 0.f, bz + z);
      for (float px : {-2.3f, 2.3f})
        for (float pz : {-1.8f, 1.8f})
          b.Part(s.cylinder, at + glm::vec3(px, 1.3f, pz), {0.12f, 2.6f, 0.12f}, kMetal);
      b.Part(s.gable, at + glm::vec3(0.f, 2.6f, 0.f), {4.2f, 1.f, 5.2f}, tarps[n % 5], 90.f, glm::vec3(0.f),
             Surface::Awning);
      b.Block(at, {4.2f, 0.9f, 1.6f}, Rgb(176, 132, 88), 0.f, true, Surface::Wood);
      for (int k = 0; k < 4; ++k)
        b.Part(s.sphere, at + glm::vec3(-1.5f + float(k), 1.05f, 0.f), {0.7f, 0.35f, 0.7f},
               goods[(n + k) % 5]);
      ++n;
    }
  Sign(root, "MarketSign", "PASAR", {bx, 4.5f, bz - 30.f}, 8.f, 180.f, Rgb(255, 255, 255),
       Rgb(200, 90, 40));
  for (float side : {-1.f, 1.f})
    b.Part(s.cylinder, {bx + side * 4.2f, 2.2f, bz - 30.f}, {0.25f, 4.4f, 0.25f}, kMetal);
}

// Returns the centre of the pump island (where the "POM" zone goes).
glm::vec3 FuelStation(Builder& b, Transform* root, float bx, float bz) {
  const Shapes& s = b.shapes();
  const Color red = Rgb(214, 40, 40), white = Rgb(246, 246, 246);
  const glm::vec3 c(bx, 0.f, bz + 8.f);
  b.Block({bx, 0.f, bz}, {64.f, 0.05f, 64.f}, Rgb(160, 160, 158), 0.f, false, Surface::Concrete);
  // Canopy on four pillars over two pump islands.
  for (float x : {-9.f, 9.f})
    for (float z : {-5.f, 5.f}) {
      b.Part(s.box, c + glm::vec3(x, 2.75f, z), {0.5f, 5.5f, 0.5f}, white);
      b.Solid(c + glm::vec3(x, 2.75f, z), {0.5f, 5.5f, 0.5f});
    }
  b.Block(c + glm::vec3(0.f, 5.5f, 0.f), {22.f, 0.9f, 14.f}, white);
  b.Block(c + glm::vec3(0.f, 5.4f, 0.f), {22.2f, 0.35f, 14.2f}, red);
  for (float z : {-2.5f, 2.5f}) {
    b.Block(c + glm::vec3(0.f, 0.f, z), {12.f, 0.2f, 1.6f}, kKerb, 0.f, true);
    for (float x : {-3.5f, 3.5f}) {
      b.Block(c + glm::vec3(x, 0.2f, z), {1.f, 1.8f, 0.7f}, red, 0.f, true);
      b.Part(s.box, c + glm::vec3(x, 1.4f, z - 0.37f), {0.7f, 0.5f, 0.04f}, Rgb(30, 30, 30));
    }
  }
  // The shop behind and the tall price sign by the street.
  // The shop behind: a glass front to the pumps, and to the street at its back a red band, its
  // name, windows and a door, so it shows the road a face rather than a blank wall.
  const glm::vec3 shop = c + glm::vec3(0.f, 0.f, -16.f);
  b.Block(shop, {20.f, 4.f, 8.f}, white, 0.f, true, Surface::Concrete);
  b.Block(shop + glm::vec3(0.f, 4.f, 0.f), {20.3f, 0.5f, 8.3f}, red);
  b.Part(s.box, c + glm::vec3(-2.f, 1.35f, -11.95f), {10.f, 2.3f, 0.1f}, kFrame, 0.f, glm::vec3(0.f),
         Surface::ShopWindow);
  Door(b, shop + glm::vec3(5.f, 0.f, 4.05f), 1.6f, 2.4f, 0.f, Rgb(70, 80, 92), false);
  for (float x : {-6.5f, -2.f, 6.5f}) Window(b, shop + glm::vec3(x, 2.f, -4.04f), 2.2f, 1.3f, 180.f);
  Door(b, shop + glm::vec3(2.5f, 0.f, -4.05f), 1.2f, 2.2f, 180.f, Rgb(150, 40, 40));
  for (float side : {-1.f, 1.f}) Window(b, shop + glm::vec3(side * 10.04f, 2.f, 0.f), 2.f, 1.3f, side * 90.f);
  Sign(root, "FuelShopSign", "TOKO 24 JAM", shop + glm::vec3(0.f, 4.25f, -4.2f), 5.f, 180.f, white, red);
  const glm::vec3 pylon(bx + 26.f, 0.f, bz + 26.f);
  b.Block(pylon, {0.6f, 7.f, 0.6f}, kMetal, 0.f, true);
  b.Block(pylon + glm::vec3(0.f, 7.f, 0.f), {3.6f, 3.2f, 0.5f}, red);
  Sign(root, "FuelSign", "POM BENSIN", pylon + glm::vec3(0.f, 8.6f, 0.27f), 3.2f, 0.f, white, red);
  Sign(root, "FuelCanopySign", "POM BENSIN", c + glm::vec3(0.f, 5.55f, 7.12f), 8.f, 0.f, white, red);
  return c;
}

}  // namespace pelangi::content::town
