#include "content/templates/vehicles.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <variant>
#include <glm/gtc/matrix_transform.hpp>

#include "character/character_sensor.h"
#include "content/assets/liveries.h"
#include "content/assets/meshes.h"
#include "content/assets/rims.h"
#include "content/templates/vehicle_mods.h"
#include "customization/vehicle_mod.h"
#include "content/scenes/play/minimap.h"
#include "online/player_culling.h"
#include "online/vehicle_network.h"
#include "platform/engine.h"
#include "platform/multiplayer.h"
#include "platform/vehicle_physics.h"
#include "vehicle/player_manager.h"
#include "vehicle/ui_billboard.h"
#include "vehicle/vehicle_audio.h"
#include "vehicle/vehicle_input.h"
#include "vehicle/vehicle_view.h"

namespace pelangi::content {
namespace {

Color Rgb(int r, int g, int b) { return Color(float(r) / 255.f, float(g) / 255.f, float(b) / 255.f, 1.f); }

const Color kTyre = Rgb(28, 28, 30);
const Color kRim = Rgb(190, 192, 198);
const Color kTrim = Rgb(42, 44, 50);
const Color kSeat = Rgb(60, 52, 48);
const Color kHeadlight = Rgb(255, 248, 220);
const Color kTaillight = Rgb(210, 30, 30);
const Color kChrome = Rgb(214, 218, 224);

// ---- the line-up --------------------------------------------------------------------------------

const std::vector<VehicleLook>& Looks() {
  static const std::vector<VehicleLook> looks = {
      {"Mobil_0", "Hatchback", false, Rgb(228, 62, 52)},
      {"Mobil_1", "Pickup 4x4", false, Rgb(236, 236, 230)},
      {"Mobil_2", "Minibus", false, Rgb(70, 150, 220)},
      {"Mobil_3", "Sports car", false, Rgb(250, 196, 30)},
      {"Motor_4", "Scooter", true, Rgb(120, 200, 170)},
      {"Motor_5", "Sport bike", true, Rgb(30, 90, 200)},
  };
  return looks;
}

// ---- geometry -----------------------------------------------------------------------------------

// Everything one vehicle model is made of, built once and shared by every copy.
struct Model {
  std::shared_ptr<Mesh> body, glass, details, steer, tyre, rim;
  std::shared_ptr<Material> bodyMat, glassMat, detailMat, plateMat;
  std::shared_ptr<Mesh> plate;
  std::shared_ptr<Texture2D> livery;  // the vehicle's own paint (the body material's texture)
  Color bodyColor{1.f};
  BodyFrame frame;                    // what the body-kit parts are fitted to
  glm::vec3 rimScale{1.f};            // rim meshes are one unit across; this fits them
  struct WheelSpot {
    const char* suffix;  // "FL", "FR", "RL", "RR" (cars); "F", "R" (bikes)
    glm::vec3 pos;       // wheel centre at rest
    bool front;
  };
  std::vector<WheelSpot> wheels;
  float wheelRadius = 0.35f;
  glm::vec3 colliderCenter{0.f}, colliderSize{1.f};
  glm::vec3 seat{0.f}, drop{0.f}, door{0.f}, doorSize{1.4f, 2.f, 2.2f};
  glm::vec3 steerPos{0.f}, steerEuler{0.f};
  glm::vec3 rightHand{0.f}, leftHand{0.f}, rightFoot{0.f}, leftFoot{0.f};
  glm::vec3 driverCam{0.f}, centerView{0.f};
  glm::vec3 plateFront{0.f}, plateRear{0.f};
  float labelHeight = 2.f;
  float viewDistance = 7.f, viewHeight = 2.8f;
  VehicleTuning tuning;
};

std::shared_ptr<Material> MakeMaterial(const std::string& name, const Color& c) {
  auto m = std::make_shared<Material>();
  m->name = name;
  m->color = c;
  return m;
}

// A side outline in (z, y), made solid across the vehicle's width (along X).
void AppendSide(Mesh& dst, const std::vector<glm::vec2>& outline, float width, float x,
                const Color& c) {
  auto solid = Extrude(outline, width);
  if (!solid) return;
  // Outline X becomes world Z, extrusion Z becomes world X (a mirror; Append keeps faces out).
  glm::mat4 m(0.f);
  m[0] = {0, 0, 1, 0};
  m[1] = {0, 1, 0, 0};
  m[2] = {1, 0, 0, 0};
  m[3] = {x, 0, 0, 1};
  Append(dst, *solid, m, c);
}

void AppendBox(Mesh& dst, const glm::vec3& pos, const glm::vec3& size, const Color& c,
               const glm::vec3& euler = glm::vec3(0.f)) {
  Append(dst, *Box(size), TRS(pos, euler), c);
}

std::shared_ptr<Mesh> Finish(std::shared_ptr<Mesh> m, const std::string& name) {
  m->name = name;
  m->RecalculateBounds();
  m->Apply();
  return m;
}

// Wheels spin about X: the builders' round shapes stand on Y, so they are turned onto X.
const glm::vec3 kOnAxle{0.f, 0.f, 90.f};

struct CarShape {
  float length, width;
  std::vector<glm::vec2> lower, cabin;  // side outlines (z, y): body below the windows, glass
  float roofY, roofFront, roofBack;     // the roof panel over the glass
  float wheelRadius, frontAxle, rearAxle, track;
  float seatZ, seatY;                   // driver's hips
  float lightY;
};

void BuildCar(Model& m, const CarShape& s, const VehicleLook& look) {
  auto body = std::make_shared<Mesh>();
  AppendSide(*body, s.lower, s.width, 0.f, Color(1.f));
  const float roofLen = s.roofFront - s.roofBack;
  AppendBox(*body, {0.f, s.roofY + 0.03f, (s.roofFront + s.roofBack) * 0.5f},
            {s.width * 0.9f, 0.06f, roofLen}, Color(1.f));
  m.body = Finish(body, look.name + "Body");
  MapBodyUvs(*m.body);

  auto glass = std::make_shared<Mesh>();
  AppendSide(*glass, s.cabin, s.width * 0.88f, 0.f, Color(1.f));
  m.glass = Finish(glass, look.name + "Glass");
  MapGlassUvs(*m.glass);

  auto d = std::make_shared<Mesh>();
  const float hl = s.length * 0.5f, hw = s.width * 0.5f;
  const float sill = s.lower.front().y;
  // Bumpers, lamps, grille, mirrors.
  AppendBox(*d, {0, sill + 0.08f, hl - 0.02f}, {s.width * 0.96f, 0.16f, 0.14f}, kTrim);
  AppendBox(*d, {0, sill + 0.08f, -hl + 0.02f}, {s.width * 0.96f, 0.16f, 0.14f}, kTrim);
  for (float side : {-1.f, 1.f}) {
    AppendBox(*d, {side * (hw - 0.22f), s.lightY, hl}, {0.3f, 0.12f, 0.06f}, kHeadlight);
    AppendBox(*d, {side * (hw - 0.18f), s.lightY, -hl}, {0.24f, 0.12f, 0.06f}, kTaillight);
    AppendBox(*d, {side * (hw + 0.08f), s.cabin.front().y + 0.12f, s.cabin.front().x - 0.15f},
              {0.14f, 0.1f, 0.1f}, kTrim);
  }
  AppendBox(*d, {0, s.lightY, hl + 0.01f}, {s.width * 0.4f, 0.1f, 0.04f}, kTrim);
  // Seats and the dashboard, seen through the glass.
  for (float side : {-1.f, 1.f}) {
    AppendBox(*d, {side * 0.36f, s.seatY - 0.05f, s.seatZ}, {0.48f, 0.12f, 0.5f}, kSeat);
    AppendBox(*d, {side * 0.36f, s.seatY + 0.3f, s.seatZ - 0.28f}, {0.48f, 0.6f, 0.1f}, kSeat,
              {-12.f, 0.f, 0.f});
  }
  AppendBox(*d, {0, s.seatY + 0.32f, s.seatZ + 0.75f}, {s.width * 0.84f, 0.16f, 0.3f}, kTrim);
  m.details = Finish(d, look.name + "Details");

  // Right-hand drive, as in Indonesia: the driver sits on the right.
  const float driverX = 0.36f;
  m.seat = {driverX, s.seatY - 0.58f, s.seatZ};  // the student's root, at its feet
  m.steerPos = {driverX, s.seatY + 0.42f, s.seatZ + 0.45f};
  m.steerEuler = {-65.f, 0.f, 0.f};
  auto wheel = Torus(0.17f, 0.022f, 24, 8);
  Append(*wheel, *Box({0.3f, 0.02f, 0.03f}), glm::mat4(1.f), kTrim);
  SetColor(*wheel, kTrim);
  m.steer = Finish(wheel, look.name + "SteeringWheel");
  const glm::mat4 steerM = TRS(m.steerPos, m.steerEuler);
  m.rightHand = glm::vec3(steerM * glm::vec4(0.16f, 0.f, 0.03f, 1.f));
  m.leftHand = glm::vec3(steerM * glm::vec4(-0.16f, 0.f, 0.03f, 1.f));
  m.rightFoot = {driverX + 0.1f, sill + 0.12f, s.seatZ + 0.8f};
  m.leftFoot = {driverX - 0.12f, sill + 0.12f, s.seatZ + 0.8f};
  m.driverCam = {driverX, s.seatY + 0.68f, s.seatZ + 0.05f};
  m.drop = {hw + 1.0f, 0.f, s.seatZ};
  m.door = {hw + 0.55f, 1.f, s.seatZ};
  m.centerView = {0.f, s.roofY * 0.5f, 0.f};
  m.plateFront = {0.f, sill + 0.2f, hl + 0.09f};
  m.plateRear = {0.f, sill + 0.2f, -hl - 0.09f};
  m.labelHeight = s.roofY + 0.7f;
  // The chase camera's narrow lens looks at half its height above the look point: about 1/6 of
  // the distance up keeps the vehicle a little below the middle of the screen.
  m.viewDistance = 8.f + s.length * 0.9f;
  m.viewHeight = m.viewDistance * 0.17f;

  m.wheelRadius = s.wheelRadius;
  const float wx = s.track * 0.5f;
  m.wheels = {{"FL", {-wx, s.wheelRadius, s.frontAxle}, true},
              {"FR", {wx, s.wheelRadius, s.frontAxle}, true},
              {"RL", {-wx, s.wheelRadius, s.rearAxle}, false},
              {"RR", {wx, s.wheelRadius, s.rearAxle}, false}};
  m.tyre = Finish(Merge({{Cylinder(s.wheelRadius, 0.22f, 24), TRS({}, kOnAxle), kTyre}}),
                  look.name + "Tyre");
  // Built with the default rim model, the one other players see when nothing else is stored.
  m.rim = RimModelMesh(kRimModelCount - 1);
  m.rimScale = {0.26f, s.wheelRadius * 0.62f, s.wheelRadius * 0.62f};

  float belt = 0.f;
  for (const glm::vec2& q : s.lower) belt = std::max(belt, q.y);
  m.frame.length = s.length;
  m.frame.width = s.width;
  m.frame.sill = sill;
  m.frame.beltY = belt;
  m.frame.roofY = s.roofY;
  m.frame.roofFront = s.roofFront;
  m.frame.roofBack = s.roofBack;
  m.frame.wheelRadius = s.wheelRadius;
  m.frame.frontAxle = s.frontAxle;
  m.frame.rearAxle = s.rearAxle;
  m.frame.track = s.track;

  // One box from the sills to the roof: solid to walk against, clear of the road.
  const float top = s.roofY + 0.06f;
  m.colliderSize = {s.width, top - sill, s.length * 0.98f};
  m.colliderCenter = {0.f, (top + sill) * 0.5f, 0.f};
}

struct BikeShape {
  float length;
  float wheelRadius, frontAxle, rearAxle;
  float seatZ, seatY;  // rider's hips
  float barZ, barY;    // handlebar centre
  bool scooter;
};

void BuildBike(Model& m, const BikeShape& s, const VehicleLook& look) {
  auto body = std::make_shared<Mesh>();
  auto d = std::make_shared<Mesh>();
  const float r = s.wheelRadius;
  if (s.scooter) {
    // Leg shield and floorboard in one outline, the rear body under the seat.
    AppendSide(*body,
               {{s.frontAxle - 0.12f, r + 0.05f}, {s.frontAxle + 0.02f, r + 0.3f},
                {s.barZ + 0.05f, s.barY - 0.12f}, {s.barZ - 0.08f, s.barY - 0.12f},
                {s.frontAxle - 0.22f, r + 0.12f}, {s.seatZ + 0.2f, r + 0.02f},
                {s.seatZ + 0.25f, s.seatY - 0.15f}, {s.rearAxle - 0.25f, s.seatY - 0.1f},
                {s.rearAxle - 0.15f, r + 0.1f}, {s.seatZ + 0.1f, r - 0.12f}},
               0.42f, 0.f, Color(1.f));
    AppendBox(*d, {0, s.seatY, s.seatZ - 0.12f}, {0.3f, 0.1f, 0.62f}, kSeat);
    AppendBox(*d, {0, r + 0.15f, s.frontAxle}, {0.08f, 0.45f, 0.08f}, kChrome, {-25.f, 0, 0});
  } else {
    // Fairing, tank and tail.
    AppendSide(*body,
               {{s.frontAxle - 0.15f, r + 0.1f}, {s.frontAxle + 0.12f, r + 0.38f},
                {s.barZ + 0.12f, s.barY + 0.12f}, {s.barZ - 0.05f, s.barY + 0.02f},
                {s.seatZ + 0.18f, s.seatY + 0.02f}, {s.seatZ - 0.05f, s.seatY - 0.05f},
                {s.rearAxle - 0.05f, s.seatY + 0.12f}, {s.rearAxle - 0.12f, s.seatY + 0.02f},
                {s.seatZ - 0.2f, r + 0.12f}},
               0.36f, 0.f, Color(1.f));
    AppendBox(*d, {0, s.seatY - 0.01f, s.seatZ - 0.05f}, {0.26f, 0.06f, 0.45f}, kSeat);
    AppendBox(*d, {0, r + 0.12f, (s.frontAxle + s.rearAxle) * 0.5f}, {0.24f, 0.26f, 0.5f},
              kTrim);  // engine
    for (float side : {-1.f, 1.f})
      AppendBox(*d, {side * 0.07f, r + 0.22f, s.frontAxle + 0.08f}, {0.04f, 0.5f, 0.04f}, kChrome,
                {-24.f, 0, 0});  // forks
  }
  AppendBox(*d, {0, s.barY + 0.02f, s.barZ + 0.12f}, {0.18f, 0.09f, 0.05f}, kHeadlight);
  AppendBox(*d, {0, s.seatY + 0.02f, s.rearAxle - 0.22f}, {0.14f, 0.06f, 0.05f}, kTaillight);
  AppendBox(*d, {0, r + 0.05f, s.rearAxle * 0.4f}, {0.3f, 0.06f, 0.4f}, kTrim);  // swing arm
  for (float side : {-1.f, 1.f})
    AppendBox(*d, {side * 0.22f, r * 0.6f, s.seatZ + 0.1f}, {0.1f, 0.03f, 0.08f}, kTrim);  // pegs
  m.body = Finish(body, look.name + "Body");
  MapBodyUvs(*m.body);
  m.details = Finish(d, look.name + "Details");
  auto bars = Merge({{Cylinder(0.018f, 0.62f, 10), TRS({}, kOnAxle), kChrome},
                     {Cylinder(0.026f, 0.12f, 10), TRS({0.27f, 0, 0}, kOnAxle), kTrim},
                     {Cylinder(0.026f, 0.12f, 10), TRS({-0.27f, 0, 0}, kOnAxle), kTrim}});
  m.steer = Finish(bars, look.name + "Handlebar");
  m.steerPos = {0.f, s.barY, s.barZ};
  m.seat = {0.f, s.seatY - 0.62f, s.seatZ};
  m.rightHand = {0.27f, s.barY, s.barZ};
  m.leftHand = {-0.27f, s.barY, s.barZ};
  m.rightFoot = {0.22f, r * 0.6f + 0.03f, s.seatZ + 0.1f};
  m.leftFoot = {-0.22f, r * 0.6f + 0.03f, s.seatZ + 0.1f};
  m.driverCam = {0.f, s.seatY + 0.75f, s.seatZ + 0.1f};
  m.drop = {-0.9f, 0.f, s.seatZ};  // off to the left, the kickstand side
  m.door = {-0.55f, 0.9f, s.seatZ};
  m.doorSize = {1.2f, 1.8f, 1.8f};
  m.centerView = {0.f, 0.9f, 0.f};
  m.plateFront = {0.f, r + 0.35f, s.frontAxle + 0.12f};
  m.plateRear = {0.f, s.seatY - 0.12f, s.rearAxle - 0.25f};
  m.labelHeight = s.seatY + 1.5f;
  m.viewDistance = 9.f;
  m.viewHeight = 1.55f;
  m.wheelRadius = r;
  m.wheels = {{"F", {0.f, r, s.frontAxle}, true}, {"R", {0.f, r, s.rearAxle}, false}};
  m.tyre = Finish(Merge({{Torus(r - 0.055f, 0.055f, 28, 10), TRS({}, kOnAxle), kTyre}}),
                  look.name + "Tyre");
  // One unit across, like every rim model; the rim object is scaled to the wheel.
  const float rr = r - 0.1f;
  std::vector<MeshPart> rim = {{Cylinder(0.22f * r / rr, 1.f, 12), TRS({}, kOnAxle), kChrome},
                               {Torus(0.99f, 0.015f / rr, 24, 6), TRS({}, kOnAxle), kRim}};
  for (int k = 0; k < 5; ++k)
    rim.push_back({Box({0.25f, 2.f, 0.025f / rr}), TRS({}, {float(k) * 36.f, 0, 0}), kRim});
  m.rim = Finish(Merge(rim), look.name + "Rim");
  m.rimScale = {0.12f, rr, rr};
  m.colliderSize = {0.4f, 0.6f, s.length * 0.8f};
  m.colliderCenter = {0.f, r + 0.45f, (s.frontAxle + s.rearAxle) * 0.5f};
}

// The plate: a white panel with a black rim (the number is a text on it).
std::shared_ptr<Mesh> PlateMesh(bool bike) {
  const glm::vec2 size = bike ? glm::vec2(0.2f, 0.12f) : glm::vec2(0.5f, 0.12f);
  auto m = Merge({{Box({size.x + 0.02f, size.y + 0.02f, 0.01f}), glm::mat4(1.f), kTrim},
                  {Box({size.x, size.y, 0.012f}), glm::mat4(1.f), Color(0.96f, 0.96f, 0.96f, 1)}});
  return Finish(m, bike ? "PlateBike" : "PlateCar");
}

// What sets a model's driving apart from the preset of its kind; what is not given stays as the
// preset has it.
struct Handling {
  float mass = 0.f;
  std::optional<glm::vec3> centerOfMass = {};
  float maxEngineForce = 0.f;
  float topSpeedKmh = 0.f;
  std::optional<float> brakeForce = {}, maxSteerAngleDegrees = {}, suspensionStiffness = {}, grip = {},
                       rollInfluence = {}, maxLeanAngleDegrees = {};
};

VehicleTuning Tuned(VehicleTuning t, const Handling& h) {
  t.mass = h.mass;
  t.centerOfMass = h.centerOfMass.value_or(t.centerOfMass);
  t.maxEngineForce = h.maxEngineForce;
  t.topSpeedKmh = h.topSpeedKmh;
  t.brakeForce = h.brakeForce.value_or(t.brakeForce);
  t.maxSteerAngleDegrees = h.maxSteerAngleDegrees.value_or(t.maxSteerAngleDegrees);
  t.suspensionStiffness = h.suspensionStiffness.value_or(t.suspensionStiffness);
  t.grip = h.grip.value_or(t.grip);
  t.rollInfluence = h.rollInfluence.value_or(t.rollInfluence);
  t.maxLeanAngleDegrees = h.maxLeanAngleDegrees.value_or(t.maxLeanAngleDegrees);
  return t;
}

// One model of the line-up, in the order of Looks().
struct ModelSpec {
  std::variant<CarShape, BikeShape> shape;
  Handling handling;
  bool pickupBed = false;  // an open bed behind the cab
};

const std::vector<ModelSpec>& Specs() {
  static const std::vector<ModelSpec> specs = {
      // City hatchback: short, nimble.
      {CarShape{3.8f, 1.7f,
                {{-1.82f, 0.32f}, {1.85f, 0.32f}, {1.92f, 0.58f}, {1.86f, 0.78f}, {1.0f, 0.92f},
                 {-1.78f, 0.96f}, {-1.9f, 0.62f}},
                {{1.0f, 0.92f}, {0.25f, 1.42f}, {-1.35f, 1.42f}, {-1.76f, 0.96f}},
                1.42f, 0.25f, -1.35f, 0.31f, 1.25f, -1.2f, 1.46f, -0.25f, 0.62f, 0.72f},
       {.mass = 1050.f, .maxEngineForce = 6200.f, .topSpeedKmh = 150.f, .maxSteerAngleDegrees = 38.f}},
      // Off-road pickup: tall, heavy, grippy.
      {CarShape{5.0f, 1.86f,
                {{-2.5f, 0.58f}, {2.5f, 0.58f}, {2.56f, 0.95f}, {2.45f, 1.22f}, {1.2f, 1.3f},
                 {-0.62f, 1.3f}, {-0.62f, 1.36f}, {-2.5f, 1.36f}},
                {{1.2f, 1.3f}, {0.55f, 1.9f}, {-0.55f, 1.9f}, {-0.6f, 1.3f}},
                1.9f, 0.55f, -0.55f, 0.42f, 1.6f, -1.55f, 1.62f, 0.15f, 1.0f, 1.05f},
       {.mass = 1900.f, .centerOfMass = glm::vec3(0.f, 0.7f, 0.f), .maxEngineForce = 9800.f,
        .topSpeedKmh = 135.f, .maxSteerAngleDegrees = 32.f, .suspensionStiffness = 26.f, .grip = 1.8f},
       true},
      // Minibus: long, tall, slow, many seats.
      {CarShape{4.8f, 1.8f,
                {{-2.4f, 0.42f}, {2.4f, 0.42f}, {2.46f, 0.88f}, {2.32f, 1.18f}, {-2.42f, 1.18f}},
                {{2.32f, 1.18f}, {1.95f, 2.08f}, {-2.36f, 2.08f}, {-2.42f, 1.18f}},
                2.08f, 1.95f, -2.36f, 0.34f, 1.62f, -1.55f, 1.56f, 1.45f, 1.2f, 0.8f},
       {.mass = 2300.f, .centerOfMass = glm::vec3(0.f, 0.75f, 0.f), .maxEngineForce = 8600.f,
        .topSpeedKmh = 115.f, .maxSteerAngleDegrees = 32.f, .rollInfluence = 0.06f}},
      // Sports car: low, fast, sharp.
      {CarShape{4.4f, 1.9f,
                {{-2.16f, 0.24f}, {2.2f, 0.24f}, {2.3f, 0.42f}, {2.12f, 0.62f}, {0.7f, 0.8f},
                 {-2.0f, 0.84f}, {-2.22f, 0.58f}},
                {{0.72f, 0.8f}, {-0.12f, 1.16f}, {-0.95f, 1.16f}, {-1.95f, 0.85f}},
                1.16f, -0.12f, -0.95f, 0.33f, 1.42f, -1.32f, 1.66f, -0.55f, 0.44f, 0.6f},
       {.mass = 1300.f, .centerOfMass = glm::vec3(0.f, 0.32f, 0.f), .maxEngineForce = 13000.f,
        .topSpeedKmh = 230.f, .brakeForce = 16000.f, .suspensionStiffness = 42.f, .grip = 2.1f}},
      // Scooter: small wheels, gentle.
      {BikeShape{1.8f, 0.25f, 0.62f, -0.6f, -0.2f, 0.78f, 0.5f, 1.02f, true},
       {.mass = 190.f, .centerOfMass = glm::vec3(0.f, 0.5f, 0.f), .maxEngineForce = 1250.f,
        .topSpeedKmh = 90.f, .maxSteerAngleDegrees = 34.f}},
      // Sport bike: fast, leans hard.
      {BikeShape{2.1f, 0.32f, 0.74f, -0.72f, -0.25f, 0.86f, 0.36f, 0.98f, false},
       {.mass = 260.f, .maxEngineForce = 2600.f, .topSpeedKmh = 190.f, .grip = 1.7f, .maxLeanAngleDegrees = 42.f}},
  };
  return specs;
}

Model BuildModel(int index) {
  const VehicleLook& look = Looks()[size_t(index)];
  const ModelSpec& spec = Specs()[std::min(size_t(index), Specs().size() - 1)];
  Model m;
  if (const auto* car = std::get_if<CarShape>(&spec.shape)) {
    BuildCar(m, *car, look);
    m.tuning = Tuned(VehiclePreset::Car(), spec.handling);
  } else {
    BuildBike(m, std::get<BikeShape>(spec.shape), look);
    m.tuning = Tuned(VehiclePreset::Motorbike(), spec.handling);
  }
  m.frame.pickupBed = spec.pickupBed;
  // Shared by every copy: a livery paints them all. The colour is in the paint texture, so a
  // livery shows its own colours.
  m.bodyColor = look.body;
  m.livery = PlainLivery(look.body, look.name + "Livery");
  m.bodyMat = MakeMaterial(look.name + "Body", Color(1.f));
  m.bodyMat->mainTexture = m.livery;
  m.glassMat = MakeMaterial(look.name + "Glass", Color(0.16f, 0.22f, 0.3f, 0.55f));
  m.glassMat->transparent = true;
  m.detailMat = MakeMaterial(look.name + "Details", Color(1.f));
  m.plate = PlateMesh(look.motorbike);
  return m;
}

std::vector<std::shared_ptr<Model>>& ModelCache() {
  static std::vector<std::shared_ptr<Model>> cache;
  return cache;
}

std::shared_ptr<Model> ModelFor(int index) {
  auto& cache = ModelCache();
  if (cache.size() != Looks().size()) cache.assign(Looks().size(), nullptr);
  auto& slot = cache[size_t(index)];
  if (!slot) slot = std::make_shared<Model>(BuildModel(index));
  return slot;
}

// ---- the tree ----------------------------------------------------------------------------------

GameObject* Point(const char* name, Transform* parent, const glm::vec3& pos,
                  const glm::vec3& euler = glm::vec3(0.f)) {
  GameObject* go = GameObject::Create(name, parent);
  go->transform()->SetLocalPosition(pos);
  go->transform()->SetLocalEulerAngles(euler);
  return go;
}

GameObject* Renderer(const char* name, Transform* parent, std::shared_ptr<Mesh> mesh,
                     std::shared_ptr<Material> mat, const glm::vec3& pos = glm::vec3(0.f),
                     const glm::vec3& euler = glm::vec3(0.f)) {
  GameObject* go = Point(name, parent, pos, euler);
  auto* mr = go->AddComponent<MeshRenderer>();
  mr->mesh = std::move(mesh);
  mr->sharedMaterial = std::move(mat);
  return go;
}

// A small world-space text, for the plates and the name over the vehicle.
Text* WorldText(const std::string& name, Transform* parent, const glm::vec3& pos,
                const glm::vec2& sizeMetres, const std::string& text, const Color& color,
                float yawDegrees) {
  constexpr float kUnitsPerMetre = 400.f;
  GameObject* canvas = Widgets::CreateCanvas(name, 0, RenderMode::WorldSpace);
  canvas->transform()->SetParent(parent, false);
  canvas->transform()->SetLocalPosition(pos);
  canvas->transform()->SetLocalEulerAngles({0.f, yawDegrees, 0.f});
  canvas->transform()->SetLocalScale(glm::vec3(1.f / kUnitsPerMetre));
  canvas->GetComponent<RectTransform>()->sizeDelta = sizeMetres * kUnitsPerMetre;
  Text* t = Widgets::CreateText("Text", canvas->transform(), text,
                                int(sizeMetres.y * kUnitsPerMetre * 0.7f),
                                TextAnchor::MiddleCenter, color);
  t->fontStyle = FontStyle::Bold;
  t->horizontalOverflow = HorizontalWrapMode::Overflow;
  t->raycastTarget = false;
  t->rectTransform()->SetFullStretch();
  return t;
}

void BuildVehicle(GameObject& root, int index) {
  const VehicleLook& look = Looks()[size_t(index)];
  std::shared_ptr<Model> model = ModelFor(index);
  const Model& m = *model;
  Transform* t = root.transform();
  root.tag = "Car";

  auto* box = root.AddComponent<BoxCollider>();
  box->SetSize(m.colliderSize);
  box->SetCenter(m.colliderCenter);
  auto* vp = root.AddComponent<VehiclePhysics>();
  vp->tuning = m.tuning;

  Renderer("Body", t, m.body, m.bodyMat);
  if (m.glass) Renderer("Glass", t, m.glass, m.glassMat);
  Renderer("Details", t, m.details, m.detailMat);
  Renderer("Steer", t, m.steer, m.detailMat, m.steerPos, m.steerEuler);

  // Wheels: the physics wheel hangs from its collider; the visible wheel is placed by the
  // vehicle physics every step, its rim riding on it.
  for (const Model::WheelSpot& w : m.wheels) {
    const std::string suffix = w.suffix;
    GameObject* wc = Point(("WheelCollider_" + suffix).c_str(), t,
                           w.pos + glm::vec3(0.f, 0.22f, 0.f));
    auto* col = wc->AddComponent<WheelCollider>();
    col->radius = m.wheelRadius;
    col->suspensionDistance = 0.3f;
    GameObject* visible = Renderer(("Wheel_" + suffix).c_str(), t, m.tyre, m.detailMat, w.pos);
    GameObject* rim = Renderer(("Rims" + suffix).c_str(), visible->transform(), m.rim, m.detailMat);
    rim->transform()->SetLocalScale(m.rimScale);
    Wheel entry;
    entry.wheelCollider = col;
    entry.wheelTransform = visible->transform();
    entry.steer = w.front;
    entry.drive = look.motorbike ? !w.front : !w.front || index == 1;  // the pickup is 4x4
    entry.brake = true;
    entry.handbrake = !w.front;
    vp->wheels.push_back(entry);
  }

  GameObject* cam = Point("DriverCam", t, m.driverCam);
  GameObject* center = Point("CenterView", t, m.centerView);
  GameObject* sit = Point("SitPoint", t, m.seat);
  GameObject* drop = Point("DropPoint", t, m.drop);
  GameObject* rh = Point("RightHandTarget", t, m.rightHand, m.steerEuler);
  GameObject* lh = Point("LeftHandTarget", t, m.leftHand, m.steerEuler);
  GameObject* rf = Point("RightFootTarget", t, m.rightFoot);
  GameObject* lf = Point("LeftFootTarget", t, m.leftFoot);

  GameObject* door = Point("DoorSensor", t, m.door);
  door->tag = "BikeTrigger";
  auto* zone = door->AddComponent<BoxCollider>();
  zone->SetTrigger(true);
  zone->SetSize(m.doorSize);
  door->AddComponent<SensorComponent>()->Car = &root;

  GameObject* sound = Point("Audio", t, glm::vec3(0.f, 0.6f, m.wheels.front().pos.z * 0.6f));
  auto* engine = sound->AddComponent<AudioSource>();
  engine->clip = Resources::Load<AudioClip>("Sounds/Engine");
  engine->loop = true;
  engine->playOnAwake = false;
  engine->spatialBlend = 1.f;
  engine->minDistance = 4.f;
  engine->maxDistance = 60.f;
  engine->pitch = 0.3f;
  engine->volume = 0.6f;

  GameObject* mods = Point("Mods", t, glm::vec3(0.f));
  if (!look.motorbike) BuildModVariants(mods->transform(), index, m.frame);

  // Plates and the name over the vehicle.
  const glm::vec2 plateText = look.motorbike ? glm::vec2(0.2f, 0.11f) : glm::vec2(0.5f, 0.11f);
  const std::string number = "B " + std::to_string(1234 + index * 1111 % 8000) + " PT";
  Renderer("PlateFront", t, m.plate, m.detailMat, m.plateFront);
  Renderer("PlateRear", t, m.plate, m.detailMat, m.plateRear);
  Text* plateFront = WorldText("PlateFrontText", t, m.plateFront + glm::vec3(0, 0, 0.008f), plateText,
                               number, Color(0, 0, 0, 1), 180.f);
  Text* plateRear = WorldText("PlateRearText", t, m.plateRear - glm::vec3(0, 0, 0.008f), plateText,
                              number, Color(0, 0, 0, 1), 0.f);
  Text* label = WorldText("NameLabel", t, {0.f, m.labelHeight, 0.f}, {2.4f, 0.32f}, look.label,
                          Color(1, 1, 1, 1), 0.f);
  label->transform()->parent()->gameObject()->AddComponent<UIBillboard>();

  AddMapMarker(&root, "Vehicle", 26.f);  // on the play screen's minimap
  root.AddComponent<NetworkView>();
  root.AddComponent<VehicleNetwork>();
  root.AddComponent<PlayerCulling>();  // online only: nothing to measure from offline
  auto* input = root.AddComponent<VehicleInput>();
  auto* audio = root.AddComponent<VehicleAudio>();
  audio->Engine = engine;
  auto* view = root.AddComponent<VehicleView>();
  view->viewDistance = m.viewDistance;
  view->viewHeight = m.viewHeight;
  view->centerView = center->transform();
  view->driverView = cam->transform();
  view->steeringWheel = t->Find("Steer");

  auto* pm = root.AddComponent<PlayerManager>();
  pm->DoorSensor = door;
  pm->DropPoint = drop->transform();
  pm->SitPoint = sit->transform();
  pm->rightHand = rh->transform();
  pm->leftHand = lh->transform();
  pm->rightFoot = rf->transform();
  pm->leftFoot = lf->transform();
  pm->Audio = sound;

  auto* mod = root.AddComponent<VehicleMod>();
  mod->VehicleID = index;
  mod->plateFront = plateFront;
  mod->plateRear = plateRear;
  mod->materialBody = model->bodyMat;
  mod->materialGlass = model->glassMat;
  if (Transform* b = t->Find("Body")) mod->MeshBody = b->GetComponent<MeshRenderer>();
  auto rimOf = [t](const char* wheel, const char* rim) -> GameObject* {
    Transform* w = t->Find(std::string("Wheel_") + wheel + "/" + rim);
    return w ? w->gameObject() : nullptr;
  };
  if (look.motorbike) {
    mod->RimsFL = rimOf("F", "RimsF");
    mod->RimsRL = rimOf("R", "RimsR");
  } else {
    mod->RimsFL = rimOf("FL", "RimsFL");
    mod->RimsFR = rimOf("FR", "RimsFR");
    mod->RimsRL = rimOf("RL", "RimsRL");
    mod->RimsRR = rimOf("RR", "RimsRR");
  }

  // Parked until someone drives it: it still rests on its wheels and collides.
  vp->SetEnabled(false);
  input->SetEnabled(false);
  audio->SetEnabled(false);
}

// ---- the thumbnail -------------------------------------------------------------------------------

// Draws the model's meshes, as placed on the vehicle, in a three-quarter view from the front
// right: an orthographic projection with a depth buffer and soft light, 2x supersampled.
std::shared_ptr<Sprite> Thumbnail(const Model& m, const std::string& name, int size) {
  size = std::clamp(size, 16, 1024);
  const int ss = 2, W = size * ss;
  struct Item {
    const Mesh* mesh;
    const Material* mat;
    glm::mat4 M;
  };
  std::vector<Item> items = {{m.body.get(), m.bodyMat.get(), glm::mat4(1.f)},
                             {m.details.get(), m.detailMat.get(), glm::mat4(1.f)},
                             {m.steer.get(), m.detailMat.get(), TRS(m.steerPos, m.steerEuler)}};
  if (m.glass) items.push_back({m.glass.get(), m.glassMat.get(), glm::mat4(1.f)});
  for (const auto& w : m.wheels) {
    items.push_back({m.tyre.get(), m.detailMat.get(), TRS(w.pos)});
    items.push_back({m.rim.get(), m.detailMat.get(), TRS(w.pos, glm::vec3(0.f), m.rimScale)});
  }
  const glm::mat4 view = glm::rotate(glm::mat4(1.f), glm::radians(-22.f), glm::vec3(1, 0, 0)) *
                         glm::rotate(glm::mat4(1.f), glm::radians(145.f), glm::vec3(0, 1, 0));
  glm::vec3 lo(1e9f), hi(-1e9f);
  for (const Item& it : items)
    for (const auto& p : it.mesh->positions) {
      glm::vec3 v = glm::vec3(view * it.M * glm::vec4(p, 1.f));
      lo = glm::min(lo, v);
      hi = glm::max(hi, v);
    }
  const float span = std::max(hi.x - lo.x, hi.y - lo.y) * 1.08f;
  const float scale = float(W) / span;
  const glm::vec2 mid((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f);
  std::vector<float> depth(size_t(W) * size_t(W), 1e9f);
  std::vector<Color> color(size_t(W) * size_t(W), Color(0.f));
  const glm::vec3 light = glm::normalize(glm::vec3(0.4f, 0.8f, -0.5f));
  // Glass last, blended over what is behind it.
  std::stable_sort(items.begin(), items.end(),
                   [](const Item& a, const Item& b) { return !a.mat->transparent && b.mat->transparent; });
  for (const Item& it : items) {
    const Mesh& mesh = *it.mesh;
    const glm::mat4 VM = view * it.M;
    std::vector<glm::vec3> sp(mesh.positions.size()), wn(mesh.positions.size());
    for (size_t i = 0; i < mesh.positions.size(); ++i) {
      glm::vec3 v = glm::vec3(VM * glm::vec4(mesh.positions[i], 1.f));
      // The camera looks along +Z; screen x grows with -X (world right appears on the left).
      sp[i] = {float(W) * 0.5f - (v.x - mid.x) * scale, float(W) * 0.5f - (v.y - mid.y) * scale, v.z};
      wn[i] = glm::normalize(glm::mat3(it.M) * mesh.normals[i]);
    }
    for (size_t k = 0; k + 2 < mesh.indices.size(); k += 3) {
      const uint32_t ia = mesh.indices[k], ib = mesh.indices[k + 1], ic = mesh.indices[k + 2];
      const glm::vec3 a = sp[ia], b = sp[ib], c = sp[ic];
      const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
      if (std::fabs(area) < 1e-8f) continue;
      const float inv = 1.f / area;
      const int x0 = std::max(0, int(std::floor(std::min({a.x, b.x, c.x}))));
      const int x1 = std::min(W - 1, int(std::ceil(std::max({a.x, b.x, c.x}))));
      const int y0 = std::max(0, int(std::floor(std::min({a.y, b.y, c.y}))));
      const int y1 = std::min(W - 1, int(std::ceil(std::max({a.y, b.y, c.y}))));
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
          const float px = float(x) + 0.5f, py = float(y) + 0.5f;
          const float w0 = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) * inv;
          const float w1 = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) * inv;
          const float w2 = 1.f - w0 - w1;
          if (w0 < 0.f || w1 < 0.f || w2 < 0.f) continue;
          const float z = w0 * a.z + w1 * b.z + w2 * c.z;
          const size_t idx = size_t(y) * size_t(W) + size_t(x);
          if (z >= depth[idx]) continue;
          const glm::vec3 n = glm::normalize(w0 * wn[ia] + w1 * wn[ib] + w2 * wn[ic]);
          Color base = it.mat == m.bodyMat.get() ? m.bodyColor : it.mat->color;
          if (!mesh.colors.empty()) base *= w0 * mesh.colors[ia] + w1 * mesh.colors[ib] + w2 * mesh.colors[ic];
          const float shade = 0.55f + 0.55f * std::max(glm::dot(n, light), 0.f);
          const glm::vec3 lit = glm::min(glm::vec3(base) * shade, glm::vec3(1.f));
          if (it.mat->transparent) {
            const float a2 = base.a;
            color[idx] = Color(glm::mix(glm::vec3(color[idx]), lit, a2),
                               std::max(color[idx].a, a2 + 0.35f));
          } else {
            depth[idx] = z;
            color[idx] = Color(lit, 1.f);
          }
        }
    }
  }
  auto tex = std::make_shared<Texture2D>(size, size, Color(0.f));
  tex->name = name;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      glm::vec4 sum(0.f);  // premultiplied, so the edges fade without dark fringes
      for (int dy = 0; dy < ss; ++dy)
        for (int dx = 0; dx < ss; ++dx) {
          const Color& c = color[size_t(y * ss + dy) * size_t(W) + size_t(x * ss + dx)];
          sum += glm::vec4(glm::vec3(c) * c.a, c.a);
        }
      sum /= float(ss * ss);
      tex->SetPixel(x, y, sum.a > 0.f ? Color(glm::vec3(sum) / sum.a, std::min(sum.a, 1.f)) : Color(0.f));
    }
  tex->mipmaps = false;
  tex->Apply();
  return Sprite::FromTexture(tex, name);
}

}  // namespace

