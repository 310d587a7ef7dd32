#include "content/scenes/play/town.h"

#include <array>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "content/assets/meshes.h"
#include "content/assets/textures.h"
#include "platform/engine.h"

namespace pelangi::content {
namespace {

Color Rgb(int r, int g, int b) { return Color(float(r) / 255.f, float(g) / 255.f, float(b) / 255.f, 1.f); }

// ---- the grid ------------------------------------------------------------------------------
constexpr float kStreetWidth = 10.f;
constexpr float kPavement = 3.f;
constexpr std::array<float, 7> kStreets = {-240.f, -160.f, -80.f, 0.f, 80.f, 160.f, 240.f};
constexpr float kLandMinX = -320.f, kLandMaxX = 320.f;
constexpr float kLandMinZ = -280.f, kLandMaxZ = 320.f;  // 640 m x 600 m of land
constexpr float kBeachEnd = -350.f;                     // sand down to here, then the sea
constexpr float kBlockHalf = 32.f;                      // a block's buildable half width
constexpr float kTile = 80.f;

const Color kGrass = Rgb(104, 170, 84);
const Color kAsphalt = Rgb(62, 64, 70);
const Color kPaving = Rgb(196, 190, 178);
const Color kKerb = Rgb(230, 226, 214);
const Color kLine = Rgb(240, 236, 220);
const Color kSand = Rgb(214, 190, 136);
const Color kConcrete = Rgb(186, 186, 182);
const Color kTrunk = Rgb(112, 78, 50);
const Color kLeaf = Rgb(58, 132, 60);
const Color kLeafLight = Rgb(92, 160, 70);
const Color kMetal = Rgb(120, 124, 132);
const Color kGlass = Rgb(120, 170, 200);
const Color kDoor = Rgb(110, 70, 44);

struct Shapes {
  std::shared_ptr<Mesh> box = Box(glm::vec3(1.f));
  std::shared_ptr<Mesh> cylinder = Cylinder(0.5f, 1.f, 7);
  std::shared_ptr<Mesh> roundCylinder = Cylinder(0.5f, 1.f, 20);
  std::shared_ptr<Mesh> sphere = Sphere(0.5f, 8, 5);
  std::shared_ptr<Mesh> dome = Sphere(0.5f, 20, 10);
  std::shared_ptr<Mesh> pyramid = Cone(0.5f, 1.f, 4);   // base at -1/2: a hip roof
  std::shared_ptr<Mesh> cone = Cone(0.5f, 1.f, 12);
  std::shared_ptr<Mesh> gable = Extrude({{-0.5f, 0.f}, {0.5f, 0.f}, {0.f, 1.f}}, 1.f);
  std::shared_ptr<Mesh> quad = Plane({1.f, 1.f});  // paint on the road: two triangles
};

class Builder {
 public:
  explicit Builder(GameObject* root) : root_(root) {
    material_ = std::make_shared<Material>();
    material_->name = "Town";
    colliders_ = GameObject::Create("Colliders", root->transform());
  }

  const Shapes& shapes() const { return shapes_; }

