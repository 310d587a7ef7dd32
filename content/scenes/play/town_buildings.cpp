// The town's buildings: blocks of houses, the school with its yard, the shops, the mosque, the
// market and the fuel station.
#include <array>
#include <cmath>
#include <string>

#include "content/scenes/play/town_kit.h"

namespace pelangi::content::town {
namespace {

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
  b.Block(local(0.f, 0.f, 0.f), {width, height, depth}, wall, yaw, true);
  // Door and windows on the front.
  b.Part(s.box, local(0.f, 1.05f, depth * 0.5f + 0.03f), {1.1f, 2.1f, 0.1f}, kDoor, yaw);
  for (float x : {-width * 0.3f, width * 0.3f}) {
    b.Part(s.box, local(x, 1.7f, depth * 0.5f + 0.03f), {1.4f, 1.1f, 0.08f}, kGlass, yaw);
    if (twoStorey) b.Part(s.box, local(x, 4.6f, depth * 0.5f + 0.03f), {1.4f, 1.1f, 0.08f}, kGlass, yaw);
  }
  // Roof: a gable along the width, a hip roof, or a flat roof with a parapet.
  switch (n % 3) {
    case 0:
      b.Part(s.gable, local(0.f, height, 0.f), {depth + 0.8f, 2.6f, width + 0.8f}, roof, yaw + 90.f);
      break;
    case 1:
      b.Part(s.pyramid, local(0.f, height + 1.4f, 0.f), {width * 1.45f, 2.8f, depth * 1.45f}, roof,
             yaw + 45.f);
      break;
    default:
      b.Block(local(0.f, height, 0.f), {width + 0.3f, 0.5f, depth + 0.3f}, roof, yaw);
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
  b.Block(hall, {56.f, 8.f, 12.f}, wall, 0.f, true);
  b.Part(s.gable, hall + glm::vec3(0.f, 8.f, 0.f), {13.5f, 3.2f, 58.f}, roof, 90.f);
  b.Block(hall + glm::vec3(0.f, 3.8f, -6.6f), {56.f, 0.3f, 1.4f}, trim);
  for (float x = -25.f; x <= 25.f; x += 5.f) {
    b.Part(s.box, hall + glm::vec3(x, 2.f, -6.05f), {2.2f, 1.5f, 0.1f}, kGlass);
    b.Part(s.box, hall + glm::vec3(x, 5.8f, -6.05f), {2.2f, 1.5f, 0.1f}, kGlass);
    b.Part(s.cylinder, hall + glm::vec3(x + 2.5f, 1.9f, -7.1f), {0.3f, 3.8f, 0.3f}, wall);
  }
  b.Part(s.box, hall + glm::vec3(0.f, 1.3f, -6.05f), {3.f, 2.6f, 0.12f}, kDoor);
  Sign(root, "SchoolSign", "SEKOLAH PELANGI", hall + glm::vec3(0.f, 9.6f, -7.2f), 16.f, 180.f,
       Rgb(255, 255, 255), Rgb(30, 90, 160));
  // The yard: concrete, painted court lines, benches.
  b.Block({bx, 0.f, bz - 8.f}, {62.f, 0.05f, 44.f}, kConcrete);
  for (float x : {-26.f, -20.f, 20.f, 26.f})
    b.Block({bx + x, 0.f, bz + 14.f}, {3.f, 0.5f, 0.8f}, Rgb(160, 110, 60), 0.f, true);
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
    b.Block(at, {10.f, h, 10.f}, i % 2 ? Rgb(248, 240, 226) : Rgb(236, 228, 214), 0.f, true);
    b.Part(s.box, at + glm::vec3(0.f, 1.5f, -dir * 5.05f), {7.f, 2.6f, 0.1f}, kGlass);
    b.Part(s.box, at + glm::vec3(0.f, 3.3f, -dir * 6.2f), {9.6f, 0.15f, 2.4f}, awnings[i], 0.f,
           glm::vec3(-dir * 12.f, 0.f, 0.f));
    Sign(root, std::string("ShopSign_") + std::to_string(i), names[i],
         at + glm::vec3(0.f, 4.2f, -dir * 5.12f), 6.f, facing == 0.f ? 180.f : 0.f,
         Rgb(255, 255, 255), awnings[i]);
  }
}

void Mosque(Builder& b, Transform* root, float bx, float bz) {
  const Shapes& s = b.shapes();
  const Color wall = Rgb(250, 250, 246), green = Rgb(40, 150, 100), gold = Rgb(230, 190, 60);
  const glm::vec3 c(bx, 0.f, bz + 4.f);
  b.Block(c, {24.f, 7.f, 24.f}, wall, 0.f, true);
  b.Block(c + glm::vec3(0.f, 7.f, 0.f), {25.f, 0.6f, 25.f}, green);
  b.Part(s.roundCylinder, c + glm::vec3(0.f, 8.6f, 0.f), {11.f, 2.f, 11.f}, wall);
  b.Part(s.dome, c + glm::vec3(0.f, 9.6f, 0.f), {11.f, 10.f, 11.f}, green);
  b.Part(s.cone, c + glm::vec3(0.f, 15.3f, 0.f), {0.5f, 1.6f, 0.5f}, gold);
  // Arched entrance and a minaret.
  b.Part(s.box, c + glm::vec3(0.f, 1.7f, -12.05f), {4.f, 3.4f, 0.12f}, kDoor);
  const glm::vec3 m = c + glm::vec3(16.f, 0.f, -8.f);
  b.Part(s.roundCylinder, m + glm::vec3(0.f, 9.f, 0.f), {2.2f, 18.f, 2.2f}, wall);
  b.Solid(m + glm::vec3(0.f, 9.f, 0.f), {2.2f, 18.f, 2.2f});
  b.Part(s.roundCylinder, m + glm::vec3(0.f, 15.f, 0.f), {3.f, 0.5f, 3.f}, green);
  b.Part(s.cone, m + glm::vec3(0.f, 19.4f, 0.f), {2.4f, 3.f, 2.4f}, green);
  b.Block({bx, 0.f, bz - 14.f}, {40.f, 0.05f, 16.f}, kConcrete);
  Sign(root, "MosqueSign", "MASJID AL-IKHLAS", {bx, 3.2f, bz - 21.f}, 9.f, 180.f,
       Rgb(255, 255, 255), green);
}

void Market(Builder& b, Transform* root, float bx, float bz) {
  const Shapes& s = b.shapes();
  static const Color tarps[] = {Rgb(230, 70, 60), Rgb(250, 200, 40), Rgb(60, 150, 220),
                                Rgb(80, 180, 90), Rgb(240, 130, 50)};
  static const Color goods[] = {Rgb(230, 80, 40), Rgb(250, 220, 80), Rgb(120, 190, 60),
                                Rgb(170, 90, 50), Rgb(240, 160, 200)};
  b.Block({bx, 0.f, bz}, {60.f, 0.05f, 56.f}, Rgb(200, 180, 150));
  int n = 0;
  for (float x = -22.f; x <= 22.f; x += 11.f)
    for (float z = -18.f; z <= 18.f; z += 12.f) {
      const glm::vec3 at(bx + x, 0.f, bz + z);
      for (float px : {-2.3f, 2.3f})
        for (float pz : {-1.8f, 1.8f})
          b.Part(s.cylinder, at + glm::vec3(px, 1.3f, pz), {0.12f, 2.6f, 0.12f}, kMetal);
      b.Part(s.gable, at + glm::vec3(0.f, 2.6f, 0.f), {4.2f, 1.f, 5.2f}, tarps[n % 5], 90.f);
      b.Block(at, {4.2f, 0.9f, 1.6f}, Rgb(150, 110, 70), 0.f, true);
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
  b.Block({bx, 0.f, bz}, {64.f, 0.05f, 64.f}, Rgb(150, 150, 150));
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
  b.Block(c + glm::vec3(0.f, 0.f, -16.f), {20.f, 4.f, 8.f}, white, 0.f, true);
  b.Part(s.box, c + glm::vec3(0.f, 1.5f, -11.95f), {10.f, 2.4f, 0.1f}, kGlass);
  const glm::vec3 pylon(bx + 26.f, 0.f, bz + 26.f);
  b.Block(pylon, {0.6f, 7.f, 0.6f}, kMetal, 0.f, true);
  b.Block(pylon + glm::vec3(0.f, 7.f, 0.f), {3.6f, 3.2f, 0.5f}, red);
  Sign(root, "FuelSign", "POM BENSIN", pylon + glm::vec3(0.f, 8.6f, 0.27f), 3.2f, 0.f, white, red);
  Sign(root, "FuelCanopySign", "POM BENSIN", c + glm::vec3(0.f, 5.55f, 7.12f), 8.f, 0.f, white, red);
  return c;
}

}  // namespace pelangi::content::town
