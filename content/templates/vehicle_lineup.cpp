// The line-up: six vehicles, each a look (name, label, colour), a body shape and its handling,
// built once into a model that every copy shares.
#include <algorithm>
#include <optional>
#include <variant>

#include "content/assets/liveries.h"
#include "content/templates/vehicle_model.h"

namespace pelangi::content::vehicle_model {
namespace {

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
struct LineupEntry {
  std::variant<CarShape, BikeShape> shape;
  Handling handling;
  bool pickupBed = false;  // an open bed behind the cab
};

const std::vector<LineupEntry>& Lineup() {
  static const std::vector<LineupEntry> entries = {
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
  return entries;
}

Model BuildModel(int index) {
  const VehicleLook& look = Looks()[size_t(index)];
  const LineupEntry& entry = Lineup()[std::min(size_t(index), Lineup().size() - 1)];
  Model m;
  if (const auto* car = std::get_if<CarShape>(&entry.shape)) {
    BuildCar(m, *car, look);
    m.tuning = Tuned(VehiclePreset::Car(), entry.handling);
  } else {
    BuildBike(m, std::get<BikeShape>(entry.shape), look);
    m.tuning = Tuned(VehiclePreset::Motorbike(), entry.handling);
  }
  m.frame.pickupBed = entry.pickupBed;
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

}  // namespace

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

std::shared_ptr<Model> ModelFor(int index) {
  auto& cache = ModelCache();
  if (cache.size() != Looks().size()) cache.assign(Looks().size(), nullptr);
  auto& slot = cache[size_t(index)];
  if (!slot) slot = std::make_shared<Model>(BuildModel(index));
  return slot;
}

void ForgetModels() { ModelCache().clear(); }

}  // namespace pelangi::content::vehicle_model