  // A box of size `size` whose bottom centre is at `base`, turned by yaw degrees.
  void Block(const glm::vec3& base, const glm::vec3& size, const Color& color, float yaw = 0.f,
             bool solid = false) {
    Part(shapes_.box, base + glm::vec3(0.f, size.y * 0.5f, 0.f), size, color, yaw);
    if (solid) Solid(base + glm::vec3(0.f, size.y * 0.5f, 0.f), size, yaw);
  }
  void Part(const std::shared_ptr<Mesh>& mesh, const glm::vec3& centre, const glm::vec3& scale,
            const Color& color, float yaw = 0.f, const glm::vec3& tilt = glm::vec3(0.f)) {
    auto key = std::make_pair(int(std::floor(centre.x / kTile)), int(std::floor(centre.z / kTile)));
    tiles_[key].push_back({mesh, TRS(centre, glm::vec3(tilt.x, yaw, tilt.z), scale), color});
  }
  // Long flat strips (streets, pavements, sand) go into one mesh of their own.
  void Flat(const glm::vec3& centre, const glm::vec3& size, const Color& color) {
    flat_.push_back({shapes_.box, TRS(centre, glm::vec3(0.f), size), color});
  }
  void Paint(const glm::vec3& centre, const glm::vec2& size, const Color& color) {
    flat_.push_back({shapes_.quad, TRS(centre, glm::vec3(0.f), {size.x, 1.f, size.y}), color});
  }
  void Solid(const glm::vec3& centre, const glm::vec3& size, float yaw = 0.f,
             const std::string& name = "Wall") {
    GameObject* go = GameObject::Create(name, colliders_->transform());
    go->transform()->SetPosition(centre);
    go->transform()->SetEulerAngles(glm::vec3(0.f, yaw, 0.f));
    go->AddComponent<BoxCollider>()->SetSize(size);
  }

  void Finish() {
    // Flat strips shade nothing but would fill the whole shadow map: they only receive.
    if (!flat_.empty()) Emit("Streets", Merge(flat_, "Streets"))->castShadows = false;
    for (auto& [key, parts] : tiles_)
      Emit("Tile_" + std::to_string(key.first) + "_" + std::to_string(key.second),
           Merge(parts, "TownTile"));
  }

 private:
  MeshRenderer* Emit(const std::string& name, std::shared_ptr<Mesh> mesh) {
    GameObject* go = GameObject::Create(name, root_->transform());
    auto* mr = go->AddComponent<MeshRenderer>();
    mr->mesh = std::move(mesh);
    mr->sharedMaterial = material_;
    return mr;
  }