int VehicleCount() { return int(Looks().size()); }

const VehicleLook& VehicleLookAt(int index) {
  return Looks()[size_t(std::clamp(index, 0, VehicleCount() - 1))];
}

std::string VehicleResourcePath(int index) { return "Vehicles/" + VehicleLookAt(index).name; }

Template VehicleTemplate(int index) {
  index = std::clamp(index, 0, VehicleCount() - 1);
  return Template{Looks()[size_t(index)].name, [index](GameObject& root) { BuildVehicle(root, index); }};
}

std::shared_ptr<Material> VehicleBodyMaterial(int index) {
  return ModelFor(std::clamp(index, 0, VehicleCount() - 1))->bodyMat;
}
std::shared_ptr<Material> VehicleGlassMaterial(int index) {
  return ModelFor(std::clamp(index, 0, VehicleCount() - 1))->glassMat;
}
std::shared_ptr<Texture2D> VehicleLivery(int index) {
  return ModelFor(std::clamp(index, 0, VehicleCount() - 1))->livery;
}

std::shared_ptr<Sprite> VehicleThumbnail(int index, int size) {
  index = std::clamp(index, 0, VehicleCount() - 1);
  return Thumbnail(*ModelFor(index), Looks()[size_t(index)].name, size);
}

void RegisterVehicles() {
  ModelCache().clear();  // a second registration builds fresh meshes and materials
  for (int i = 0; i < VehicleCount(); ++i) {
    const std::string path = VehicleResourcePath(i);
    Resources::Register<Template>(path, std::make_shared<Template>(VehicleTemplate(i)));
    Resources::Register<Sprite>(path, VehicleThumbnail(i));
  }
}

}  // namespace pelangi::content
