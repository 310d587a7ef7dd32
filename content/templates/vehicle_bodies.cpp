// Car and bike bodies built from side outlines and boxes: the painted body, the glass, the details
// (bumpers, lamps, seats, forks), the steering wheel or handlebar, tyres and rims, and the points
// the driver's hands, feet and eyes take.
#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "content/assets/liveries.h"
#include "content/assets/meshes.h"
#include "content/assets/rims.h"
#include "content/templates/vehicle_model.h"

namespace pelangi::content::vehicle_model {
namespace {

const Color kTyre = Rgb(28, 28, 30);
const Color kRim = Rgb(190, 192, 198);
const Color kTrim = Rgb(42, 44, 50);
const Color kSeat = Rgb(60, 52, 48);
const Color kHeadlight = Rgb(255, 248, 220);
const Color kTaillight = Rgb(210, 30, 30);
const Color kChrome = Rgb(214, 218, 224);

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

}  // namespace

std::shared_ptr<Material> MakeMaterial(const std::string& name, const Color& c) {
  auto m = std::make_shared<Material>();
  m->name = name;
  m->color = c;
  return m;
}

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

}  // namespace pelangi::content::vehicle_model
