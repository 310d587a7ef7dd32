// Props and life: the street furniture a lived-in town has (benches and bins, bicycle racks,
// street-name signs, traffic lights at the main street's crossings, parked cars and bikes, food
// carts, beach umbrellas), all batched into the town's tiles with plain box colliders, and the
// few things that move: flocks of birds and students sitting and chatting in the school yard
// and the parks.
//
// Parked vehicles are the templates' own meshes baked into the tile: no physics, input, sound
// or networking, not tagged "Car", no door zone, so nothing looks them up as vehicles.
#include "content/scenes/play/town_props.h"
#include "content/scenes/play/town_traffic.h"

#include <cmath>
#include <string>
#include <vector>

#include "content/assets/meshes.h"
#include "content/scenes/play/town_kit.h"
#include "content/templates/characters.h"
#include "content/templates/student_animator.h"
#include "content/templates/vehicles.h"

namespace pelangi::content {

namespace town {
namespace {

const Color kWood = Rgb(164, 112, 66);
const Color kIron = Rgb(52, 58, 64);
const Color kBinGreen = Rgb(46, 120, 82);
const Color kSignGreen = Rgb(24, 112, 64);

struct Frame {  // a prop's own frame: x to its right, z to its front
  glm::vec3 at;
  float yaw;
  glm::vec3 operator()(float x, float y, float z) const {
    const float c = std::cos(glm::radians(yaw)), s = std::sin(glm::radians(yaw));
    return at + glm::vec3(x * c + z * s, y, -x * s + z * c);
  }
};

// A park bench facing along yaw: slats, a back, two iron frames. Its seat is 0.48 m up.
void Bench(Builder& b, const glm::vec3& at, float yaw) {
  const Shapes& s = b.shapes();
  const Frame f{at, yaw};
  for (float z : {-0.15f, 0.f, 0.15f}) b.Part(s.box, f(0.f, 0.45f, z), {1.8f, 0.05f, 0.12f}, kWood, yaw);
  for (float y : {0.68f, 0.86f})
    b.Part(s.box, f(0.f, y, -0.24f), {1.8f, 0.12f, 0.04f}, kWood, yaw, {-10.f, 0.f, 0.f});
  for (float x : {-0.78f, 0.78f}) {
    b.Part(s.box, f(x, 0.22f, 0.f), {0.06f, 0.44f, 0.44f}, kIron, yaw);
    b.Part(s.box, f(x, 0.7f, -0.24f), {0.06f, 0.5f, 0.05f}, kIron, yaw, {-10.f, 0.f, 0.f});
  }
  b.Solid(f(0.f, 0.45f, -0.05f), {1.8f, 0.9f, 0.55f}, yaw, "Bench");
}

void Bin(Builder& b, const glm::vec3& at) {
  const Shapes& s = b.shapes();
  b.Part(s.cylinder, at + glm::vec3(0.f, 0.42f, 0.f), {0.5f, 0.84f, 0.5f}, kBinGreen);
  b.Part(s.cylinder, at + glm::vec3(0.f, 0.88f, 0.f), {0.56f, 0.08f, 0.56f}, kIron);
  b.Part(s.box, at + glm::vec3(0.f, 0.6f, 0.255f), {0.26f, 0.2f, 0.02f}, Rgb(240, 240, 230));
  b.Solid(at + glm::vec3(0.f, 0.45f, 0.f), {0.5f, 0.9f, 0.5f}, 0.f, "Bin");
}

// A bicycle standing along yaw, wheels on the ground.
void Bicycle(Builder& b, const glm::vec3& at, float yaw, const Color& paint) {
  const Shapes& s = b.shapes();
  static const auto wheel = Torus(0.32f, 0.025f, 12, 3);
  const Frame f{at, yaw};
  for (float z : {-0.52f, 0.52f})
    b.Part(wheel, f(0.f, 0.34f, z), glm::vec3(1.f), Rgb(30, 30, 32), yaw, {0.f, 0.f, 90.f});
  b.Part(s.box, f(0.f, 0.62f, 0.f), {0.05f, 0.05f, 0.8f}, paint, yaw);                       // top tube
  b.Part(s.box, f(0.f, 0.48f, -0.05f), {0.05f, 0.05f, 0.75f}, paint, yaw, {-28.f, 0.f, 0.f}); // down tube
  b.Part(s.box, f(0.f, 0.5f, 0.46f), {0.05f, 0.4f, 0.05f}, paint, yaw, {15.f, 0.f, 0.f});     // fork
  b.Part(s.box, f(0.f, 0.78f, 0.44f), {0.5f, 0.04f, 0.04f}, kIron, yaw);                      // bar
  b.Part(s.box, f(0.f, 0.8f, -0.3f), {0.12f, 0.05f, 0.24f}, Rgb(30, 30, 32), yaw);            // saddle
}

// A row of hoops with bicycles in some, along yaw (the bikes stand across it).
void BicycleRack(Builder& b, const glm::vec3& at, float yaw, int bikes) {
  static const Color paints[] = {Rgb(220, 60, 60), Rgb(40, 120, 210), Rgb(250, 250, 250),
                                 Rgb(60, 170, 90), Rgb(240, 170, 40)};
  const Frame f{at, yaw};
  for (int i = 0; i < 5; ++i) {
    const float x = -1.6f + 0.8f * float(i);
    b.Part(b.shapes().box, f(x, 0.4f, 0.f), {0.04f, 0.8f, 0.5f}, kMetal, yaw);
    if (i < bikes) Bicycle(b, f(x + 0.12f, 0.f, 0.f), yaw + 180.f, paints[(i * 3 + int(std::fabs(at.x))) % 5]);
  }
  b.Part(b.shapes().box, f(0.f, 0.05f, 0.f), {3.4f, 0.06f, 0.1f}, kMetal, yaw);
  b.Solid(f(0.f, 0.45f, 0.f), {3.6f, 0.9f, 1.9f}, yaw, "BicycleRack");
}

// A street-name post at a corner: two green boards, one along each street.
void StreetSign(Builder& b, const glm::vec3& at) {
  const Shapes& s = b.shapes();
  b.Part(s.cylinder, at + glm::vec3(0.f, 1.4f, 0.f), {0.08f, 2.8f, 0.08f}, kMetal);
  for (int k = 0; k < 2; ++k) {
    const float yaw = k ? 90.f : 0.f;
    const Frame f{at + glm::vec3(0.f, 2.55f + 0.3f * float(k), 0.f), yaw};
    b.Part(s.box, f(0.55f, 0.f, 0.f), {1.1f, 0.26f, 0.03f}, kSignGreen, yaw);
    b.Part(s.box, f(0.55f, 0.f, 0.f), {1.0f, 0.03f, 0.035f}, Rgb(236, 240, 232), yaw);
  }
  b.Solid(at + glm::vec3(0.f, 1.4f, 0.f), {0.15f, 2.8f, 0.15f}, 0.f, "StreetSign");
}

// A traffic light on a corner post with a head facing each street's oncoming traffic.
// Its lamps are dark: the lit one of each head is the traffic lights' own (town_traffic.h).
void TrafficLight(Builder& b, const glm::vec3& at, float yawA, float yawB) {
  const Shapes& s = b.shapes();
  b.Part(s.cylinder, at + glm::vec3(0.f, 1.9f, 0.f), {0.16f, 3.8f, 0.16f}, kIron);
  b.Part(s.box, at + glm::vec3(0.f, 0.9f, 0.f), {0.3f, 0.3f, 0.3f}, Rgb(230, 200, 40));  // push button
  for (int k = 0; k < 2; ++k) {
    const float yaw = k ? yawB : yawA;
    const Frame f{at + glm::vec3(0.f, 3.3f, 0.f), yaw};
    b.Part(s.box, f(0.f, 0.f, 0.12f), {0.34f, 1.0f, 0.24f}, Rgb(34, 36, 40), yaw);
    b.Part(s.box, f(0.f, 0.f, 0.0f), {0.46f, 1.12f, 0.03f}, Rgb(20, 20, 22), yaw);
    const Color lamps[] = {Rgb(70, 20, 20), Rgb(90, 70, 20), Rgb(20, 60, 30)};
    for (int i = 0; i < 3; ++i) {
      b.Part(s.cylinder, f(0.f, 0.32f - 0.32f * float(i), 0.25f), {0.22f, 0.06f, 0.22f}, lamps[i], yaw,
             {90.f, 0.f, 0.f});
      b.Part(s.box, f(0.f, 0.44f - 0.32f * float(i), 0.3f), {0.28f, 0.03f, 0.12f}, Rgb(20, 20, 22), yaw);
    }
  }
  b.Solid(at + glm::vec3(0.f, 1.9f, 0.f), {0.3f, 3.8f, 0.3f}, 0.f, "TrafficLight");
}

// A vehicle of the line-up, parked: its meshes baked into the tile and a box to walk against.
void Parked(Builder& b, int index, const glm::vec3& at, float yaw, const Color& paint) {
  const bool bike = VehicleLookAt(index).motorbike;
  // Bikes lean a little onto their stands.
  const glm::mat4 place = TRS(at, {0.f, yaw, bike ? -7.f : 0.f});
  for (const MeshPart& p : VehicleParkedParts(index, paint)) b.Placed(p.mesh, place * p.transform, p.color);
  glm::vec3 centre, size;
  VehicleParkedBox(index, centre, size);
  b.Solid(glm::vec3(place * glm::vec4(centre, 1.f)), size, yaw, "ParkedVehicle");
}

// A gerobak: a two-wheeled street-food cart with a glass case, a stool and a sunshade.
void FoodCart(Builder& b, const glm::vec3& at, float yaw, const Color& paint) {
  const Shapes& s = b.shapes();
  const Frame f{at, yaw};
  b.Part(s.box, f(0.f, 0.85f, 0.f), {1.8f, 0.5f, 0.8f}, paint, yaw);
  b.Part(s.box, f(0.f, 0.6f, 0.42f), {1.8f, 0.06f, 0.04f}, Rgb(250, 250, 245), yaw);
  b.Part(s.box, f(0.3f, 1.35f, 0.f), {1.0f, 0.5f, 0.6f}, kGlass, yaw);
  b.Part(s.box, f(0.3f, 1.62f, 0.f), {1.06f, 0.04f, 0.66f}, Rgb(250, 250, 245), yaw);
  b.Part(s.cylinder, f(-0.55f, 1.25f, 0.f), {0.36f, 0.32f, 0.36f}, Rgb(200, 200, 205), yaw);  // the pot
  for (float x : {-0.5f, 0.5f})
    b.Part(s.roundCylinder, f(x, 0.3f, 0.45f), {0.6f, 0.06f, 0.6f}, Rgb(40, 40, 42), yaw, {90.f, 0.f, 0.f});
  b.Part(s.box, f(1.2f, 0.5f, 0.f), {0.7f, 0.04f, 0.04f}, kWood, yaw);  // the handles
  b.Part(s.box, f(1.2f, 0.5f, 0.3f), {0.7f, 0.04f, 0.04f}, kWood, yaw);
  b.Part(s.cylinder, f(-0.2f, 2.0f, -0.2f), {0.05f, 1.6f, 0.05f}, kMetal, yaw);
  b.Part(s.cone, f(-0.2f, 2.85f, -0.2f), {2.2f, 0.5f, 2.2f}, Rgb(240, 120, 40), yaw);
  b.Part(s.cylinder, f(0.3f, 0.22f, 1.0f), {0.36f, 0.44f, 0.36f}, Rgb(60, 120, 200), yaw);  // a stool
  b.Solid(f(0.f, 0.8f, 0.f), {1.9f, 1.6f, 0.9f}, yaw, "FoodCart");
}

void Umbrella(Builder& b, const glm::vec3& at, int n) {
  const Shapes& s = b.shapes();
  static const Color tops[] = {Rgb(240, 80, 80), Rgb(60, 160, 230), Rgb(250, 200, 50), Rgb(90, 190, 110)};
  b.Part(s.cylinder, at + glm::vec3(0.f, 1.3f, 0.f), {0.07f, 2.6f, 0.07f}, Rgb(250, 250, 250), 0.f, {0.f, 0.f, 6.f});
  b.Part(s.cone, at + glm::vec3(0.f, 2.55f, 0.f), {3.2f, 0.7f, 3.2f}, tops[n % 4], float(n * 30));
  b.Part(s.cone, at + glm::vec3(0.f, 2.62f, 0.f), {1.4f, 0.6f, 1.4f}, Rgb(250, 250, 245), float(n * 30));
  b.Part(s.box, at + glm::vec3(-1.3f, 0.02f, 0.4f), {0.8f, 0.02f, 1.8f}, tops[(n + 2) % 4], float(n * 13 % 30));
  b.Part(s.box, at + glm::vec3(1.2f, 0.2f, -0.2f), {0.6f, 0.08f, 1.7f}, Rgb(250, 250, 250), 20.f, {-12.f, 0.f, 0.f});
}

}  // namespace

void Props(Builder& b, Transform* root) {
  static const Color paints[] = {Rgb(236, 236, 232), Rgb(170, 174, 180), Rgb(34, 36, 42),
                                 Rgb(180, 40, 40),   Rgb(40, 80, 150),   Rgb(90, 120, 90)};
  // Street-name posts at every other crossing, on the south-west corner; traffic lights at the
  // main street's three busy crossings, on the two corners either side of the traffic.
  int c = 0;
  for (float x : kStreets)
    for (float z : kStreets)
      if ((c++ % 2) == 0) StreetSign(b, {x - 6.6f, 0.f, z - 6.6f});
  for (const TrafficLightPost& post : TrafficLightPosts()) TrafficLight(b, post.at, post.yawA, post.yawB);

  // Parked vehicles at the kerb, nose to tail, clear of the crossings: the street down from the
  // shops and the market, the one south of them, and a house street in the east.
  int v = 0;
  auto park = [&](glm::vec3 at, float yaw) {
    const int model = (v * 5 + 1) % VehicleCount();
    Parked(b, model, at, yaw, v % 3 == 0 ? VehicleLookAt(model).body : paints[v % 6]);
    ++v;
  };
  for (float z : {-22.f, -29.5f, -37.f, -52.f, -59.5f}) park({-84.3f, 0.f, z}, 0.f);
  for (float x : {-150.f, -142.5f, -110.f, -102.5f, -60.f, -52.5f}) park({x, 0.f, -84.3f}, 90.f);
  for (float z : {100.f, 107.5f, 130.f, 137.5f}) park({155.7f, 0.f, z}, 180.f);

  // The school yard: a bicycle rack inside the gate and bins by it.
  BicycleRack(b, {27.f, 0.f, 11.5f}, 0.f, 4);
  Bin(b, {32.f, 0.f, 10.f});
  Bin(b, {48.f, 0.f, 10.f});

  // The parks: benches along the football fields, and round the grove, bins beside them.
  for (float x : {25.f, 40.f, 55.f}) {
    Bench(b, {x, 0.f, -97.f}, 180.f);
    Bin(b, {x + 1.6f, 0.f, -97.f});
  }
  BicycleRack(b, {14.f, 0.f, -97.f}, 0.f, 3);
  for (float x : {185.f, 200.f, 215.f}) {
    Bench(b, {x, 0.f, -15.5f}, 180.f);
    Bin(b, {x + 1.6f, 0.f, -15.5f});
  }
  for (float x : {-214.f, -186.f}) {
    Bench(b, {x, 0.f, 12.f}, 0.f);
    Bin(b, {x + 1.6f, 0.f, 12.f});
  }

  // Food carts where people stop: by the football field and along the beach.
  FoodCart(b, {64.f, 0.f, -96.f}, 180.f, Rgb(60, 150, 200));
  FoodCart(b, {-60.f, 0.f, -293.f}, 0.f, Rgb(230, 190, 50));
  FoodCart(b, {140.f, 0.f, -293.f}, 0.f, Rgb(200, 70, 60));

  // More umbrellas on the sand, between the palms and the water, clear of the jetty.
  int n = 0;
  for (float x = kLandMinX + 30.f; x < kLandMaxX - 10.f; x += 36.f, ++n) {
    if (std::fabs(x - 60.f) < 16.f) continue;
    Umbrella(b, {x, 0.f, kLandMinZ - 52.f - float(n % 2) * 6.f}, n);
  }

  TownStudents(root);
  TownBirds(root);
}

}  // namespace town

// ---- birds --------------------------------------------------------------------------------------

namespace {

// `count` birds spread round a ring of `radius` (or over a patch of ground), in one of two poses.
std::shared_ptr<Mesh> FlockMesh(int count, float radius, bool flying, int pose, int seed) {
  static const auto body = Sphere(0.5f, 8, 5);
  static const auto box = Box(glm::vec3(1.f));
  const Color grey = town::Rgb(90, 90, 96), white = town::Rgb(236, 236, 232), brown = town::Rgb(120, 92, 70);
  std::vector<MeshPart> parts;
  for (int i = 0; i < count; ++i) {
    const float h = float((i * 37 + seed * 11) % 100) / 100.f;
    const Color c = flying ? (i % 3 ? white : grey) : (i % 2 ? grey : brown);
    glm::vec3 at;
    float yaw;
    if (flying) {
      const float a = glm::radians(360.f * float(i) / float(count) + 20.f * h);
      const float r = radius * (0.8f + 0.4f * h);
      at = {r * std::cos(a), 2.f * h, r * std::sin(a)};
      yaw = -glm::degrees(a);  // heading round the ring
    } else {
      at = {(h - 0.5f) * radius * 2.f, 0.f, (float((i * 61 + seed) % 100) / 100.f - 0.5f) * radius * 2.f};
      yaw = float((i * 97) % 360);
    }
    const glm::mat4 m = TRS(at, {0.f, yaw, 0.f});
    if (flying) {
      parts.push_back({body, m * TRS({}, {}, {0.16f, 0.14f, 0.42f}), c});
      for (float side : {-1.f, 1.f}) {
        const float beat = (pose == 0 ? 28.f : -22.f) * side;
        parts.push_back({box, m * TRS({side * 0.2f, 0.02f, 0.f}, {0.f, 0.f, beat}, {0.42f, 0.02f, 0.16f}), c});
      }
      continue;
    }
    // On the ground: a body, a head that is up or down, some birds in the air mid-hop.
    const bool busy = (i + pose) % 3 == 0;
    const glm::mat4 g = m * TRS({0.f, busy && i % 2 ? 0.18f : 0.f, 0.f});
    parts.push_back({body, g * TRS({0.f, 0.12f, 0.f}, {}, {0.14f, 0.14f, 0.24f}), c});
    parts.push_back({body, g * TRS({0.f, busy ? 0.08f : 0.22f, busy ? 0.14f : 0.1f}, {}, glm::vec3(0.09f)), c});
    parts.push_back({box, g * TRS({0.f, 0.03f, 0.f}, {}, {0.05f, 0.06f, 0.02f}), town::Rgb(230, 150, 60)});
  }
  return Merge(parts, flying ? "BirdFlock" : "BirdsOnTheGround");
}

std::shared_ptr<Material> BirdMaterial() {
  static const auto m = [] {
    auto mat = std::make_shared<Material>();
    mat->name = "Birds";
    mat->castShadows = false;
    return mat;
  }();
  return m;
}

GameObject* Flock(Transform* parent, const std::string& name, const glm::vec3& at, int count, float radius,
                  bool flying, float degreesPerSecond, int seed) {
  GameObject* go = GameObject::Create(name, parent);
  go->transform()->SetPosition(at);
  auto* mr = go->AddComponent<MeshRenderer>();
  mr->sharedMaterial = BirdMaterial();
  mr->castShadows = false;
  mr->visibleTo = 120.f;  // a bird is less than a pixel further off
  auto* f = go->AddComponent<BirdFlock>();
  f->poses[0] = FlockMesh(count, radius, flying, 0, seed);
  f->poses[1] = FlockMesh(count, radius, flying, 1, seed);
  mr->mesh = f->poses[0];
  f->flock = mr;
  f->degreesPerSecond = flying ? degreesPerSecond : 0.f;
  f->flapSeconds = flying ? 0.12f + 0.03f * float(seed % 3) : 0.9f;
  f->bobHeight = flying ? 0.8f : 0.f;
  return go;
}

}  // namespace

void BirdFlock::OnStart() {
  baseY_ = transform()->position().y;
  nextSwap_ = flapSeconds;
}

void BirdFlock::OnFrame() {
  clock_ += Time::deltaTime;
  if (degreesPerSecond != 0.f) {
    transform()->Rotate(glm::vec3(0.f, 1.f, 0.f), degreesPerSecond * Time::deltaTime);
    glm::vec3 p = transform()->position();
    p.y = baseY_ + bobHeight * std::sin(clock_ * 0.4f);
    transform()->SetPosition(p);
  }
  if (clock_ >= nextSwap_) {
    pose_ ^= 1;
    // On the ground the pauses vary, so the pecking does not tick like a clock.
    nextSwap_ = clock_ + (degreesPerSecond != 0.f ? flapSeconds : flapSeconds * (0.6f + 0.8f * float(pose_)));
    if (flock && poses[pose_]) flock->mesh = poses[pose_];
  }
}

GameObject* TownBirds(Transform* parent) {
  GameObject* life = parent->Find("TownLife") ? parent->Find("TownLife")->gameObject()
                                              : GameObject::Create("TownLife", parent);
  GameObject* birds = GameObject::Create("Birds", life->transform());
  Transform* t = birds->transform();
  Flock(t, "Flock_0", {40.f, 16.f, -120.f}, 9, 14.f, true, 22.f, 0);    // over the football field
  Flock(t, "Flock_1", {-200.f, 18.f, 40.f}, 7, 11.f, true, -26.f, 1);   // over the grove
  Flock(t, "Flock_2", {10.f, 22.f, -300.f}, 8, 20.f, true, 16.f, 2);    // gulls over the beach
  Flock(t, "Flock_3", {120.f, 24.f, 40.f}, 6, 16.f, true, -18.f, 3);    // round the Ferris wheel
  Flock(t, "Pigeons_0", {34.f, 0.f, -100.5f}, 7, 1.6f, false, 0.f, 4);  // by the benches
  Flock(t, "Pigeons_1", {60.f, 0.05f, 40.f}, 5, 1.2f, false, 0.f, 5);    // in the school yard
  return birds;
}

// ---- students about the town ----------------------------------------------------------------

void TownPasserby::OnStart() {
  if (auto* a = GetComponent<Animator>()) a->Play(state, 0, phase);
}

GameObject* TownStudents(Transform* parent) {
  GameObject* life = parent->Find("TownLife") ? parent->Find("TownLife")->gameObject()
                                              : GameObject::Create("TownLife", parent);
  GameObject* holder = GameObject::Create("Students", life->transform());
  struct Spot {
    int student;
    glm::vec3 at;
    float yaw;
    const char* state;
    float phase;
  };
  // Kept few: every one is animated and drawn each frame it is in view.
  const Spot spots[] = {
      {3, {13.4f, 0.5f, 53.9f}, 180.f, "Sit", 0.f},   // on the yard's bench by the school
      {8, {14.6f, 0.5f, 53.9f}, 180.f, "Sit", 0.4f},
      {5, {58.f, 0.f, 36.f}, 90.f, "Talk", 0.f},      // chatting under the yard's shade trees
      {10, {59.3f, 0.f, 36.f}, 270.f, "Idle", 0.3f},
      {7, {40.5f, 0.48f, -97.08f}, 180.f, "Sit", 0.2f},  // by the football field
      {2, {39.6f, 0.f, -98.6f}, 20.f, "Talk", 0.5f},
      {9, {-214.f, 0.48f, 12.08f}, 0.f, "Sit", 0.7f},    // in the grove
  };
  for (const Spot& s : spots) {
    const int index = s.student % StudentCount();
    GameObject* go = Instantiate(StudentTemplate(index), s.at, EulerToQuat({0.f, s.yaw, 0.f}), holder->transform());
    go->name = std::string("Passerby_") + s.state + "_" + Student(index).name;
    // The soft blob under the feet grounds them; a cast shadow would draw every part again.
    // Further than 120 m a student is a few pixels tall, yet still some twenty draws of
    // skinned parts: they are left out from there.
    for (MeshRenderer* mr : go->GetComponentsInChildren<MeshRenderer>(true)) {
      mr->castShadows = false;
      mr->visibleTo = 120.f;
    }
    UseDistantBodies(*go);
    auto* p = go->AddComponent<TownPasserby>();
    p->state = s.state;
    p->phase = s.phase;
  }
  return holder;
}

}  // namespace pelangi::content