  GameObject* root_;
  GameObject* colliders_;
  Shapes shapes_;
  std::shared_ptr<Material> material_;
  std::map<std::pair<int, int>, std::vector<MeshPart>> tiles_;
  std::vector<MeshPart> flat_;
};

// A sign: text drawn into a texture on a thin board, facing along yaw.
void Sign(Transform* parent, const std::string& name, const std::string& text,
          const glm::vec3& centre, float width, float yaw, const Color& ink, const Color& board) {
  auto tex = TextTexture(text, 64, ink, board, 10);
  const float aspect = tex->height() > 0 ? float(tex->width()) / float(tex->height()) : 4.f;
  GameObject* go = GameObject::Create(name, parent);
  auto* mr = go->AddComponent<MeshRenderer>();
  mr->mesh = Plane({1.f, 1.f});
  auto mat = std::make_shared<Material>();
  mat->name = name;
  mat->mainTexture = tex;
  mat->unlit = true;
  mat->castShadows = false;
  mr->sharedMaterial = mat;
  mr->castShadows = false;
  go->transform()->SetPosition(centre);
  // The plane faces +Y; stand it up to face along yaw.
  go->transform()->SetEulerAngles(glm::vec3(-90.f, yaw + 180.f, 0.f));
  go->transform()->SetLocalScale(glm::vec3(width, 1.f, width / aspect));
}

// A trigger zone tagged `tag`, optionally with a marker as the first child of its parent.
GameObject* Zone(Transform* parent, const std::string& name, const std::string& tag,
                 const glm::vec3& centre, const glm::vec3& size) {
  GameObject* zone = GameObject::Create(name, parent);
  zone->transform()->SetPosition(centre);
  zone->tag = tag;
  zone->layer = Physics::kIgnoreRaycastLayer;  // never stops a ray: not ground, not a wall
  auto* box = zone->AddComponent<BoxCollider>();
  box->SetSize(size);
  box->SetTrigger(true);
  return zone;
}

// A glowing ring with a floating arrow: how the game shows a place to walk or drive to.
GameObject* Marker(Transform* parent, const std::string& name, const glm::vec3& at,
                   const Color& color, float radius) {
  GameObject* marker = GameObject::Create(name, parent);
  marker->transform()->SetPosition(at);
  auto mat = std::make_shared<Material>();
  mat->name = name;
  mat->color = color;
  mat->unlit = true;
  mat->castShadows = false;
  std::vector<MeshPart> parts;
  parts.push_back({Torus(radius, 0.12f, 40, 8), TRS(glm::vec3(0.f, 0.1f, 0.f)), Color(1.f)});
  parts.push_back({Cylinder(radius, 0.02f, 40), TRS(glm::vec3(0.f, 0.03f, 0.f)),
                   Color(1.f, 1.f, 1.f, 1.f) * 0.8f});
  parts.push_back({Cone(0.5f, 1.f, 16), TRS(glm::vec3(0.f, 2.6f, 0.f), glm::vec3(180.f, 0.f, 0.f),
                                            glm::vec3(0.9f, 1.2f, 0.9f)), Color(1.f)});
  auto* mr = marker->AddComponent<MeshRenderer>();
  mr->mesh = Merge(parts, name);
  mr->sharedMaterial = mat;
  mr->castShadows = false;
  return marker;
}

// ---- pieces of town -------------------------------------------------------------------------

void Streets(Builder& b) {
  // Land, beach and sea floor: what the feet stand on.
  const float w = kLandMaxX - kLandMinX;
  b.Flat({0.f, -0.25f, (kLandMinZ + kLandMaxZ) * 0.5f}, {w, 0.5f, kLandMaxZ - kLandMinZ}, kGrass);
  b.Flat({0.f, -0.25f, (kLandMinZ + kBeachEnd) * 0.5f}, {w, 0.5f, kLandMinZ - kBeachEnd}, kSand);
  b.Solid({0.f, -0.5f, (kBeachEnd + kLandMaxZ) * 0.5f}, {w, 1.f, kLandMaxZ - kBeachEnd}, 0.f,
          "Ground");
  b.Solid({0.f, -1.1f, kBeachEnd - 300.f}, {2000.f, 1.f, 600.f}, 0.f, "SeaFloor");
  const float run = kLandMaxX - kLandMinX, runZ = kLandMaxZ - kLandMinZ;
  const float midZ = (kLandMinZ + kLandMaxZ) * 0.5f;
  for (float s : kStreets) {
    // East-west street at z = s, north-south street at x = s.
    b.Flat({0.f, 0.01f, s}, {run, 0.02f, kStreetWidth}, kAsphalt);
    b.Flat({s, 0.012f, midZ}, {kStreetWidth, 0.02f, runZ}, kAsphalt);
    for (float side : {-1.f, 1.f}) {
      const float off = side * (kStreetWidth * 0.5f + kPavement * 0.5f);
      b.Flat({0.f, 0.03f, s + off}, {run, 0.06f, kPavement}, kPaving);
      b.Flat({s + off, 0.032f, midZ}, {kPavement, 0.06f, runZ}, kPaving);
      const float kerb = side * (kStreetWidth * 0.5f + 0.1f);
      b.Flat({0.f, 0.04f, s + kerb}, {run, 0.08f, 0.2f}, kKerb);
      b.Flat({s + kerb, 0.042f, midZ}, {0.2f, 0.08f, runZ}, kKerb);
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
  b.Block({60.f, 0.f, kBeachEnd - 25.f}, {4.f, 0.3f, 60.f}, Rgb(150, 110, 70));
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
    b.Block({bx, 0.f, bz}, {56.f, 0.04f, 40.f}, Rgb(90, 160, 70));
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

}  // namespace

TownLayout BuildTown() {
  GameObject* town = GameObject::Create("Town");
  Transform* root = town->transform();
  Builder b(town);
  Streets(b);
  StreetFurniture(b);

  // Blocks are centred between streets at these coordinates.
  constexpr std::array<float, 6> kBlocks = {-200.f, -120.f, -40.f, 40.f, 120.f, 200.f};
  int houses = 0, park = 0;
  for (float bz : kBlocks)
    for (float bx : kBlocks) {
      const bool taken = (bx == 40.f && bz == 40.f) ||    // school
                         (bx == -40.f && bz == 40.f) ||   // shops north of the main street
                         (bx == -40.f && bz == -40.f) ||  // shops south of it
                         (bx == -120.f && bz == 40.f) ||  // mosque
                         (bx == -120.f && bz == -40.f) || // market
                         (bx == 120.f && bz == -40.f);    // fuel station
      if (taken) continue;
      if ((bx == 120.f && bz == 40.f) || (bx == 200.f && bz == -40.f) ||
          (bx == -200.f && bz == 40.f) || (bx == 40.f && bz == -120.f))
        Parks(b, bx, bz, park++);
      else
        HouseBlock(b, bx, bz, houses);
    }
  School(b, root, 40.f, 40.f);
  Shops(b, root, -40.f, 40.f, 180.f);
  Shops(b, root, -40.f, -40.f, 0.f);
  Mosque(b, root, -120.f, 40.f);
  Market(b, root, -120.f, -40.f);
  const glm::vec3 pump = FuelStation(b, root, 120.f, -40.f);
  Beach(b, root);
  b.Finish();

  // Zones the student's sensor knows.
  GameObject* zones = GameObject::Create("Zones", root);
  Zone(zones->transform(), "POM", "POM", pump + glm::vec3(0.f, 2.f, 0.f), {20.f, 4.f, 12.f});
  Zone(zones->transform(), "Laut", "Laut", {0.f, 0.5f, kBeachEnd - 700.f + 6.f},
       {2400.f, 4.f, 1400.f});
  struct Place {
    const char* name;
    const char* tag;
    glm::vec3 at;
    Color color;
  };
  const Place places[] = {
      {"Pickup", "Pickup", {-40.f, 0.f, 5.f}, Color(0.2f, 0.85f, 0.3f, 1.f)},
      {"Finish", "Finish", {200.f, 0.f, -245.f}, Color(1.f, 0.75f, 0.1f, 1.f)},
      {"Penumpang", "Penumpang", {56.f, 0.f, 6.5f}, Color(0.2f, 0.55f, 1.f, 1.f)},
  };
  for (const Place& p : places) {
    // The zone's parent holds the marker as its first child, then the trigger.
    GameObject* holder = GameObject::Create(std::string(p.name) + "Zone", zones->transform());
    holder->transform()->SetPosition(p.at);
    Marker(holder->transform(), std::string("Tanda") + p.name, p.at, p.color, 2.f);
    Zone(holder->transform(), p.name, p.tag, p.at + glm::vec3(0.f, 1.5f, 0.f), {4.f, 3.f, 4.f});
  }
  // A bus-stop shelter at the passenger zone.
  {
    Builder shelter(zones);
    const glm::vec3 at = places[2].at + glm::vec3(0.f, 0.f, 0.6f);
    shelter.Block(at + glm::vec3(0.f, 2.6f, 0.f), {4.f, 0.15f, 1.8f}, Rgb(40, 100, 180));
    for (float x : {-1.8f, 1.8f})
      shelter.Block(at + glm::vec3(x, 0.f, 0.7f), {0.12f, 2.6f, 0.12f}, kMetal);
    shelter.Block(at + glm::vec3(0.f, 0.45f, 0.5f), {3.2f, 0.1f, 0.5f}, Rgb(150, 110, 70));
    shelter.Finish();
  }

  TownLayout layout;
  layout.spawnPosition = glm::vec3(40.f, 0.f, 24.f);  // school yard, before the flag pole
  layout.spawnYawDegrees = 0.f;                        // facing the school
  layout.landMin = glm::vec2(kLandMinX, kBeachEnd);
  layout.landMax = glm::vec2(kLandMaxX, kLandMaxZ);
  return layout;
}

}  // namespace pelangi::content
