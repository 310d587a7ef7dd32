/*
 * Builds the bolt-on parts of a vehicle, such as bumpers, racks and guards, out of boxes, tubes
 * and a few round shapes measured from its BodyFrame. BuildModVariants takes the part names from
 * PartGroupsFor, finds the matching maker in Makers and runs it once per variant. The pieces a
 * maker pushes are merged into one mesh, already in body coordinates, and hung under the given
 * parent as a hidden object. The names are plain strings shared by PartGroupsFor, Makers and
 * Mount, so a new part needs an entry in all three. Meshes stay in a static cache, and the parts
 * share one material.
 */
#include "content/templates/vehicle_mods.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "content/assets/meshes.h"

namespace pelangi::content {
namespace {

// Channels run from 0 to 255 and are scaled to 0 to 1; alpha is fixed at 1, so part colours are
// opaque.
Color Rgb(int r, int g, int b) { return Color(float(r) / 255.f, float(g) / 255.f, float(b) / 255.f, 1.f); }

const Color kSteel = Rgb(40, 42, 46);
const Color kChromeBar = Rgb(208, 212, 220);
const Color kRubber = Rgb(24, 24, 26);
const Color kAlloy = Rgb(150, 154, 160);
const Color kLamp = Rgb(255, 246, 200);
const Color kRed = Rgb(200, 30, 36);
const Color kOrange = Rgb(236, 120, 30);
const Color kCanvas = Rgb(70, 96, 60);

const glm::vec3 kAlongX{0.f, 0.f, 90.f};  // a round shape's axis from Y onto X
const glm::vec3 kAlongZ{90.f, 0.f, 0.f};  // from Y onto Z

using Parts = std::vector<MeshPart>;

// The makers give the middle of a piece, not a corner, so a box at x = 0 reaches half its width to
// either side.
void Bx(Parts& p, glm::vec3 pos, glm::vec3 size, const Color& c, glm::vec3 euler = glm::vec3(0.f)) {
  p.push_back({Box(size), TRS(pos, euler), c});
}
// The tube reaches len / 2 to either side of centre, as in TubeY and TubeZ, so a tube between two
// heights is placed at their average.
void TubeX(Parts& p, glm::vec3 centre, float len, float r, const Color& c) {
  p.push_back({Cylinder(r, len, 12), TRS(centre, kAlongX), c});
}
void TubeY(Parts& p, glm::vec3 centre, float len, float r, const Color& c) {
  p.push_back({Cylinder(r, len, 12), TRS(centre), c});
}
void TubeZ(Parts& p, glm::vec3 centre, float len, float r, const Color& c) {
  p.push_back({Cylinder(r, len, 12), TRS(centre, kAlongZ), c});
}
// A tube between two points.
void Tube(Parts& p, glm::vec3 a, glm::vec3 b, float r, const Color& c) {
  // The cylinder stands on Y, so the matrix sends Y along the line from a to b and moves its
  // middle to the midpoint.
  const glm::vec3 d = b - a;
  const float len = glm::length(d);
  // Points that coincide would make the division below divide by zero, so no piece is added.
  if (len < 1e-4f) return;
  const glm::vec3 y = d / len;
  // The cross product with world up shrinks to nothing as the tube nears vertical, and normalizing
  // it would fail; steep tubes take world X as their side axis instead.
  glm::vec3 x = std::fabs(y.y) < 0.95f ? glm::normalize(glm::cross(glm::vec3(0, 1, 0), y)) : glm::vec3(1, 0, 0);
  glm::vec3 z = glm::cross(x, y);
  glm::mat4 m(1.f);
  m[0] = glm::vec4(x, 0);
  m[1] = glm::vec4(y, 0);
  m[2] = glm::vec4(z, 0);
  m[3] = glm::vec4((a + b) * 0.5f, 1);
  p.push_back({Cylinder(r, len, 10), m, c});
}
// The cover has 0.6 of the tyre's radius but is 0.02 wider, so it stands 0.01 out of each face
// instead of being buried in the rubber.
void Tyre(Parts& p, glm::vec3 centre, float r, float w, glm::vec3 euler, const Color& cover) {
  p.push_back({Cylinder(r, w, 24), TRS(centre, euler), kRubber});
  p.push_back({Cylinder(r * 0.6f, w + 0.02f, 20), TRS(centre, euler), cover});
}

// The static pointer only watches the material and does not keep it alive: once the last holder
// lets go, the next call makes a new one. No colour is set here because the pieces carry their
// own.
std::shared_ptr<Material> ModsMaterial() {
  static std::weak_ptr<Material> shared;
  auto m = shared.lock();
  if (!m) {
    m = std::make_shared<Material>();
    m->name = "Mods";
    shared = m;
  }
  return m;
}

// ---- the parts ----------------------------------------------------------------------------------
// Each maker fills the variant's pieces; f is the body, i the variant.

void FrontBumper(Parts& p, const BodyFrame& f, int i) {
  // Positions start 0.1 ahead of the nose and 0.12 above the sill: for the hatchback (length 3.8,
  // sill 0.32) z is 2.0 and y is 0.44.
  const float z = f.length * 0.5f + 0.1f, y = f.sill + 0.12f, w = f.width;
  switch (i) {
    case 0:  // chrome bull bar
      TubeX(p, {0, y, z}, w * 0.92f, 0.05f, kChromeBar);
      for (float s : {-0.28f, 0.28f}) Tube(p, {s, y, z}, {s * 0.9f, y + 0.5f, z + 0.04f}, 0.04f, kChromeBar);
      TubeX(p, {0, y + 0.5f, z + 0.04f}, 0.62f, 0.04f, kChromeBar);
      break;
    case 1:  // heavy steel bumper with lamps
      Bx(p, {0, y, z}, {w * 1.02f, 0.26f, 0.22f}, kSteel);
      Bx(p, {0, y - 0.16f, z - 0.04f}, {w * 0.7f, 0.08f, 0.2f}, kSteel);
      for (float s : {-1.f, 1.f}) Bx(p, {s * w * 0.34f, y + 0.02f, z + 0.12f}, {0.16f, 0.1f, 0.04f}, kLamp);
      break;
    default:  // low sport lip with canards
      Bx(p, {0, y - 0.1f, z - 0.02f}, {w * 0.98f, 0.05f, 0.3f}, kRubber);
      // The side sign also flips the yaw and roll, so the two canards mirror each other.
      for (float s : {-1.f, 1.f})
        Bx(p, {s * w * 0.46f, y + 0.06f, z - 0.06f}, {0.06f, 0.03f, 0.24f}, kRed, {0, s * 20.f, s * 12.f});
      break;
  }
}

void RearBumper(Parts& p, const BodyFrame& f, int i) {
  // Behind the vehicle z is negative, so adding to z in the cases below moves a piece forward,
  // towards the body.
  const float z = -f.length * 0.5f - 0.1f, y = f.sill + 0.12f, w = f.width;
  switch (i) {
    case 0:  // step bumper
      Bx(p, {0, y, z}, {w * 0.96f, 0.2f, 0.16f}, kChromeBar);
      Bx(p, {0, y + 0.1f, z - 0.06f}, {0.5f, 0.03f, 0.2f}, kSteel);
      break;
    case 1:  // tube bumper
      TubeX(p, {0, y, z}, w * 0.95f, 0.06f, kSteel);
      // Stubs run 0.3 forward from the bar, so it joins the body instead of floating behind it.
      for (float s : {-1.f, 1.f}) Tube(p, {s * w * 0.46f, y, z}, {s * w * 0.46f, y, z + 0.3f}, 0.05f, kSteel);
      break;
    default:  // diffuser fins
      Bx(p, {0, y - 0.1f, z + 0.05f}, {w * 0.9f, 0.05f, 0.3f}, kRubber);
      // Five fins from -0.4 to 0.4; the spacing is fixed and does not follow the body width.
      for (int k = -2; k <= 2; ++k) Bx(p, {float(k) * 0.2f, y - 0.02f, z}, {0.025f, 0.16f, 0.3f}, kRubber);
      break;
  }
}

void RoofRack(Parts& p, const BodyFrame& f, int i) {
  const float y = f.roofY + 0.1f, zc = (f.roofFront + f.roofBack) * 0.5f;
  // The floor of 0.8 keeps the rack from shrinking on a very short roof; the pickup's roof gives
  // 0.55 + 0.55 = 1.1 and is used as it is.
  const float len = std::max(0.8f, f.roofFront - f.roofBack), w = f.width * 0.8f;
  switch (i) {
    case 0:  // rails and cross bars
      for (float s : {-1.f, 1.f}) TubeZ(p, {s * w * 0.5f, y, zc}, len, 0.03f, kAlloy);
      for (float t : {-0.3f, 0.3f}) TubeX(p, {0, y + 0.04f, zc + t * len}, w + 0.08f, 0.025f, kSteel);
      break;
    case 1:  // basket
      for (float s : {-1.f, 1.f}) {
        TubeZ(p, {s * w * 0.5f, y + 0.16f, zc}, len, 0.025f, kSteel);
        // Posts are centred halfway up, so they reach from the floor bars at y to the rail at y +
        // 0.16.
        for (float t : {-0.45f, 0.f, 0.45f}) TubeY(p, {s * w * 0.5f, y + 0.08f, zc + t * len}, 0.16f, 0.02f, kSteel);
      }
      for (float t : {-0.45f, -0.15f, 0.15f, 0.45f}) TubeX(p, {0, y, zc + t * len}, w, 0.02f, kSteel);
      // Only the front end gets a raised bar; the back of the basket stays open.
      TubeX(p, {0, y + 0.16f, zc + 0.45f * len}, w, 0.025f, kSteel);
      break;
    default:  // cargo box
      Bx(p, {0, y + 0.12f, zc}, {w * 0.85f, 0.24f, len * 0.9f}, Rgb(30, 30, 34));
      Bx(p, {0, y + 0.25f, zc}, {w * 0.8f, 0.03f, len * 0.85f}, Rgb(56, 56, 62));
      break;
  }
}

void Ladder(Parts& p, const BodyFrame& f, int i) {
  const float z = -f.length * 0.5f - 0.04f, x = -f.width * 0.3f;
  // The ladder runs from just above the sill to just over the roof, so its height follows the
  // body.
  const float y0 = f.sill + 0.1f, y1 = f.roofY + 0.05f;
  const float h = y1 - y0;
  // Variant 0 is the plain ladder, 1 is thicker steel with seven rungs and roof hooks, and 2 is
  // narrower.
  const float gap = i == 2 ? 0.24f : 0.34f;
  const int rungs = i == 1 ? 7 : 5;
  for (float s : {-1.f, 1.f}) TubeY(p, {x + s * gap * 0.5f, y0 + h * 0.5f, z}, h, i == 1 ? 0.03f : 0.022f, i == 1 ? kSteel : kAlloy);
  // The half step puts each rung in the middle of an equal slice, so none lands on an end: five
  // rungs sit at 10, 30, 50, 70 and 90 percent of the height.
  for (int k = 0; k < rungs; ++k)
    TubeX(p, {x, y0 + h * (float(k) + 0.5f) / float(rungs), z - 0.01f}, gap, 0.016f, i == 1 ? kSteel : kAlloy);
  // Hooks reach from the rails about 0.25 forward over the roof edge.
  if (i == 1)
    for (float s : {-1.f, 1.f}) Bx(p, {x + s * gap * 0.5f, y1 + 0.04f, z + 0.12f}, {0.04f, 0.04f, 0.26f}, kSteel);
}

void MudGuard(Parts& p, const BodyFrame& f, int i) {
  const float hw = f.track * 0.5f, r = f.wheelRadius;
  for (float s : {-1.f, 1.f})
    for (float axle : {f.frontAxle, f.rearAxle}) {
      if (i < 2) {
        // The exact float comparison works because axle is a copy of one of these two fields, with
        // no arithmetic between.
        if (axle == f.frontAxle && i == 0) continue;  // flaps behind the rear wheels only
        // A flap hangs 0.06 behind the tyre. Centred at 0.6 r and 1.1 r tall, it spans 0.05 r to
        // 1.15 r and so stays off the ground.
        const float z = axle - r - 0.06f;
        Bx(p, {s * hw, r * 0.6f, z}, {0.26f, r * 1.1f, 0.02f}, kRubber);
        if (i == 1) Bx(p, {s * hw, r * 0.35f, z - 0.015f}, {0.18f, 0.05f, 0.02f}, kChromeBar);
      } else {  // wheel-arch flares
        for (int k = 0; k < 7; ++k) {
          // Seven blocks follow an arc from 18 to 162 degrees in steps of 24, centred on the
          // wheel, whose middle is r above the ground. The tilt turns each block along the arc:
          // the fourth, at 90 degrees, lies flat on top.
          const float a = 3.14159f * (0.1f + 0.8f * float(k) / 6.f);
          Bx(p, {s * (f.width * 0.5f + 0.03f), r + std::sin(a) * (r + 0.06f), axle + std::cos(a) * (r + 0.06f)},
             {0.1f, 0.06f, 0.18f}, kRubber, {-(a * 57.3f - 90.f), 0, 0});
        }
      }
    }
}

void SkidGuard(Parts& p, const BodyFrame& f, int i) {
  // The plate hangs just under the sill but not below 0.12 above the ground: a sill of 0.1 would
  // give 0.12, not 0.06.
  const float z = f.frontAxle + 0.1f, y = std::max(0.12f, f.sill - 0.04f), w = f.width * 0.6f;
  switch (i) {
    case 0:
      Bx(p, {0, y, z}, {w, 0.03f, 0.9f}, kAlloy);
      break;
    case 1:
      Bx(p, {0, y, z}, {w, 0.03f, 0.9f}, kSteel);
      // Ribs are w / 7 apart, so the outermost sit at 3/7 of the width, inside the plate's edge at
      // 1/2.
      for (int k = -3; k <= 3; ++k) Bx(p, {float(k) * w / 7.f, y - 0.02f, z}, {0.03f, 0.02f, 0.86f}, kAlloy);
      break;
    default:
      for (float s : {-1.f, 1.f}) TubeZ(p, {s * w * 0.45f, y, z}, 0.9f, 0.03f, kSteel);
      for (float t : {-0.3f, 0.f, 0.3f}) TubeX(p, {0, y, z + t}, w * 0.9f, 0.025f, kSteel);
      break;
  }
}

void Snorkel(Parts& p, const BodyFrame& f, int i) {
  // The pipe stands outside the right flank, ahead of the roof's front edge, and runs from below
  // the belt line to above the roof. On the pickup that is 1.26 to 2.1.
  const float x = f.width * 0.5f + 0.06f, z = f.roofFront + 0.35f;
  const float y0 = f.beltY - 0.1f, y1 = f.roofY + 0.2f;
  const Color c = i == 1 ? kSteel : kRubber;
  TubeY(p, {x, (y0 + y1) * 0.5f, z}, y1 - y0, 0.05f, c);
  // The second, thinner pipe shares the same middle but is 0.1 shorter, so it stops 0.05 short at
  // both ends.
  if (i == 2) TubeY(p, {x, (y0 + y1) * 0.5f, z - 0.13f}, y1 - y0 - 0.1f, 0.035f, c);
  if (i == 1) {  // ram head facing forward
    Bx(p, {x, y1 + 0.02f, z + 0.06f}, {0.12f, 0.12f, 0.18f}, c);
  } else {
    p.push_back({Cylinder(0.08f, 0.08f, 14), TRS({x, y1 + 0.02f, z}), c});
    p.push_back({Cone(0.09f, 0.08f, 14), TRS({x, y1 + 0.1f, z}), c});
  }
}

void SpareTire(Parts& p, const BodyFrame& f, int i) {
  const float r = f.wheelRadius;
  const Color cover = i == 2 ? kRed : i == 1 ? kCanvas : kAlloy;
  // A pickup has no back door to the roof, so its spare is placed from the belt line and the cab's
  // rear edge; other bodies measure from the sill and the tail.
  if (f.pickupBed) {  // standing in the bed, behind the cab
    Tyre(p, {0, f.beltY - 0.1f + r * 0.3f, f.roofBack - 0.5f}, r, 0.22f, kAlongZ, cover);
  } else {  // on the back door
    Tyre(p, {0, f.sill + r + 0.15f, -f.length * 0.5f - 0.14f}, r, 0.22f, kAlongZ, cover);
  }
}

void TopRollBar(Parts& p, const BodyFrame& f, int i) {
  // Here w is half the span between the legs' feet. The tops lean in to 0.92 w, which is why the
  // crossbar is 1.84 w long.
  const float z = f.roofBack - 0.2f, w = f.width * 0.42f;
  const float y0 = f.beltY, y1 = f.roofY + 0.1f;
  for (float s : {-1.f, 1.f}) Tube(p, {s * w, y0, z}, {s * w * 0.92f, y1, z}, 0.04f, kSteel);
  TubeX(p, {0, y1, z}, w * 1.84f, 0.04f, kSteel);
  if (i == 1)
    for (float s : {-0.3f, -0.1f, 0.1f, 0.3f}) {
      p.push_back({Cylinder(0.07f, 0.06f, 14), TRS({s * w * 2.f, y1 + 0.09f, z + 0.03f}, kAlongZ), kSteel});
      // The lens is narrower than its housing and set slightly forward, so it shows at the front
      // only.
      p.push_back({Cylinder(0.055f, 0.065f, 14), TRS({s * w * 2.f, y1 + 0.09f, z + 0.04f}, kAlongZ), kLamp});
    }
  if (i == 2) {
    const float z2 = z - 0.6f;
    for (float s : {-1.f, 1.f}) {
      Tube(p, {s * w, y0, z2}, {s * w * 0.92f, y1, z2}, 0.04f, kSteel);
      Tube(p, {s * w * 0.92f, y1, z}, {s * w * 0.92f, y1, z2}, 0.035f, kSteel);
    }
    TubeX(p, {0, y1, z2}, w * 1.84f, 0.04f, kSteel);
    // A diagonal brace from the top left of the front hoop to the bottom right of the rear one.
    Tube(p, {-w * 0.92f, y1, z}, {w, y0, z2}, 0.03f, kSteel);
  }
}

void Winch(Parts& p, const BodyFrame& f, int i) {
  const float z = f.length * 0.5f + 0.14f, y = f.sill + 0.2f;
  const float drum = i == 1 ? 0.42f : 0.32f;
  Bx(p, {0, y - 0.08f, z - 0.04f}, {drum + 0.2f, 0.06f, 0.16f}, kSteel);
  TubeX(p, {0, y, z}, drum, 0.07f, i == 2 ? kOrange : kRubber);
  // The end blocks are 0.1 wide and centred 0.05 past the drum, so they touch its ends and finish
  // flush with the tray: for a 0.32 drum both reach 0.26.
  for (float s : {-1.f, 1.f}) Bx(p, {s * (drum * 0.5f + 0.05f), y, z}, {0.1f, 0.16f, 0.16f}, kSteel);
  if (i >= 1) Bx(p, {0, y, z + 0.1f}, {0.2f, 0.1f, 0.03f}, kAlloy);  // fairlead
  if (i == 1) p.push_back({Torus(0.04f, 0.012f, 12, 6), TRS({0, y - 0.02f, z + 0.14f}, {90, 0, 0}), kRed});
}

void FootStep(Parts& p, const BodyFrame& f, int i) {
  const float x = f.width * 0.5f + 0.1f, y = f.sill - 0.05f;
  // The step fits between the wheels with 0.12 to spare at each: on the pickup from -1.01 to 1.06,
  // so 2.07 long. Axles too close together would make the length negative.
  const float z0 = f.rearAxle + f.wheelRadius + 0.12f, z1 = f.frontAxle - f.wheelRadius - 0.12f;
  for (float s : {-1.f, 1.f}) {
    switch (i) {
      case 0:
        TubeZ(p, {s * x, y, (z0 + z1) * 0.5f}, z1 - z0, 0.04f, kChromeBar);
        break;
      case 1:
        Bx(p, {s * x, y, (z0 + z1) * 0.5f}, {0.2f, 0.04f, z1 - z0}, kSteel);
        Bx(p, {s * x, y + 0.025f, (z0 + z1) * 0.5f}, {0.18f, 0.01f, z1 - z0 - 0.04f}, kAlloy);
        break;
      default:
        for (float t : {0.3f, 0.7f}) {
          const float z = z0 + (z1 - z0) * t;
          Bx(p, {s * x, y - 0.06f, z}, {0.18f, 0.03f, 0.26f}, kAlloy);
          Bx(p, {s * (x - 0.06f), y, z}, {0.04f, 0.12f, 0.04f}, kSteel);
        }
        break;
    }
  }
}

using Maker = void (*)(Parts&, const BodyFrame&, int);
// The lookup uses at(), so a name from PartGroupsFor that is not here throws instead of being
// skipped.
const std::map<std::string, Maker>& Makers() {
  static const std::map<std::string, Maker> makers = {
      {"FootStep", FootStep}, {"FrontBumper", FrontBumper}, {"Ladder", Ladder},         {"MudGuard", MudGuard},
      {"RearBumper", RearBumper}, {"RoofRack", RoofRack}, {"SkidGuard", SkidGuard},   {"Snorkel", Snorkel},
      {"SpareTire", SpareTire}, {"TopRollBar", TopRollBar}, {"Winch", Winch}};
  return makers;
}

// Where a part's button sits on the body.
glm::vec3 Mount(const std::string& key, const BodyFrame& f) {
  const float hl = f.length * 0.5f, hw = f.width * 0.5f;
  if (key == "FootStep") return {hw + 0.1f, f.sill, (f.frontAxle + f.rearAxle) * 0.5f};
  if (key == "FrontBumper") return {-hw * 0.6f, f.sill + 0.15f, hl + 0.15f};
  if (key == "Ladder") return {-hw * 0.6f, (f.sill + f.roofY) * 0.5f, -hl - 0.1f};
  if (key == "MudGuard") return {hw + 0.05f, f.wheelRadius * 0.6f, f.rearAxle - f.wheelRadius - 0.1f};
  if (key == "RearBumper") return {hw * 0.4f, f.sill + 0.15f, -hl - 0.15f};
  if (key == "RoofRack") return {0.f, f.roofY + 0.3f, (f.roofFront + f.roofBack) * 0.5f};
  if (key == "SkidGuard") return {0.f, std::max(0.12f, f.sill - 0.05f), hl - 0.05f};
  if (key == "Snorkel") return {hw + 0.1f, f.beltY + 0.2f, f.roofFront + 0.35f};
  if (key == "SpareTire") return {0.f, f.beltY + 0.3f, f.pickupBed ? f.roofBack - 0.5f : -hl - 0.2f};
  if (key == "TopRollBar") return {0.f, f.roofY + 0.15f, f.roofBack - 0.25f};
  // The last return has no test, so an unknown name would also land at this spot.
  return {hw * 0.4f, f.sill + 0.25f, hl + 0.2f};  // Winch
}

}  // namespace

// The index follows the order of the line-up. Bikes, and numbers outside it, get an empty list, so
// BuildModVariants adds nothing for them.
std::vector<std::string> PartGroupsFor(int vehicleIndex) {
  switch (vehicleIndex) {
    case 0:  // hatchback
      return {"FrontBumper", "MudGuard", "RearBumper", "RoofRack", "SkidGuard"};
    case 1:  // the off-road pickup takes everything
      return {"FootStep", "FrontBumper", "Ladder",    "MudGuard",   "RearBumper", "RoofRack",
              "SkidGuard", "Snorkel",    "SpareTire", "TopRollBar", "Winch"};
    case 2:  // minibus
      return {"FootStep", "FrontBumper", "Ladder", "MudGuard", "RearBumper", "RoofRack", "SpareTire"};
    case 3:  // sports car: low parts only
      return {"FrontBumper", "RearBumper", "SkidGuard"};
    default:
      return {};
  }
}

// Returns the number of variant objects, not counting the mounts: the hatchback's five groups give
// 15, a bike gives 0. Pieces and mounts are in body coordinates, so mods must sit at the vehicle's
// origin.
int BuildModVariants(Transform* mods, int vehicleIndex, const BodyFrame& frame) {
  constexpr int kVariants = 3;
  int made = 0;
  // Meshes are shared by every copy of the vehicle, built once per body and part.
  static std::map<std::pair<int, std::string>, std::vector<std::shared_ptr<Mesh>>> cache;
  for (const std::string& key : PartGroupsFor(vehicleIndex)) {
    auto& meshes = cache[{vehicleIndex, key}];
    // A new entry starts empty and is filled here. The frame shapes the meshes only on this first
    // build, so a vehicle index has to keep the same frame.
    if (meshes.size() != size_t(kVariants)) {
      meshes.clear();
      for (int i = 0; i < kVariants; ++i) {
        Parts parts;
        Makers().at(key)(parts, frame, i);
        meshes.push_back(Merge(parts, key + "_" + std::to_string(i)));
        meshes.back()->Apply();
      }
    }
    // The mount is an empty object that only marks the button's place; the variants are not its
    // children and stay at the origin of mods.
    GameObject* mount = GameObject::Create(key + "Mount", mods);
    mount->transform()->SetLocalPosition(Mount(key, frame));
    for (int i = 0; i < kVariants; ++i) {
      GameObject* v = GameObject::Create(key + "_" + std::to_string(i), mods);
      auto* mr = v->AddComponent<MeshRenderer>();
      mr->mesh = meshes[size_t(i)];
      mr->sharedMaterial = ModsMaterial();
      // All variants start hidden, so the vehicle looks bare until one is activated; showing two
      // of a group would overlap them.
      v->SetActive(false);
      ++made;
    }
  }
  return made;
}

}  // namespace pelangi::content
