// Vehicle-tuning sandbox: drives a preset (with any overrides) through a fixed test track on
// flat ground, headless, and prints how it feels in numbers.
//   vehicle-sandbox [car|motorbike] [--mass KG] [--engine N] [--top KMH] [--brake N]
//                   [--steer DEG] [--grip G] [--stiffness K] [--lean DEG]
// Exit status 0 when every phase behaves (moves, stops, turns the right way, stays upright).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/engine.h"
#include "platform/vehicle_physics.h"

using namespace pelangi;

namespace {

// Reads a preset and its overrides into one tuning, builds a vehicle from that tuning on a flat
// slab, then runs it through settling, full throttle, full braking and a half-right turn. Each
// phase sets the inputs and advances simulated time in fixed steps, then reads speed, position or
// heading back from the same vehicle. The phases share that state, so their order matters: braking
// starts from the speed the throttle phase reached, and the turn starts from the stop.
constexpr float kStep = 0.02f;

// Rounds to the nearest whole number of steps, so a float quotient just under 5 for 0.1 s still
// runs 5 steps.
void Drive(float seconds) {
  for (int i = 0, n = int(std::lround(seconds / kStep)); i < n; ++i) Engine::StepFrame(kStep);
}

VehiclePhysics* Build(bool motorbike, const VehicleTuning& tuning) {
  ConstructionScope scope;
  GameObject* v = GameObject::Create(motorbike ? "Motorbike" : "Car");
  v->transform()->SetPosition({0, 0.1f, 0});
  auto* box = v->AddComponent<BoxCollider>();
  box->SetSize(motorbike ? glm::vec3(0.4f, 0.6f, 1.8f) : glm::vec3(1.8f, 0.7f, 4.2f));
  box->SetCenter(motorbike ? glm::vec3(0, 0.85f, 0) : glm::vec3(0, 0.8f, 0));
  auto* vp = v->AddComponent<VehiclePhysics>();
  vp->tuning = tuning;
  const int n = motorbike ? 2 : 4;
  for (int i = 0; i < n; ++i) {
    // Car wheels run front left, front right, rear left, rear right; a motorbike has the front
    // wheel at 0 and the rear at 1. Front wheels steer, rear wheels drive and take the handbrake.
    const bool front = motorbike ? i == 0 : i < 2;
    const float x = motorbike ? 0.f : (i % 2 ? 0.8f : -0.8f);
    const float z = motorbike ? (front ? 0.75f : -0.75f) : (front ? 1.3f : -1.3f);
    GameObject* wc = GameObject::Create("WheelCollider", v->transform());
    wc->transform()->SetLocalPosition({x, 0.6f, z});
    Wheel w;
    w.wheelCollider = wc->AddComponent<WheelCollider>();
    w.wheelCollider->radius = motorbike ? 0.33f : 0.35f;
    w.steer = front;
    w.drive = !front;
    w.handbrake = !front;
    vp->wheels.push_back(w);
  }
  return vp;
}

// Heading in degrees from -180 to 180: 0 faces +Z and 90 faces +X, so a right turn raises it.
float Yaw(const Transform* t) {
  glm::vec3 f = t->forward();
  return glm::degrees(std::atan2(f.x, f.z));
}

// The whole argument must be a number: "12kg" leaves text at end and is refused, as are inf and
// nan. The field is written even on refusal, which is harmless because main then exits.
bool ParseFloat(const char* s, float& out) {
  char* end = nullptr;
  out = std::strtof(s, &end);
  return end && *end == '\0' && std::isfinite(out);
}

}  // namespace

int main(int argc, char** argv) {
  bool motorbike = false;
  VehicleTuning t = VehiclePreset::Car();
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "car") {
      motorbike = false;
      // Replaces the whole tuning, so the preset word has to come before the options that adjust
      // it.
      t = VehiclePreset::Car();
      continue;
    }
    if (a == "motorbike") {
      motorbike = true;
      t = VehiclePreset::Motorbike();
      continue;
    }
    float* field = nullptr;
    if (a == "--mass") field = &t.mass;
    if (a == "--engine") field = &t.maxEngineForce;
    if (a == "--top") field = &t.topSpeedKmh;
    if (a == "--brake") field = &t.brakeForce;
    if (a == "--steer") field = &t.maxSteerAngleDegrees;
    if (a == "--grip") field = &t.grip;
    if (a == "--stiffness") field = &t.suspensionStiffness;
    if (a == "--lean") field = &t.maxLeanAngleDegrees;
    // An unknown option leaves field null, and the argc test must precede the read of argv[i + 1].
    if (!field || i + 1 >= argc || !ParseFloat(argv[i + 1], *field) || *field < 0.f) {
      std::fprintf(stderr,
                   "usage: vehicle-sandbox [car|motorbike] [--mass KG] [--engine N] [--top KMH] "
                   "[--brake N] [--steer DEG] [--grip G] [--stiffness K] [--lean DEG]\n"
                   "       (got '%s': each option takes a number of 0 or more)\n",
                   a.c_str());
      return 2;
    }
    ++i;
  }

  GameObject* ground = GameObject::Create("Ground");
  // Half the slab's 1 m thickness, which puts its top at y = 0.
  ground->transform()->SetPosition({0, -0.5f, 0});
  ground->AddComponent<BoxCollider>()->SetSize({4000, 1, 4000});
  VehiclePhysics* vp = Build(motorbike, t);
  Transform* tr = vp->transform();
  bool ok = true;
  // A failed check doesn't end the run, so one run reports every failing phase.
  auto check = [&ok](bool cond, const char* what) {
    if (!cond) {
      std::printf("  FAIL: %s\n", what);
      ok = false;
    }
  };

  std::printf("%s: mass %.0f kg, engine %.0f N, top %.0f km/h, steer %.0f deg\n",
              motorbike ? "motorbike" : "car", t.mass, t.maxEngineForce, t.topSpeedKmh,
              t.maxSteerAngleDegrees);
  Drive(1.f);
  std::printf("  settled: %d of %zu wheels on the ground\n", vp->groundedWheels(),
              vp->wheels.size());
  check(vp->groundedWheels() == int(vp->wheels.size()), "every wheel on the ground");

  vp->throttleInput = 1.f;
  for (int s = 1; s <= 10; ++s) {
    Drive(1.f);
    if (s == 3 || s == 6 || s == 10) std::printf("  full throttle %2d s: %6.1f km/h\n", s, vp->speedKmh());
  }
  check(vp->speedKmh() > 20.f, "gets going");
  // Together with the check above, a --top of 18 or less cannot pass: the speed would have to be
  // over 20 and at most 20.
  check(vp->speedKmh() <= t.topSpeedKmh + 2.f, "holds the top speed");

  vp->throttleInput = 0.f;
  vp->brakeInput = 1.f;
  const float z0 = tr->position().z;
  float seconds = 0.f;
  // The 20 s limit ends the loop when the brakes are too weak, for example with --brake 0.
  while (vp->speedKmh() > 0.5f && seconds < 20.f) {
    Drive(0.1f);
    seconds += 0.1f;
  }
  std::printf("  full brake: stopped in %.1f s over %.1f m\n", seconds, tr->position().z - z0);
  check(seconds < 20.f, "brakes to a stop");

  vp->brakeInput = 0.f;
  vp->throttleInput = 0.4f;
  vp->steerInput = 0.5f;
  float yaw = Yaw(tr), turned = 0.f, worstUp = 1.f;
  for (int i = 0; i < 200; ++i) {
    Drive(kStep);
    float now = Yaw(tr), d = now - yaw;
    // Takes the short way across the ±180 seam: from 179 to -179 gives -358, which becomes 2.
    // Summing these steps lets turned grow past a full circle.
    if (d > 180.f) d -= 360.f;
    if (d < -180.f) d += 360.f;
    turned += d;
    yaw = now;
    // The y of the up vector is the cosine of the tilt, so the 0.6 limit below allows about 53
    // degrees.
    worstUp = std::min(worstUp, tr->up().y);
  }
  std::printf("  half right for 4 s: turned %.0f deg at %.1f km/h, worst lean %.1f deg\n",
              turned, vp->speedKmh(), glm::degrees(std::acos(std::min(1.f, worstUp))));
  check(turned > 20.f, "turns right with positive steering");
  check(worstUp > 0.6f, "stays on its wheels");
  std::printf(ok ? "  all phases behaved\n" : "  some phases misbehaved\n");
  Engine::Reset();
  return ok ? 0 : 1;
}
